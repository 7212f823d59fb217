-- One description of each record kind's columns, from which the kind's answer row, its list, its
-- single record and the columns a change replaces are made, so that the two kinds cannot drift
-- apart. The description is the owner's: nothing a desktop sends reaches it, and the SQL made
-- from it names its tables and columns with format('%I'). A later step that changes a kind's
-- columns updates the description and calls make_record_kind again.

CREATE TABLE record_kinds (
    vc_kind       text PRIMARY KEY CHECK (vc_kind IN ('tavrel', 'wbjysj')),
    vc_method     text NOT NULL UNIQUE, -- the methods' prefix: "<prefix>_list", "<prefix>_Item"
    vc_date       name NOT NULL,        -- the date the lists choose by
    vc_date_label text NOT NULL         -- how an edit names that date in its messages
);

-- The roles, as the embedded service names them: record (the record row alone), version (held
-- in the version: a pending change carries its own value; what an edit writes), account (the
-- name of the version's account set), maker (maker and time: the pending row keeps those of the
-- version in force), modification (the flag of the pending change, 0 for the version in force).
CREATE TABLE record_kind_columns (
    vc_kind   text NOT NULL REFERENCES record_kinds,
    l_order   integer NOT NULL,
    vc_column name NOT NULL,
    vc_type   text NOT NULL CHECK (vc_type IN ('bigint', 'integer', 'text')),
    vc_role   text NOT NULL
        CHECK (vc_role IN ('record', 'version', 'account', 'maker', 'modification')),
    PRIMARY KEY (vc_kind, l_order),
    UNIQUE (vc_kind, vc_column)
);
REVOKE ALL ON record_kinds, record_kind_columns FROM PUBLIC;

INSERT INTO record_kinds VALUES ('tavrel', 'Tavrel', 'd_hqrq', '行情日期'),
                                ('wbjysj', 'Wbjysj', 'd_qrrq', '确认日期');

-- The columns every kind's answers show, in order, around the kind's own: the record and its
-- keys (the kind's date is the Null name), then the kind's values (orders 71-79), the state and
-- the external account, the kind's details (121-129), the shares and the life cycle.
INSERT INTO record_kind_columns
SELECT k.vc_kind, c.l_order, coalesce(c.vc_column, k.vc_date), c.vc_type, c.vc_role
FROM record_kinds k CROSS JOIN (VALUES
    (10, 'l_id', 'bigint', 'record'), (20, 'l_ztbh', 'bigint', 'version'),
    (30, 'vc_name', 'text', 'account'), (40, NULL, 'text', 'version'),
    (50, 'l_zqnm', 'bigint', 'version'), (60, 'vc_zqdm', 'text', 'version'),
    (70, 'vc_zqjc', 'text', 'version'), (80, 'l_qrzt', 'integer', 'record'),
    (90, 'vc_wbjjzh', 'text', 'record'), (100, 'vc_wbkhmc', 'text', 'record'),
    (110, 'vc_wbjjdm', 'text', 'record'), (120, 'vc_wbjjmc', 'text', 'record'),
    (130, 'en_feye', 'bigint', 'version'), (140, 'vc_glyjbh', 'text', 'record'),
    (150, 'vc_wjmc', 'text', 'record'), (160, 'd_qrsj', 'text', 'record'),
    (170, 'vc_qrr', 'text', 'record'), (180, 'd_modify', 'text', 'maker'),
    (190, 'vc_maker', 'text', 'maker'), (200, 'vc_maker0', 'text', 'record'),
    (210, 'd_check', 'text', 'record'), (220, 'vc_fhr', 'text', 'record'),
    (230, 'l_xgbz', 'integer', 'modification')
) AS c (l_order, vc_column, vc_type, vc_role);
INSERT INTO record_kind_columns VALUES
    ('tavrel', 71, 'en_xnjz', 'bigint', 'version'),
    ('wbjysj', 71, 'l_jylx', 'integer', 'version'),
    ('wbjysj', 72, 'en_je', 'bigint', 'version'),
    ('wbjysj', 73, 'l_sl', 'bigint', 'version'),
    ('wbjysj', 121, 'd_sqrq', 'text', 'record'),
    ('wbjysj', 122, 'en_yjbc', 'bigint', 'record');

-- ---------------------------------------------------------------- helpers (not granted)

-- The columns a change replaces (the version columns), in order.
CREATE OR REPLACE FUNCTION kind_columns(p_kind text) RETURNS text
LANGUAGE sql STABLE SET search_path = tavrel, pg_temp AS $$
    SELECT string_agg(quote_ident(vc_column), ', ' ORDER BY l_order) FROM record_kind_columns
    WHERE vc_kind = p_kind AND vc_role = 'version'
$$;

-- A record the user may see (the account set in force and, for a pending change, the pending
-- version's too), locked for the call's change when asked; refuses when it is absent or hidden.
-- The kind is always a constant of the calling method.
CREATE OR REPLACE FUNCTION load_record(p_kind text, p_id bigint, p_user int, p_lock boolean)
RETURNS record_state
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    s record_state;
    pending_set bigint;
BEGIN
    EXECUTE format('SELECT l_ztbh, l_qrzt, l_xgbz, vc_maker, l_zqnm IS NOT NULL FROM %I '
                   'WHERE l_id = $1%s', p_kind, CASE WHEN p_lock THEN ' FOR UPDATE' ELSE '' END)
    INTO s USING p_id;
    IF s.l_xgbz IN (2, 3) THEN
        EXECUTE format('SELECT l_ztbh FROM %I WHERE l_id = $1', p_kind || '_pending')
        INTO pending_set USING p_id;
    END IF;
    IF s.l_ztbh IS NULL OR grant_of(p_user, s.l_ztbh) < 0
        OR (pending_set IS NOT NULL AND grant_of(p_user, pending_set) < 0) THEN
        PERFORM refuse(format('记录 %s 不存在', p_id));
    END IF;
    RETURN s;
END $$;

-- Makes a kind's answer row type "<kind>_row" and its methods "<prefix>_list" and
-- "<prefix>_Item" from its description, replacing those made before; grants the methods to the
-- desktops only.
CREATE FUNCTION make_record_kind(p_kind text) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    k record_kinds;
    row_type text := p_kind || '_row';
    pending text := p_kind || '_pending';
    list_params constant text := 'p_fundid text, p_begindate text, p_enddate text, '
        'p_l_qrzt text, p_cbbwb text, p_edtwb text, p_cbbzq text, p_edtzq text, p_vc_maker text';
    item_params constant text := 'p_l_id text, p_verify text, p_action text';
    -- In the order of the list filter's patterns.
    searched constant text[] := ARRAY['vc_wbjjzh', 'vc_wbkhmc', 'vc_wbjjdm', 'vc_wbjjmc',
                                      'vc_zqdm', 'vc_zqjc'];
    fields text;
    names text;
    current_row text;
    pending_row text;
    in_force_row text;
    search text := '';
    list_body text;
    item_body text;
BEGIN
    SELECT * INTO STRICT k FROM record_kinds WHERE vc_kind = p_kind;
    SELECT string_agg(format('%I %s', c.vc_column, c.vc_type), ', ' ORDER BY c.l_order),
        string_agg(format('x.%I', c.vc_column), ', ' ORDER BY c.l_order),
        string_agg(format(CASE c.vc_role WHEN 'account' THEN 'a.%I' ELSE 't.%I' END,
                          c.vc_column), ', ' ORDER BY c.l_order),
        string_agg(format(CASE c.vc_role WHEN 'account' THEN 'a.%I' WHEN 'version' THEN 'p.%I'
                                         ELSE 't.%I' END, c.vc_column), ', ' ORDER BY c.l_order),
        string_agg(CASE c.vc_role WHEN 'account' THEN format('a.%I', c.vc_column)
                                  WHEN 'maker' THEN format('p.%I', c.vc_column || '_prev')
                                  WHEN 'modification' THEN '0'
                                  ELSE format('t.%I', c.vc_column) END, ', ' ORDER BY c.l_order)
    INTO fields, names, current_row, pending_row, in_force_row
    FROM record_kind_columns c WHERE c.vc_kind = p_kind;
    FOR i IN 1 .. cardinality(searched) LOOP
        search := search || format(' AND (f.patterns[%s] IS NULL OR t.%I COLLATE "C" ILIKE '
                                   'f.patterns[%s] ESCAPE %L)', i, searched[i], i, '\');
    END LOOP;

    list_body := format(
        'DECLARE f list_filter := read_list_filter(caller(), p_fundid, p_begindate, p_enddate, '
        'p_l_qrzt, p_cbbwb, p_edtwb, p_cbbzq, p_edtzq, p_vc_maker); '
        'BEGIN RETURN QUERY SELECT %s FROM %I t JOIN account_sets a ON a.l_id = t.l_ztbh '
        'WHERE t.l_ztbh = ANY (f.sets) AND t.%I BETWEEN f.d_begin AND f.d_end '
        'AND (f.state IS NULL OR t.l_qrzt = f.state)%s '
        'AND (f.makers IS NULL OR t.vc_maker = ANY (f.makers) '
        'OR (f.without_maker AND coalesce(t.vc_maker, %L) = %L)) '
        'ORDER BY t.l_ztbh, t.%I, t.l_id; END',
        current_row, p_kind, k.vc_date, search, '', '', k.vc_date);
    -- With Verify 1 and a pending modification: the pending version, then the version in force
    -- with its own maker and time; otherwise the record.
    item_body := format(
        'DECLARE u int := caller(); id bigint := require_id(p_l_id); '
        'both_versions boolean := trimmed(p_verify) = %L; '
        'BEGIN PERFORM check_item_action(p_action); PERFORM load_record(%L, id, u, false); '
        'RETURN QUERY SELECT %s FROM ('
        'SELECT %s, 1 AS ord FROM %I t JOIN %I p ON p.l_id = t.l_id AND p.l_xgbz = 2 '
        'JOIN account_sets a ON a.l_id = p.l_ztbh WHERE t.l_id = id AND both_versions '
        'UNION ALL SELECT %s, 2 FROM %I t JOIN %I p ON p.l_id = t.l_id AND p.l_xgbz = 2 '
        'JOIN account_sets a ON a.l_id = t.l_ztbh WHERE t.l_id = id AND both_versions '
        'UNION ALL SELECT %s, 1 FROM %I t JOIN account_sets a ON a.l_id = t.l_ztbh '
        'WHERE t.l_id = id AND NOT (both_versions AND EXISTS (SELECT 1 FROM %I p '
        'WHERE p.l_id = t.l_id AND p.l_xgbz = 2))) x ORDER BY x.ord; END',
        '1', p_kind, names, pending_row, p_kind, pending, in_force_row, p_kind, pending,
        current_row, p_kind, pending);

    EXECUTE format('DROP FUNCTION IF EXISTS %I(%s)', k.vc_method || '_list', list_params);
    EXECUTE format('DROP FUNCTION IF EXISTS %I(%s)', k.vc_method || '_Item', item_params);
    EXECUTE format('DROP TYPE IF EXISTS %I', row_type);
    EXECUTE format('CREATE TYPE %I AS (%s)', row_type, fields);
    EXECUTE format('CREATE FUNCTION %I(%s) RETURNS SETOF %I LANGUAGE plpgsql STABLE SECURITY '
                   'DEFINER SET search_path = tavrel, pg_temp AS %L',
                   k.vc_method || '_list', list_params, row_type, list_body);
    EXECUTE format('CREATE FUNCTION %I(%s) RETURNS SETOF %I LANGUAGE plpgsql STABLE SECURITY '
                   'DEFINER SET search_path = tavrel, pg_temp AS %L',
                   k.vc_method || '_Item', item_params, row_type, item_body);
    EXECUTE format('REVOKE ALL ON FUNCTION %I(%s), %I(%s) FROM PUBLIC',
                   k.vc_method || '_list', list_params, k.vc_method || '_Item', item_params);
    EXECUTE format('GRANT EXECUTE ON FUNCTION %I(%s), %I(%s) TO tavrel_desktop',
                   k.vc_method || '_list', list_params, k.vc_method || '_Item', item_params);
END $$;

-- ---------------------------------------------------------------- edits

CREATE TYPE edit_start AS (
    vc_kind text,
    l_user int,
    l_id bigint,
    state record_state,
    verification boolean,
    keys edit_keys
);

-- What every edit checks before the kind's own values, in this order: the record (locked), the
-- right to change it, its state, then the account set, the date and the security of the edit.
CREATE FUNCTION begin_edit(p_kind text, p_l_id text, p_set text, p_day text, p_security text)
RETURNS edit_start
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    e edit_start;
BEGIN
    e.vc_kind := p_kind;
    e.l_user := caller();
    e.l_id := require_id(p_l_id);
    e.state := load_record(p_kind, e.l_id, e.l_user, true);
    PERFORM require_right(e.l_user, (e.state).l_ztbh, 1);
    e.verification := check_editable(e.state);
    e.keys := read_edit_keys(e.l_user, p_set, p_day,
                             (SELECT vc_date_label FROM record_kinds WHERE vc_kind = p_kind),
                             p_security);
    RETURN e;
END $$;

-- Puts the edit's keys and the kind's own values (named as its columns) into the record.
CREATE FUNCTION finish_edit(e edit_start, p_values jsonb) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
BEGIN
    PERFORM apply_edit(e.vc_kind, e.l_id, e.l_user, e.state, e.verification, (e.keys).l_ztbh,
        jsonb_build_object('l_ztbh', (e.keys).l_ztbh,
                           (SELECT vc_date::text FROM record_kinds WHERE vc_kind = e.vc_kind),
                           (e.keys).d_day, 'l_zqnm', (e.keys).l_zqnm,
                           'vc_zqdm', (e.keys).vc_zqdm, 'vc_zqjc', (e.keys).vc_zqjc)
        || p_values);
END $$;

-- An amount that may be left blank (Null then).
CREATE FUNCTION optional_amount(p text, p_name text, p_label text, p_scale int) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
BEGIN
    IF trimmed(p) = '' THEN
        RETURN NULL;
    END IF;
    RETURN require_amount(p, p_name, p_label, p_scale, false);
END $$;

CREATE OR REPLACE FUNCTION "Tavrel_Edit"(p_l_id text, p_l_ztbh text, p_l_zqnm text,
                                         p_d_hqrq text, p_en_xnjz text, p_en_feye text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    e edit_start := begin_edit('tavrel', p_l_id, p_l_ztbh, p_d_hqrq, p_l_zqnm);
    nav bigint := require_amount(p_en_xnjz, 'en_xnjz', '虚拟净值', 9, true);
BEGIN
    PERFORM finish_edit(e, jsonb_build_object('en_xnjz', nav, 'en_feye',
        optional_amount(p_en_feye, 'en_feye', '份额余额', 8)));
END $$;

CREATE OR REPLACE FUNCTION "Wbjysj_Edit"(p_l_id text, p_l_ztbh text, p_l_zqnm text,
                                         p_d_qrrq text, p_l_jylx text, p_en_je text,
                                         p_l_sl text, p_en_feye text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    e edit_start := begin_edit('wbjysj', p_l_id, p_l_ztbh, p_d_qrrq, p_l_zqnm);
    trade_type bigint := to_int(p_l_jylx);
    amount bigint;
    quantity bigint;
BEGIN
    IF trade_type IS NULL OR trade_type < 1 OR trade_type > 3 THEN
        PERFORM refuse('交易类型应为 1 申购、2 赎回或 3 分红');
    END IF;
    amount := require_amount(p_en_je, 'en_je', '金额', 8, true);
    quantity := require_amount(p_l_sl, 'l_sl', '数量', 4, true);
    PERFORM finish_edit(e, jsonb_build_object('l_jylx', trade_type, 'en_je', amount,
        'l_sl', quantity, 'en_feye', optional_amount(p_en_feye, 'en_feye', '份额余额', 4)));
END $$;

-- ---------------------------------------------------------------- the kinds' methods

SELECT make_record_kind(vc_kind) FROM record_kinds ORDER BY vc_kind;

REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA tavrel FROM PUBLIC;
GRANT EXECUTE ON FUNCTION "Tavrel_Edit"(text, text, text, text, text, text),
    "Wbjysj_Edit"(text, text, text, text, text, text, text, text) TO tavrel_desktop;

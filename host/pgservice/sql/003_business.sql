-- The business methods. Every method is a SECURITY DEFINER function named as the method; it
-- acts for the business user its session's login role is mapped to (session_user: inside such
-- a function current_user is the owner), reads the parameter texts itself and refuses with
-- SQLSTATE TV001 and the message the desktop shows. Every function pins its search_path.
-- Changes of one record lock its row first (SELECT ... FOR UPDATE), so two desktops never
-- both verify, confirm or change it.
-- The record kinds' lists, single records and edits, whose SQL follows the kind's columns, are
-- made from the kinds' description by step 006.

-- ---------------------------------------------------------------- helpers (not granted)

CREATE FUNCTION refuse(p_message text) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
BEGIN
    RAISE EXCEPTION USING MESSAGE = p_message, ERRCODE = 'TV001';
END $$;

CREATE FUNCTION now_text() RETURNS text
LANGUAGE sql STABLE SET search_path = tavrel, pg_temp AS $$
    SELECT to_char(localtimestamp, 'YYYY-MM-DD"T"HH24:MI:SS')
$$;

CREATE FUNCTION trimmed(p text) RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
    SELECT regexp_replace(coalesce(p, ''), '^\s+|\s+$', '', 'g')
$$;

-- A decimal integer text ("12", "-3", blanks around); Null otherwise.
CREATE FUNCTION to_int(p text) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    t text := trimmed(p);
    v numeric;
BEGIN
    IF t !~ '^[+-]?[0-9]{1,19}$' THEN
        RETURN NULL;
    END IF;
    v := t::numeric;
    IF v < -9223372036854775808 OR v > 9223372036854775807 THEN
        RETURN NULL;
    END IF;
    RETURN v::bigint;
END $$;

-- A comma-separated list of integers; an empty array for a blank text; Null when an item is no
-- integer.
CREATE FUNCTION to_int_list(p text) RETURNS bigint[]
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    item text;
    v bigint;
    list bigint[] := '{}';
BEGIN
    IF trimmed(p) = '' THEN
        RETURN list;
    END IF;
    FOREACH item IN ARRAY string_to_array(p, ',') LOOP
        v := to_int(item);
        IF v IS NULL THEN
            RETURN NULL;
        END IF;
        list := list || v;
    END LOOP;
    RETURN list;
END $$;

-- A day "yyyy-MM-dd" (a time part after it ignored) as that text; Null when it names no day.
CREATE FUNCTION to_day(p text) RETURNS text
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    t text := trimmed(p);
    d text;
    y int;
    m int;
    dd int;
BEGIN
    IF length(t) < 10 OR (length(t) > 10 AND substr(t, 11, 1) NOT IN ('T', ' ')) THEN
        RETURN NULL;
    END IF;
    d := left(t, 10);
    IF d !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' THEN
        RETURN NULL;
    END IF;
    y := substr(d, 1, 4)::int;
    m := substr(d, 6, 2)::int;
    dd := substr(d, 9, 2)::int;
    IF y < 1 OR m < 1 OR m > 12 OR dd < 1
        OR dd > extract(day FROM make_date(y, m, 1) + interval '1 month - 1 day') THEN
        RETURN NULL;
    END IF;
    RETURN d;
END $$;

-- A number text, plain or in exponent form, as exact units of 10^-scale, rounded half away
-- from zero; Null when it is no number or does not fit in 64 bits.
CREATE FUNCTION to_units(p text, scale int) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    t text := trimmed(p);
    parts text[];
    exponent int := 0;
    v numeric;
BEGIN
    parts := regexp_match(t, '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE]([+-]?[0-9]+))?$');
    IF parts IS NULL THEN
        RETURN NULL;
    END IF;
    IF parts[2] IS NOT NULL THEN
        IF length(ltrim(parts[2], '+-0')) > 6 THEN
            RETURN CASE WHEN parts[2] LIKE '-%' OR rtrim(parts[1], '0.') = '' THEN 0 END;
        END IF;
        exponent := parts[2]::int;
        IF exponent > 400 THEN
            RETURN CASE WHEN ltrim(parts[1], '0.') = '' THEN 0 END;
        END IF;
        IF exponent < -400 THEN
            RETURN 0;
        END IF;
    END IF;
    v := round(t::numeric * power(10::numeric, scale));
    IF abs(v) > 9223372036854775807 THEN
        RETURN NULL;
    END IF;
    RETURN v::bigint;
END $$;

-- The business user of this session's login role.
CREATE FUNCTION caller() RETURNS int
LANGUAGE plpgsql STABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int;
BEGIN
    SELECT d.l_user INTO u FROM desktop_roles d JOIN users s ON s.l_id = d.l_user
    WHERE d.vc_role = session_user;
    IF u IS NULL THEN
        PERFORM refuse(format('当前用户 %s 不是本系统的用户', session_user));
    END IF;
    RETURN u;
END $$;

CREATE FUNCTION grant_of(p_user int, p_set bigint) RETURNS int
LANGUAGE sql STABLE SET search_path = tavrel, pg_temp AS $$
    SELECT coalesce((SELECT l_grant FROM grants WHERE l_user = p_user AND l_ztbh = p_set), -1)
$$;

CREATE FUNCTION verification_on() RETURNS boolean
LANGUAGE sql STABLE SET search_path = tavrel, pg_temp AS $$
    SELECT coalesce((SELECT vc_value = '1' FROM sys_params
                     WHERE l_ztbh = 0 AND vc_csdm = 'FHSZ_XNJZSJWHSFFH'), false)
$$;

CREATE FUNCTION require_right(p_user int, p_set bigint, p_bit int) RETURNS void
LANGUAGE plpgsql STABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    g int := grant_of(p_user, p_set);
BEGIN
    IF g < 0 OR (g & p_bit) = 0 THEN
        PERFORM refuse(format('您没有账套 %s 的%s权限', p_set,
            CASE p_bit WHEN 1 THEN '修改' WHEN 2 THEN '删除' WHEN 4 THEN '复核'
                       WHEN 8 THEN '确认' ELSE '' END));
    END IF;
END $$;

CREATE FUNCTION require_id(p text, p_name text DEFAULT 'l_id') RETURNS bigint
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    v bigint := to_int(p);
BEGIN
    IF v IS NULL THEN
        PERFORM refuse(format('参数 %s 缺失或不是整数', p_name));
    END IF;
    RETURN v;
END $$;

CREATE FUNCTION modification_name(p int) RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
    SELECT CASE p WHEN 1 THEN '新增' WHEN 2 THEN '修改' WHEN 3 THEN '删除' ELSE '' END
$$;

CREATE FUNCTION confirmation_name(p int) RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
    SELECT CASE p WHEN 1 THEN '未确认' WHEN 2 THEN '确认成功' WHEN 3 THEN '弃用' ELSE '' END
$$;

CREATE FUNCTION prefixed(p_columns text, p_alias text) RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
    SELECT regexp_replace(p_columns, '(\w+)', p_alias || '.\1', 'g')
$$;

CREATE TYPE record_state AS (
    l_ztbh bigint,
    l_qrzt int,
    l_xgbz int,
    vc_maker text,
    has_security boolean
);

CREATE FUNCTION log_action(p_kind text, p_id bigint, p_action text, p_user int,
                           p_note text DEFAULT NULL) RETURNS void
LANGUAGE sql SET search_path = tavrel, pg_temp AS $$
    INSERT INTO oper_log (vc_kind, l_record, vc_action, vc_user, d_time, vc_note)
    VALUES (p_kind, p_id, p_action, p_user::text, now_text(), nullif(p_note, ''))
$$;

CREATE FUNCTION add_maker(p_kind text, p_id bigint, p_user int) RETURNS void
LANGUAGE sql SET search_path = tavrel, pg_temp AS $$
    INSERT INTO pending_makers (vc_kind, l_id, vc_user) VALUES (p_kind, p_id, p_user::text)
    ON CONFLICT DO NOTHING
$$;

CREATE FUNCTION clear_makers(p_kind text, p_id bigint) RETURNS void
LANGUAGE sql SET search_path = tavrel, pg_temp AS $$
    DELETE FROM pending_makers WHERE vc_kind = p_kind AND l_id = p_id
$$;

CREATE FUNCTION mark_pending(p_kind text, p_id bigint, p_flag int, p_user int) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
BEGIN
    EXECUTE format('UPDATE %I SET l_xgbz = $1, vc_maker = $2, d_modify = $3 WHERE l_id = $4',
                   p_kind)
    USING p_flag, p_user::text, now_text(), p_id;
END $$;

-- Writes a virtual NAV's value into the valuation prices, replacing a price already there.
CREATE FUNCTION write_price(p_id bigint, p_user int) RETURNS void
LANGUAGE sql SET search_path = tavrel, pg_temp AS $$
    INSERT INTO valuation_prices (l_ztbh, l_zqnm, d_hqrq, en_spj, l_tavrel, vc_user, d_time)
    SELECT l_ztbh, l_zqnm, d_hqrq, en_xnjz, l_id, p_user::text, now_text()
    FROM tavrel WHERE l_id = p_id AND l_zqnm IS NOT NULL
    ON CONFLICT (l_ztbh, l_zqnm, d_hqrq) DO UPDATE SET en_spj = excluded.en_spj,
        l_tavrel = excluded.l_tavrel, vc_user = excluded.vc_user, d_time = excluded.d_time
$$;

-- ---------------------------------------------------------------- changes of records

CREATE FUNCTION require_amount(p text, p_name text, p_label text, p_scale int,
                               p_positive boolean) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    t text := trimmed(p);
    v bigint := to_units(t, p_scale);
BEGIN
    IF v IS NULL THEN
        PERFORM refuse(format('%s（%s）不是有效的数值或超出范围：%s', p_label, p_name, t));
    END IF;
    IF v < 0 OR (p_positive AND v = 0)
        OR v > 99999999999999::numeric * power(10::numeric, p_scale - 4) THEN
        PERFORM refuse(format('%s应%s且不超过 9999999999.9999', p_label,
                              CASE WHEN p_positive THEN '大于 0' ELSE '不小于 0' END));
    END IF;
    RETURN v;
END $$;

CREATE TYPE edit_keys AS (
    l_ztbh bigint,
    d_day text,
    l_zqnm bigint,
    vc_zqdm text,
    vc_zqjc text
);

-- The account set, security and date of an edit, common to both kinds.
CREATE FUNCTION read_edit_keys(p_user int, p_set text, p_day text, p_day_label text,
                               p_security text) RETURNS edit_keys
LANGUAGE plpgsql STABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    k edit_keys;
    set_kind int;
BEGIN
    k.l_ztbh := to_int(p_set);
    IF k.l_ztbh IS NULL THEN
        PERFORM refuse('请选择账套');
    END IF;
    SELECT l_ztlx INTO set_kind FROM account_sets WHERE l_id = k.l_ztbh;
    IF set_kind IS NULL OR grant_of(p_user, k.l_ztbh) < 0 THEN
        PERFORM refuse(format('账套 %s 不存在', k.l_ztbh));
    END IF;
    IF set_kind = 3 THEN
        PERFORM refuse(format('账套 %s 是账套组，不能记录数据', k.l_ztbh));
    END IF;
    k.d_day := to_day(p_day);
    IF k.d_day IS NULL THEN
        PERFORM refuse(format('%s无效', p_day_label));
    END IF;
    k.l_zqnm := to_int(p_security);
    IF k.l_zqnm IS NULL THEN
        PERFORM refuse('请选择证券代码');
    END IF;
    SELECT vc_zqdm, vc_zqjc INTO k.vc_zqdm, k.vc_zqjc FROM securities WHERE l_zqnm = k.l_zqnm;
    IF NOT FOUND THEN
        PERFORM refuse(format('证券 %s 不存在', k.l_zqnm));
    END IF;
    RETURN k;
END $$;

-- The state rules of an edit; returns whether verification is on.
CREATE FUNCTION check_editable(s record_state) RETURNS boolean
LANGUAGE plpgsql STABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    verification boolean;
BEGIN
    IF s.l_qrzt <> 1 THEN
        PERFORM refuse(format('记录%s，只能修改未确认的记录', confirmation_name(s.l_qrzt)));
    END IF;
    verification := verification_on();
    IF s.l_xgbz = 3 THEN
        PERFORM refuse('记录已申请删除，待复核或撤销后才能修改');
    END IF;
    IF NOT verification AND s.l_xgbz <> 0 THEN
        PERFORM refuse(format('记录有待复核的%s，请先复核或撤销', modification_name(s.l_xgbz)));
    END IF;
    RETURN verification;
END $$;

-- Puts an edit's values (named as the kind's pending columns) into force, or into the pending
-- version when verification is on and the record has a version in force.
CREATE FUNCTION apply_edit(p_kind text, p_id bigint, p_user int, s record_state,
                           p_verification boolean, p_new_set bigint, p_values jsonb)
RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    cols text := kind_columns(p_kind);
    pending text := p_kind || '_pending';
    in_place boolean := NOT p_verification OR s.l_xgbz = 1;
BEGIN
    IF p_new_set <> s.l_ztbh THEN
        PERFORM require_right(p_user, p_new_set, 1);
    END IF;
    IF in_place THEN
        EXECUTE format('UPDATE %I t SET (%s) = (SELECT %s FROM jsonb_populate_record(NULL::%I, $1) v), '
                       'vc_maker = $2, vc_maker0 = $2, d_modify = $3 WHERE t.l_id = $4',
                       p_kind, cols, prefixed(cols, 'v'), pending)
        USING p_values, p_user::text, now_text(), p_id;
    ELSE
        EXECUTE format('INSERT INTO %I (l_id, l_xgbz, %s, vc_maker_prev, d_modify_prev) '
                       'SELECT t.l_id, 2, %s, t.vc_maker, t.d_modify FROM %I t, '
                       'jsonb_populate_record(NULL::%I, $1) v WHERE t.l_id = $2 '
                       'ON CONFLICT (l_id) DO UPDATE SET (%s) = ROW(%s)',
                       pending, cols, prefixed(cols, 'v'), p_kind, pending, cols,
                       prefixed(cols, 'excluded'))
        USING p_values, p_id;
        PERFORM mark_pending(p_kind, p_id, 2, p_user);
    END IF;
    IF p_verification THEN
        PERFORM add_maker(p_kind, p_id, p_user);
    END IF;
    PERFORM log_action(p_kind, p_id, CASE WHEN in_place THEN 'edit' ELSE 'edit-pending' END,
                       p_user);
END $$;

CREATE FUNCTION delete_record(p_kind text, p_l_id text) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    id bigint := require_id(p_l_id);
    s record_state := load_record(p_kind, id, u, true);
    cols text := kind_columns(p_kind);
BEGIN
    PERFORM require_right(u, s.l_ztbh, 2);
    IF s.l_qrzt = 2 THEN
        PERFORM refuse('记录已确认成功，不能删除');
    END IF;
    IF s.l_xgbz <> 0 THEN
        PERFORM refuse(format('记录有待复核的%s，请先复核或撤销', modification_name(s.l_xgbz)));
    END IF;
    IF verification_on() THEN
        EXECUTE format('INSERT INTO %I (l_id, l_xgbz, %s, vc_maker_prev, d_modify_prev) '
                       'SELECT l_id, 3, %s, vc_maker, d_modify FROM %I WHERE l_id = $1',
                       p_kind || '_pending', cols, cols, p_kind)
        USING id;
        PERFORM mark_pending(p_kind, id, 3, u);
        PERFORM add_maker(p_kind, id, u);
        PERFORM log_action(p_kind, id, 'delete-pending', u);
    ELSE
        EXECUTE format('DELETE FROM %I WHERE l_id = $1', p_kind) USING id;
        PERFORM log_action(p_kind, id, 'delete', u);
    END IF;
END $$;

-- p_rule: 'overwrite' takes the value into the prices, 'discard' discards the record, 'none'
-- confirms a trade.
CREATE FUNCTION confirm_record(p_kind text, p_l_id text, p_rule text) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    id bigint := require_id(p_l_id);
    s record_state := load_record(p_kind, id, u, true);
BEGIN
    PERFORM require_right(u, s.l_ztbh, 8);
    IF s.l_qrzt <> 1 THEN
        PERFORM refuse(format('记录%s，只能确认未确认的记录', confirmation_name(s.l_qrzt)));
    END IF;
    IF s.l_xgbz <> 0 THEN
        PERFORM refuse(format('记录有待复核的%s，复核后才能确认', modification_name(s.l_xgbz)));
    END IF;
    IF p_rule = 'overwrite' THEN
        IF NOT s.has_security THEN
            PERFORM refuse('记录没有对应的证券，不能写入估值价');
        END IF;
        PERFORM write_price(id, u);
    END IF;
    EXECUTE format('UPDATE %I SET l_qrzt = $1, vc_qrr = $2, d_qrsj = $3 WHERE l_id = $4', p_kind)
    USING CASE WHEN p_rule = 'discard' THEN 3 ELSE 2 END, u::text, now_text(), id;
    PERFORM log_action(p_kind, id, CASE WHEN p_rule = 'discard' THEN 'discard' ELSE 'confirm' END,
                       u);
END $$;

CREATE FUNCTION verify_record(p_kind text, p_l_id text, p_take_price text, p_with_prices boolean)
RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    id bigint := require_id(p_l_id);
    s record_state := load_record(p_kind, id, u, true);
    cols text := kind_columns(p_kind);
    pending text := p_kind || '_pending';
    take_price boolean := true;
    flag text;
    pending_set bigint;
    pending_security bigint;
    found_pending boolean;
BEGIN
    PERFORM require_right(u, s.l_ztbh, 4);
    IF s.l_xgbz = 0 THEN
        PERFORM refuse('记录没有待复核的变更');
    END IF;
    IF s.vc_maker = u::text OR EXISTS (SELECT 1 FROM pending_makers
            WHERE vc_kind = p_kind AND l_id = id AND vc_user = u::text) THEN
        PERFORM refuse('不能复核自己的修改，请由其他用户复核');
    END IF;

    IF s.l_xgbz = 3 THEN
        EXECUTE format('DELETE FROM %I WHERE l_id = $1', pending) USING id;
        EXECUTE format('DELETE FROM %I WHERE l_id = $1', p_kind) USING id;
        PERFORM clear_makers(p_kind, id);
        PERFORM log_action(p_kind, id, 'verify-delete', u, s.vc_maker);
        RETURN;
    END IF;

    IF s.l_qrzt <> 1 THEN
        PERFORM refuse(format('记录%s，不能复核', confirmation_name(s.l_qrzt)));
    END IF;
    IF p_with_prices THEN
        flag := trimmed(p_take_price);
        IF flag NOT IN ('0', '1') THEN
            PERFORM refuse('参数 l_qrbfg 应为 0（弃用）或 1（覆盖）');
        END IF;
        take_price := flag = '1';
    END IF;
    -- The change is verified against the version that will be in force.
    IF s.l_xgbz = 2 THEN
        EXECUTE format('SELECT l_ztbh, l_zqnm, true FROM %I WHERE l_id = $1', pending)
        INTO pending_set, pending_security, found_pending USING id;
        IF found_pending IS NULL THEN
            PERFORM refuse('记录的待复核版本不存在');
        END IF;
        s.has_security := pending_security IS NOT NULL;
        IF pending_set <> s.l_ztbh THEN
            PERFORM require_right(u, pending_set, 4);
        END IF;
    END IF;
    IF p_with_prices AND take_price AND NOT s.has_security THEN
        PERFORM refuse('记录没有对应的证券，不能写入估值价');
    END IF;

    IF s.l_xgbz = 2 THEN
        EXECUTE format('UPDATE %I t SET (%s) = (SELECT %s FROM %I p WHERE p.l_id = t.l_id) '
                       'WHERE t.l_id = $1', p_kind, cols, prefixed(cols, 'p'), pending)
        USING id;
        EXECUTE format('DELETE FROM %I WHERE l_id = $1', pending) USING id;
    END IF;
    IF p_with_prices AND take_price THEN
        PERFORM write_price(id, u);
    END IF;
    EXECUTE format('UPDATE %I SET l_xgbz = 0, vc_maker0 = vc_maker, vc_fhr = $1, d_check = $2, '
                   'l_qrzt = $3, vc_qrr = $1, d_qrsj = $2 WHERE l_id = $4', p_kind)
    USING u::text, now_text(), CASE WHEN take_price THEN 2 ELSE 3 END, id;
    PERFORM clear_makers(p_kind, id);
    PERFORM log_action(p_kind, id, CASE WHEN take_price THEN 'verify-confirm'
                                        ELSE 'verify-discard' END, u, s.vc_maker);
END $$;

CREATE FUNCTION undo_record(p_kind text, p_l_id text) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    id bigint := require_id(p_l_id);
    s record_state := load_record(p_kind, id, u, true);
    pending text := p_kind || '_pending';
BEGIN
    PERFORM require_right(u, s.l_ztbh, 1);
    IF s.l_xgbz = 0 THEN
        PERFORM refuse('记录没有可撤销的修改');
    END IF;
    IF s.l_xgbz = 1 THEN
        EXECUTE format('DELETE FROM %I WHERE l_id = $1', p_kind) USING id;
    ELSE
        EXECUTE format('UPDATE %I t SET l_xgbz = 0, (vc_maker, d_modify) = (SELECT vc_maker_prev, '
                       'd_modify_prev FROM %I p WHERE p.l_id = t.l_id) WHERE t.l_id = $1',
                       p_kind, pending)
        USING id;
        EXECUTE format('DELETE FROM %I WHERE l_id = $1', pending) USING id;
    END IF;
    PERFORM clear_makers(p_kind, id);
    PERFORM log_action(p_kind, id, 'undo', u, modification_name(s.l_xgbz));
END $$;

-- The methods that change a record's state: each is one of the helpers above, for its kind.
DO $$
DECLARE
    m record;
BEGIN
    FOR m IN SELECT * FROM (VALUES
        ('Tavrel_Del', 'p_l_id text', 'delete_record(''tavrel'', p_l_id)'),
        ('Wbjysj_Del', 'p_l_id text', 'delete_record(''wbjysj'', p_l_id)'),
        ('Tavrel_fgqr', 'p_l_id text', 'confirm_record(''tavrel'', p_l_id, ''overwrite'')'),
        ('Tavrel_qyqr', 'p_l_id text', 'confirm_record(''tavrel'', p_l_id, ''discard'')'),
        ('Wbjysj_lsqr', 'p_l_id text', 'confirm_record(''wbjysj'', p_l_id, ''none'')'),
        ('Tavrel_Verify', 'p_l_id text, p_l_qrbfg text',
         'verify_record(''tavrel'', p_l_id, p_l_qrbfg, true)'),
        ('Wbjysj_Verify', 'p_l_id text', 'verify_record(''wbjysj'', p_l_id, NULL, false)'),
        ('Tavrel_Undo', 'p_l_id text', 'undo_record(''tavrel'', p_l_id)'),
        ('Wbjysj_Undo', 'p_l_id text', 'undo_record(''wbjysj'', p_l_id)')
    ) AS v (method, params, helper_call) LOOP
        EXECUTE format('CREATE FUNCTION %I(%s) RETURNS void LANGUAGE sql SECURITY DEFINER '
                       'SET search_path = tavrel, pg_temp AS %L', m.method, m.params,
                       E'\n    SELECT ' || m.helper_call || E'\n');
    END LOOP;
END $$;

-- ---------------------------------------------------------------- lists and single records

CREATE TYPE list_filter AS (
    sets bigint[],
    d_begin text,
    d_end text,
    state int,
    patterns text[],
    makers text[],
    without_maker boolean
);

CREATE FUNCTION like_pattern(p text) RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
    SELECT '%' || regexp_replace(p, '([\\%_])', '\\\1', 'g') || '%'
$$;

-- The filter of a list: the chosen account sets the user sees, the dates, the state, the two
-- search pairs (a field name only chooses which pattern is set) and the makers.
CREATE FUNCTION read_list_filter(p_user int, p_fundid text, p_begindate text, p_enddate text,
                                 p_l_qrzt text, p_cbbwb text, p_edtwb text, p_cbbzq text,
                                 p_edtzq text, p_vc_maker text) RETURNS list_filter
LANGUAGE plpgsql STABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    f list_filter;
    chosen bigint[] := to_int_list(p_fundid);
    fields constant text[] := ARRAY['VC_WBJJZH', 'VC_WBKHMC', 'VC_WBJJDM', 'VC_WBJJMC',
                                    'VC_ZQDM', 'VC_ZQJC'];
    field text;
    search text;
    idx int;
    makers bigint[];
    m bigint;
    v bigint;
BEGIN
    IF chosen IS NULL THEN
        PERFORM refuse('参数 FundID 不是以逗号分隔的账套编号');
    END IF;
    f.sets := ARRAY(SELECT g.l_ztbh FROM grants g WHERE g.l_user = p_user
                    AND g.l_ztbh = ANY (chosen));
    f.d_begin := '0000-01-01';
    f.d_end := '9999-12-31';
    IF trimmed(p_begindate) <> '' THEN
        f.d_begin := to_day(p_begindate);
        IF f.d_begin IS NULL THEN
            PERFORM refuse(format('参数 begindate 不是日期：%s', trimmed(p_begindate)));
        END IF;
    END IF;
    IF trimmed(p_enddate) <> '' THEN
        f.d_end := to_day(p_enddate);
        IF f.d_end IS NULL THEN
            PERFORM refuse(format('参数 enddate 不是日期：%s', trimmed(p_enddate)));
        END IF;
    END IF;
    IF trimmed(p_l_qrzt) <> '' THEN
        v := to_int(p_l_qrzt);
        IF v IS NULL OR v < 0 OR v > 3 THEN
            PERFORM refuse('参数 l_qrzt 应为 0、1、2 或 3');
        END IF;
        f.state := nullif(v, 0);
    END IF;

    f.patterns := ARRAY[NULL, NULL, NULL, NULL, NULL, NULL]::text[];
    FOR pair IN 1..2 LOOP
        field := upper(trimmed(CASE pair WHEN 1 THEN p_cbbwb ELSE p_cbbzq END));
        search := trimmed(CASE pair WHEN 1 THEN p_edtwb ELSE p_edtzq END);
        idx := NULL;
        FOR i IN CASE pair WHEN 1 THEN 1 ELSE 5 END .. CASE pair WHEN 1 THEN 4 ELSE 6 END LOOP
            IF field = fields[i] THEN
                idx := i;
            END IF;
        END LOOP;
        IF field <> '' AND idx IS NULL THEN
            PERFORM refuse(format('参数 %s 不是可查询的字段：%s',
                                  CASE pair WHEN 1 THEN 'cbbwb' ELSE 'cbbzq' END, field));
        END IF;
        CONTINUE WHEN search = '';
        IF idx IS NULL THEN
            PERFORM refuse(format('参数 %s 缺失：未指定查询字段',
                                  CASE pair WHEN 1 THEN 'cbbwb' ELSE 'cbbzq' END));
        END IF;
        f.patterns[idx] := like_pattern(search);
    END LOOP;

    -- "-999" or nothing: no filter; "-99": the records without a maker.
    f.without_maker := false;
    IF trimmed(p_vc_maker) NOT IN ('', '-999') THEN
        makers := to_int_list(trimmed(p_vc_maker));
        IF makers IS NULL THEN
            PERFORM refuse('参数 VC_MAKER 不是以逗号分隔的用户编号');
        END IF;
        f.makers := '{}';
        FOREACH m IN ARRAY makers LOOP
            IF m = -99 THEN
                f.without_maker := true;
            ELSIF m <> -999 THEN
                f.makers := f.makers || m::text;
            END IF;
        END LOOP;
    END IF;
    RETURN f;
END $$;

CREATE FUNCTION check_item_action(p_action text) RETURNS void
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
BEGIN
    IF trimmed(p_action) <> '' AND lower(trimmed(p_action)) NOT IN ('view', 'edit') THEN
        PERFORM refuse('参数 Action 应为 View 或 Edit');
    END IF;
END $$;

-- ---------------------------------------------------------------- checks before confirming

-- which: 0 missing reminder, 1 existing price (the versions in force); 2 and 3 the same for the
-- version a verification would put in force.
CREATE TYPE check_row AS (l_id bigint, l_ztbh bigint, d_hqrq text, vc_zqdm text, en_spj bigint);

CREATE FUNCTION check_records(p_vc_id text, p_which int)
RETURNS SETOF check_row
LANGUAGE plpgsql STABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    ids bigint[] := to_int_list(p_vc_id);
    uniq bigint[] := '{}';
    id bigint;
BEGIN
    IF ids IS NULL OR cardinality(ids) = 0 THEN
        PERFORM refuse('参数 vc_id 缺失或不是以逗号分隔的记录编号');
    END IF;
    FOREACH id IN ARRAY ids LOOP
        PERFORM load_record('tavrel', id, u, false);
        IF NOT id = ANY (uniq) THEN
            uniq := uniq || id;
        END IF;
    END LOOP;
    IF p_which < 2 THEN
        RETURN QUERY
        SELECT t.l_id, t.l_ztbh, t.d_hqrq, t.vc_zqdm, t.en_xnjz
        FROM unnest(uniq) WITH ORDINALITY j(id, ord) JOIN tavrel t ON t.l_id = j.id
        WHERE (p_which = 0 AND NOT EXISTS (SELECT 1 FROM quote_reminders r
                   WHERE r.l_ztbh = t.l_ztbh AND r.l_zqnm = t.l_zqnm AND r.l_jzlx = 2))
           OR (p_which = 1 AND EXISTS (SELECT 1 FROM valuation_prices v
                   WHERE v.l_ztbh = t.l_ztbh AND v.l_zqnm = t.l_zqnm AND v.d_hqrq = t.d_hqrq))
        ORDER BY j.ord;
        RETURN;
    END IF;
    RETURN QUERY
    SELECT x.l_id, x.l_ztbh, x.d_hqrq, x.vc_zqdm, x.en_xnjz FROM (
        SELECT t.l_id, p.l_ztbh, p.d_hqrq, p.l_zqnm, p.vc_zqdm, p.en_xnjz, j.ord
        FROM unnest(uniq) WITH ORDINALITY j(id, ord) JOIN tavrel t ON t.l_id = j.id
        JOIN tavrel_pending p ON p.l_id = t.l_id AND p.l_xgbz = 2
        UNION ALL
        SELECT t.l_id, t.l_ztbh, t.d_hqrq, t.l_zqnm, t.vc_zqdm, t.en_xnjz, j.ord
        FROM unnest(uniq) WITH ORDINALITY j(id, ord) JOIN tavrel t ON t.l_id = j.id
        WHERE t.l_xgbz = 1
    ) x
    WHERE (p_which = 2 AND NOT EXISTS (SELECT 1 FROM quote_reminders r
               WHERE r.l_ztbh = x.l_ztbh AND r.l_zqnm = x.l_zqnm AND r.l_jzlx = 2))
       OR (p_which = 3 AND EXISTS (SELECT 1 FROM valuation_prices v
               WHERE v.l_ztbh = x.l_ztbh AND v.l_zqnm = x.l_zqnm AND v.d_hqrq = x.d_hqrq))
    ORDER BY x.ord;
END $$;

CREATE FUNCTION "Tavrel_CheckHqtx"(p_vc_id text) RETURNS SETOF check_row
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT * FROM check_records(p_vc_id, 0)
$$;
CREATE FUNCTION "Tavrel_CheckHqcz"(p_vc_id text) RETURNS SETOF check_row
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT * FROM check_records(p_vc_id, 1)
$$;
CREATE FUNCTION "Tavrel_CheckHqtxFH"(p_vc_id text) RETURNS SETOF check_row
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT * FROM check_records(p_vc_id, 2)
$$;
CREATE FUNCTION "Tavrel_CheckHqczFH"(p_vc_id text) RETURNS SETOF check_row
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT * FROM check_records(p_vc_id, 3)
$$;

-- ---------------------------------------------------------------- lookups

CREATE FUNCTION param_keys(p_fundid text, p_param text, OUT fund bigint, OUT code text)
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
BEGIN
    fund := to_int(p_fundid);
    code := upper(trimmed(p_param));
    IF fund IS NULL OR code = '' THEN
        PERFORM refuse('参数应为 FundID（账套编号）和 Param（参数代码）');
    END IF;
END $$;

CREATE FUNCTION "Get_SysParam"(p_fundid text, p_param text) RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    k record;
    v text;
BEGIN
    PERFORM caller();
    SELECT * INTO k FROM param_keys(p_fundid, p_param);
    -- The account set's own value wins over the value for the whole system (account set 0).
    SELECT vc_value INTO v FROM sys_params WHERE vc_csdm = k.code AND l_ztbh IN (k.fund, 0)
    ORDER BY l_ztbh DESC LIMIT 1;
    IF NOT FOUND THEN
        PERFORM refuse(format('系统参数 %s 不存在', k.code));
    END IF;
    RETURN v;
END $$;

CREATE FUNCTION "Get_SysParam_Encrypt"() RETURNS TABLE (vc_csdm text, l_jmfs int)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
BEGIN
    PERFORM caller();
    RETURN QUERY SELECT x.vc_csdm, x.l_jmfs
    FROM (SELECT DISTINCT p.vc_csdm, p.l_jmfs FROM sys_params p WHERE p.l_jmfs <> 0) x
    ORDER BY x.vc_csdm COLLATE "C";
END $$;

CREATE FUNCTION "Get_SysParam_Encrypt_ByParam"(p_fundid text, p_param text)
RETURNS TABLE (vc_csdm text, l_jmfs int)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    k record;
BEGIN
    PERFORM caller();
    SELECT * INTO k FROM param_keys(p_fundid, p_param);
    RETURN QUERY SELECT p.vc_csdm, p.l_jmfs FROM sys_params p
    WHERE p.vc_csdm = k.code AND p.l_ztbh IN (k.fund, 0) ORDER BY p.l_ztbh DESC LIMIT 1;
END $$;

CREATE FUNCTION "Stock_List"(p_zqlb text, p_sclb text)
RETURNS TABLE (l_zqnm bigint, l_sclb int, l_zqlb int, vc_isin text, vc_zqdm text,
               vc_zqmc text, vc_scbm text, vc_zqjc text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    category text := nullif(trimmed(p_zqlb), '');
    market bigint;
BEGIN
    PERFORM caller();
    IF trimmed(p_sclb) <> '' THEN
        market := to_int(p_sclb);
        IF market IS NULL THEN
            PERFORM refuse('参数 SCLB 应为市场编号');
        END IF;
    END IF;
    RETURN QUERY SELECT s.l_zqnm, s.l_sclb, s.l_zqlb, s.vc_isin, s.vc_zqdm, s.vc_zqmc, s.vc_scbm,
        s.vc_zqjc FROM securities s
    WHERE (category IS NULL OR s.vc_zqlbdm = category) AND (market IS NULL OR s.l_sclb = market)
    ORDER BY s.l_zqnm;
END $$;

CREATE FUNCTION "Stock_Info_Item"(p_itemid text)
RETURNS TABLE (l_zqnm bigint, vc_zqdm text, vc_zqmc text, vc_zqjc text, l_sclb int)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    id bigint := to_int(p_itemid);
BEGIN
    PERFORM caller();
    IF id IS NULL THEN
        PERFORM refuse('参数 ItemID 应为证券内码');
    END IF;
    RETURN QUERY SELECT s.l_zqnm, s.vc_zqdm, s.vc_zqmc, s.vc_zqjc, s.l_sclb FROM securities s
    WHERE s.l_zqnm = id;
END $$;

CREATE FUNCTION "SysMngUserList_AJS"(p_jsdm text)
RETURNS TABLE (l_id int, vc_code text, vc_name text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    role text := nullif(trimmed(p_jsdm), '');
BEGIN
    PERFORM caller();
    RETURN QUERY SELECT s.l_id, s.vc_code, s.vc_name FROM users s
    WHERE role IS NULL OR s.vc_jsdm = role ORDER BY s.l_id;
END $$;

-- Account-set kinds of a book type or dictionary; Null when the name is none of them.
CREATE FUNCTION book_kinds(p_name text) RETURNS int[]
LANGUAGE sql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
    SELECT CASE p_name WHEN '用户账套' THEN ARRAY[1, 2, 3] WHEN '基金账套' THEN ARRAY[1, 2]
                       WHEN '管理账套' THEN ARRAY[3] END
$$;

-- The user's account sets of some kinds with at least the required rights, as a tree: a parent
-- that is not listed is replaced by 0, so that the set hangs at the top.
CREATE TYPE account_set_row AS (l_id bigint, vc_code text, vc_name text, l_sjzt bigint,
    vc_ztlx text, l_grant int, vc_fundcode text, d_create text, d_destory text, l_cplx int,
    vc_accountdate text);

CREATE FUNCTION account_set_rows(p_user int, p_kinds int[], p_required int)
RETURNS SETOF account_set_row
LANGUAGE sql STABLE SET search_path = tavrel, pg_temp AS $$
    WITH listed AS (
        SELECT a.*, g.l_grant FROM account_sets a
        JOIN grants g ON g.l_ztbh = a.l_id AND g.l_user = p_user
        WHERE (g.l_grant & p_required) = p_required AND a.l_ztlx = ANY (p_kinds)
    )
    SELECT r.l_id, r.vc_code, r.vc_name,
        CASE WHEN r.l_sjzt IN (SELECT x.l_id FROM listed x) THEN r.l_sjzt ELSE 0 END,
        r.l_ztlx::text, r.l_grant, nullif(r.vc_fundcode, ''), r.d_create,
        nullif(r.d_destory, ''), r.l_cplx, nullif(r.vc_accountdate, '')
    FROM listed r ORDER BY r.vc_code
$$;

CREATE FUNCTION "Book_List"(p_booktype text, p_entryid text)
RETURNS TABLE (l_id bigint, vc_code text, vc_name text, l_sjzt bigint, vc_ztlx text,
               l_grant int)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    kinds int[] := book_kinds(coalesce(nullif(trimmed(p_booktype), ''), '用户账套'));
    entry bigint := 0;
BEGIN
    IF kinds IS NULL THEN
        PERFORM refuse(format('未知的账套类型：%s', trimmed(p_booktype)));
    END IF;
    IF trimmed(p_entryid) <> '' THEN
        entry := to_int(p_entryid);
    END IF;
    IF entry IS NULL OR entry < 0 OR entry > 1 THEN
        PERFORM refuse('参数 EntryID 应为 0（查看）或 1（编辑）');
    END IF;
    -- Edit dialogs offer only the account sets the user may change.
    RETURN QUERY SELECT r.l_id, r.vc_code, r.vc_name, r.l_sjzt, r.vc_ztlx, r.l_grant
    FROM account_set_rows(u, kinds, CASE WHEN entry = 1 THEN 1 ELSE 0 END) r;
END $$;

CREATE FUNCTION "Account_List_Valuate"() RETURNS SETOF account_set_row
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT * FROM account_set_rows(caller(), ARRAY[1, 2, 3], 0)
$$;

CREATE FUNCTION "Dict_Items"(p_name text) RETURNS TABLE (vc_key text, vc_name text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    name text := trimmed(p_name);
    kinds int[] := book_kinds(name);
BEGIN
    IF name = '用户列表' THEN
        RETURN QUERY SELECT s.l_id::text, s.vc_name FROM users s ORDER BY s.l_id;
        RETURN;
    END IF;
    IF kinds IS NULL THEN
        PERFORM refuse(format('未知的字典：%s', name));
    END IF;
    RETURN QUERY SELECT a.l_id::text, a.vc_name FROM account_sets a
    JOIN grants g ON g.l_ztbh = a.l_id AND g.l_user = u
    WHERE a.l_ztlx = ANY (kinds) ORDER BY a.vc_code;
END $$;

CREATE FUNCTION "Get_DatabaseDate"() RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
BEGIN
    PERFORM caller();
    RETURN now_text();
END $$;

CREATE FUNCTION "Module_Info"() RETURNS TABLE (vc_module text, vc_name text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
BEGIN
    PERFORM caller();
    RETURN QUERY SELECT 'pzTavrel'::text, '虚拟净值及外部交易数据维护'::text;
END $$;

-- ---------------------------------------------------------------- the default-selection store

CREATE FUNCTION require_store_key(p_module text, p_key text, p_with_key boolean) RETURNS void
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
BEGIN
    IF coalesce(p_module, '') = '' THEN
        PERFORM refuse('参数 module 缺失');
    END IF;
    IF p_with_key AND coalesce(p_key, '') = '' THEN
        PERFORM refuse('参数 key 缺失');
    END IF;
END $$;

CREATE FUNCTION "UserDefaultGet"(p_module text, p_key text)
RETURNS TABLE (vc_key text, l_id bigint, vc_value text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
BEGIN
    PERFORM require_store_key(p_module, p_key, true);
    RETURN QUERY SELECT d.vc_key, d.l_id, d.vc_value FROM user_defaults d
    WHERE d.l_user = u AND d.vc_module = p_module AND d.vc_key = p_key ORDER BY d.l_id;
END $$;

-- p_value Null: the parameter was not given. Without a number the value replaces every record
-- of the key; a piece of a category needs its number.
CREATE FUNCTION user_default_set(p_module text, p_key text, p_value text, p_id text,
                                 p_piece boolean) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    id bigint;
BEGIN
    PERFORM require_store_key(p_module, p_key, true);
    IF p_value IS NULL THEN
        PERFORM refuse('参数 value 缺失');
    END IF;
    IF trimmed(p_id) <> '' THEN
        id := to_int(p_id);
        IF id IS NULL OR id < 1 OR id > 2147483647 THEN
            PERFORM refuse('参数 id 应为 1 到 2147483647 之间的整数');
        END IF;
    ELSIF p_piece THEN
        PERFORM refuse('参数 id 缺失');
    END IF;
    IF id IS NULL THEN
        DELETE FROM user_defaults d WHERE d.l_user = u AND d.vc_module = p_module
            AND d.vc_key = p_key;
        id := 1;
    END IF;
    INSERT INTO user_defaults (l_user, vc_module, vc_key, l_id, vc_value, l_ex)
    VALUES (u, p_module, p_key, id, p_value, CASE WHEN p_piece THEN 1 ELSE 0 END)
    ON CONFLICT ON CONSTRAINT user_defaults_pkey
    DO UPDATE SET vc_value = excluded.vc_value, l_ex = excluded.l_ex;
END $$;

CREATE FUNCTION "UserDefaultSetPub"(p_module text, p_key text, p_value text, p_id text)
RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT user_default_set(p_module, p_key, p_value, p_id, false)
$$;

CREATE FUNCTION "UserDefaultSetEx"(p_module text, p_key text, p_value text, p_id text)
RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT user_default_set(p_module, p_key, p_value, p_id, true)
$$;

-- Removes the caller's pieces of categories; the default selection and the order stay.
CREATE FUNCTION "UserDefaultDel"(p_module text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
BEGIN
    PERFORM require_store_key(p_module, NULL, false);
    DELETE FROM user_defaults d WHERE d.l_user = u AND d.vc_module = p_module AND d.l_ex = 1;
END $$;

-- ---------------------------------------------------------------- the session

-- The business user this session acts for, and the account set its window starts on: one the
-- user may edit, with the most rights, first by code (else one they may see; 0 when none).
CREATE FUNCTION session_user_id() RETURNS int
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT caller()
$$;

CREATE FUNCTION session_default_account_set() RETURNS bigint
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT coalesce((SELECT a.l_id FROM account_sets a
        JOIN grants g ON g.l_ztbh = a.l_id AND g.l_user = caller()
        WHERE a.l_ztlx <> 3 ORDER BY (g.l_grant & 1) DESC, g.l_grant DESC, a.vc_code LIMIT 1), 0)
$$;

-- ---------------------------------------------------------------- privileges

-- Desktops execute the methods and the two session functions, nothing else: no table, no
-- helper.
DO $$
DECLARE
    f regprocedure;
BEGIN
    EXECUTE 'REVOKE ALL ON ALL TABLES IN SCHEMA tavrel FROM PUBLIC';
    EXECUTE 'REVOKE ALL ON ALL SEQUENCES IN SCHEMA tavrel FROM PUBLIC';
    EXECUTE 'REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA tavrel FROM PUBLIC';
    FOR f IN SELECT p.oid FROM pg_proc p
             WHERE p.pronamespace = 'tavrel'::regnamespace
               AND (p.proname ~ '^[A-Z]' OR p.proname IN ('session_user_id',
                                                          'session_default_account_set'))
    LOOP
        EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO tavrel_desktop', f);
    END LOOP;
END $$;

-- Four eyes from one stored fact, the records' versions, and the server's clock in one zone.
--
-- pending_makers holds every user who made a part of a record's pending change: the addition,
-- the modification or the deletion and every edit of it, in place or not. The record tables'
-- triggers keep it, whoever changes a row, and the verification reads nothing else.
--
-- l_version goes one up at every change of a record's row; the lists and the single record
-- show it, and an edit, a verification or an undo that names the version it was made from is
-- refused once the record has changed since.
--
-- Times are the server's clock in China Standard Time (UTC+8, no daylight saving), whatever
-- TimeZone the session sets: a desktop cannot choose the time written for its own actions.

CREATE OR REPLACE FUNCTION now_text() RETURNS text
LANGUAGE sql STABLE SET search_path = tavrel, pg_temp AS $$
    SELECT to_char(now() AT TIME ZONE INTERVAL '+08:00', 'YYYY-MM-DD"T"HH24:MI:SS')
$$;

-- A comma-separated list of integers; an empty array for a blank text; Null when an item is no
-- integer. A list of more than 100,000 numbers (or a text of more than 2,000,000 characters) is
-- refused before it is read: no id list holds a server process.
CREATE OR REPLACE FUNCTION to_int_list(p text) RETURNS bigint[]
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    item text;
    v bigint;
    list bigint[] := '{}';
BEGIN
    IF length(p) > 2000000 OR length(p) - length(replace(p, ',', '')) >= 100000 THEN
        PERFORM refuse('编号列表过长：最多 100000 个编号');
    END IF;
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

-- ---------------------------------------------------------------- the makers of pending changes

-- A row that arrives pending (an addition) or becomes pending, or whose pending change another
-- user edits, adds its maker; a row with nothing pending, or gone, has no makers.
CREATE FUNCTION note_pending_maker() RETURNS trigger
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        DELETE FROM pending_makers WHERE vc_kind = TG_TABLE_NAME AND l_id = OLD.l_id;
    ELSIF NEW.l_xgbz = 0 THEN
        DELETE FROM pending_makers WHERE vc_kind = TG_TABLE_NAME AND l_id = NEW.l_id;
    ELSIF NEW.vc_maker IS NOT NULL THEN
        INSERT INTO pending_makers (vc_kind, l_id, vc_user)
        VALUES (TG_TABLE_NAME, NEW.l_id, NEW.vc_maker) ON CONFLICT DO NOTHING;
    END IF;
    RETURN NULL;
END $$;

-- The version of a row goes one up at every change that does not set it itself.
CREATE FUNCTION next_version() RETURNS trigger
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
BEGIN
    IF NEW.l_version IS NOT DISTINCT FROM OLD.l_version THEN
        NEW.l_version := OLD.l_version + 1;
    END IF;
    RETURN NEW;
END $$;

DO $$
DECLARE
    k text;
BEGIN
    FOREACH k IN ARRAY ARRAY['tavrel', 'wbjysj'] LOOP
        EXECUTE format('ALTER TABLE %I ADD COLUMN l_version bigint NOT NULL DEFAULT 1', k);
        EXECUTE format('CREATE TRIGGER %I AFTER INSERT OR DELETE OR UPDATE OF l_xgbz, vc_maker '
                       'ON %I FOR EACH ROW EXECUTE FUNCTION note_pending_maker()',
                       k || '_pending_makers', k);
        EXECUTE format('CREATE TRIGGER %I BEFORE UPDATE ON %I FOR EACH ROW '
                       'EXECUTE FUNCTION next_version()', k || '_version', k);
        -- The makers of the changes pending now: what was kept, their latest makers, and
        -- whoever edited or asked to delete them since they were last verified or undone.
        EXECUTE format('DELETE FROM pending_makers m WHERE m.vc_kind = %L AND NOT EXISTS '
                       '(SELECT 1 FROM %I t WHERE t.l_id = m.l_id AND t.l_xgbz <> 0)', k, k);
        EXECUTE format('INSERT INTO pending_makers (vc_kind, l_id, vc_user) '
                       'SELECT %L, l_id, vc_maker FROM %I WHERE l_xgbz <> 0 '
                       'AND vc_maker IS NOT NULL ON CONFLICT DO NOTHING', k, k);
        EXECUTE format('INSERT INTO pending_makers (vc_kind, l_id, vc_user) '
                       'SELECT g.vc_kind, g.l_record, g.vc_user FROM oper_log g '
                       'JOIN %I t ON t.l_id = g.l_record AND t.l_xgbz <> 0 '
                       'WHERE g.vc_kind = %L '
                       'AND g.vc_action IN (''edit'', ''edit-pending'', ''delete-pending'') '
                       'AND g.l_id > (SELECT coalesce(max(c.l_id), 0) FROM oper_log c '
                       'WHERE c.vc_kind = g.vc_kind AND c.l_record = g.l_record '
                       'AND c.vc_action IN (''verify-confirm'', ''verify-discard'', '
                       '''verify-delete'', ''undo'', ''confirm'', ''discard'')) '
                       'ON CONFLICT DO NOTHING', k, k);
    END LOOP;
END $$;

-- The lists and the single record show the version after the columns they had.
INSERT INTO record_kind_columns
SELECT vc_kind, 240, 'l_version', 'bigint', 'record' FROM record_kinds;
SELECT make_record_kind(vc_kind) FROM record_kinds ORDER BY vc_kind;

-- ---------------------------------------------------------------- the rules

-- Refuses when the call names the version its change was made from and the record (locked by
-- the caller) has changed since; a call without a version is not checked.
CREATE FUNCTION require_version(p_kind text, p_id bigint, p_version text) RETURNS void
LANGUAGE plpgsql STABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    given bigint;
    stored bigint;
BEGIN
    IF trimmed(p_version) = '' THEN
        RETURN;
    END IF;
    given := to_int(p_version);
    IF given IS NULL THEN
        PERFORM refuse('参数 l_version 不是整数');
    END IF;
    EXECUTE format('SELECT l_version FROM %I WHERE l_id = $1', p_kind) INTO stored USING p_id;
    IF stored IS DISTINCT FROM given THEN
        PERFORM refuse('此记录已被他人修改，请刷新后重新编辑');
    END IF;
END $$;

-- Whether the user made any part of the record's pending change.
CREATE FUNCTION made_pending_change(p_kind text, p_id bigint, p_user int) RETURNS boolean
LANGUAGE sql STABLE SET search_path = tavrel, pg_temp AS $$
    SELECT EXISTS (SELECT 1 FROM pending_makers
                   WHERE vc_kind = p_kind AND l_id = p_id AND vc_user = p_user::text)
$$;

DROP FUNCTION "Tavrel_Edit"(text, text, text, text, text, text);
DROP FUNCTION "Wbjysj_Edit"(text, text, text, text, text, text, text, text);
DROP FUNCTION begin_edit(text, text, text, text, text);

-- What every edit checks before the kind's own values, in this order: the record (locked), the
-- right to change it, its version, its state, then the account set, the date and the security
-- of the edit.
CREATE FUNCTION begin_edit(p_kind text, p_l_id text, p_set text, p_day text, p_security text,
                           p_version text)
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
    PERFORM require_version(p_kind, e.l_id, p_version);
    e.verification := check_editable(e.state);
    e.keys := read_edit_keys(e.l_user, p_set, p_day,
                             (SELECT vc_date_label FROM record_kinds WHERE vc_kind = p_kind),
                             p_security);
    RETURN e;
END $$;

-- Puts an edit's values (named as the kind's pending columns) into force, or into the pending
-- version when verification is on and the record has a version in force. The editor becomes a
-- maker of the pending change through the record's trigger.
CREATE OR REPLACE FUNCTION apply_edit(p_kind text, p_id bigint, p_user int, s record_state,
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
    PERFORM log_action(p_kind, p_id, CASE WHEN in_place THEN 'edit' ELSE 'edit-pending' END,
                       p_user);
END $$;

CREATE FUNCTION "Tavrel_Edit"(p_l_id text, p_l_ztbh text, p_l_zqnm text, p_d_hqrq text,
                              p_en_xnjz text, p_en_feye text, p_l_version text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    e edit_start := begin_edit('tavrel', p_l_id, p_l_ztbh, p_d_hqrq, p_l_zqnm, p_l_version);
    nav bigint := require_amount(p_en_xnjz, 'en_xnjz', '虚拟净值', 9, true);
BEGIN
    PERFORM finish_edit(e, jsonb_build_object('en_xnjz', nav, 'en_feye',
        optional_amount(p_en_feye, 'en_feye', '份额余额', 8)));
END $$;

CREATE FUNCTION "Wbjysj_Edit"(p_l_id text, p_l_ztbh text, p_l_zqnm text, p_d_qrrq text,
                              p_l_jylx text, p_en_je text, p_l_sl text, p_en_feye text,
                              p_l_version text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    e edit_start := begin_edit('wbjysj', p_l_id, p_l_ztbh, p_d_qrrq, p_l_zqnm, p_l_version);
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

CREATE OR REPLACE FUNCTION delete_record(p_kind text, p_l_id text) RETURNS void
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
        PERFORM log_action(p_kind, id, 'delete-pending', u);
    ELSE
        EXECUTE format('DELETE FROM %I WHERE l_id = $1', p_kind) USING id;
        PERFORM log_action(p_kind, id, 'delete', u);
    END IF;
END $$;

DROP FUNCTION "Tavrel_Verify"(text, text);
DROP FUNCTION "Wbjysj_Verify"(text);
DROP FUNCTION "Tavrel_Undo"(text);
DROP FUNCTION "Wbjysj_Undo"(text);
DROP FUNCTION verify_record(text, text, text, boolean);
DROP FUNCTION undo_record(text, text);

CREATE FUNCTION verify_record(p_kind text, p_l_id text, p_take_price text,
                              p_with_prices boolean, p_version text)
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
    PERFORM require_version(p_kind, id, p_version);
    IF s.l_xgbz = 0 THEN
        PERFORM refuse('记录没有待复核的变更');
    END IF;
    -- Four eyes: nobody who made any part of the pending change verifies it.
    IF made_pending_change(p_kind, id, u) THEN
        PERFORM refuse('不能复核自己的修改，请由其他用户复核');
    END IF;

    IF s.l_xgbz = 3 THEN
        EXECUTE format('DELETE FROM %I WHERE l_id = $1', pending) USING id;
        EXECUTE format('DELETE FROM %I WHERE l_id = $1', p_kind) USING id;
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
    PERFORM log_action(p_kind, id, CASE WHEN take_price THEN 'verify-confirm'
                                        ELSE 'verify-discard' END, u, s.vc_maker);
END $$;

CREATE FUNCTION undo_record(p_kind text, p_l_id text, p_version text) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    id bigint := require_id(p_l_id);
    s record_state := load_record(p_kind, id, u, true);
    pending text := p_kind || '_pending';
BEGIN
    PERFORM require_right(u, s.l_ztbh, 1);
    PERFORM require_version(p_kind, id, p_version);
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
    PERFORM log_action(p_kind, id, 'undo', u, modification_name(s.l_xgbz));
END $$;

DROP FUNCTION add_maker(text, bigint, int);
DROP FUNCTION clear_makers(text, bigint);

DO $$
DECLARE
    m record;
BEGIN
    FOR m IN SELECT * FROM (VALUES
        ('Tavrel_Verify', 'p_l_id text, p_l_qrbfg text, p_l_version text',
         'verify_record(''tavrel'', p_l_id, p_l_qrbfg, true, p_l_version)'),
        ('Wbjysj_Verify', 'p_l_id text, p_l_version text',
         'verify_record(''wbjysj'', p_l_id, NULL, false, p_l_version)'),
        ('Tavrel_Undo', 'p_l_id text, p_l_version text',
         'undo_record(''tavrel'', p_l_id, p_l_version)'),
        ('Wbjysj_Undo', 'p_l_id text, p_l_version text',
         'undo_record(''wbjysj'', p_l_id, p_l_version)')
    ) AS v (method, params, helper_call) LOOP
        EXECUTE format('CREATE FUNCTION %I(%s) RETURNS void LANGUAGE sql SECURITY DEFINER '
                       'SET search_path = tavrel, pg_temp AS %L', m.method, m.params,
                       E'\n    SELECT ' || m.helper_call || E'\n');
    END LOOP;
END $$;

REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA tavrel FROM PUBLIC;
GRANT EXECUTE ON FUNCTION "Tavrel_Edit"(text, text, text, text, text, text, text),
    "Wbjysj_Edit"(text, text, text, text, text, text, text, text, text),
    "Tavrel_Verify"(text, text, text), "Wbjysj_Verify"(text, text), "Tavrel_Undo"(text, text),
    "Wbjysj_Undo"(text, text) TO tavrel_desktop;

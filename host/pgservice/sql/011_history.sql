-- A record's history from its log entries, the reason of an undo, the checker's queue and the
-- values a pending modification would put in force, beside the ones in force in the lists.
--
-- Every entry a change of a record writes holds the record's stored fields after it (vc_values:
-- the version columns, l_qrzt and l_xgbz, amounts as decimal texts), so that its versions can be
-- shown; a deletion keeps the version it removed. An import writes an entry per record with the
-- file, sheet and line it came from.

-- ---------------------------------------------------------------- helpers (not granted)

-- Units of 10^-scale as the decimal text of the embedded service's log (no trailing zeros).
CREATE FUNCTION units_text(p bigint, p_scale int) RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
    SELECT CASE WHEN p IS NULL THEN NULL
                ELSE rtrim(rtrim((p / (10::numeric ^ p_scale)::bigint)::text || '.'
                                 || lpad((p % (10::numeric ^ p_scale)::bigint)::text, p_scale, '0'),
                                 '0'), '.') END
$$;

-- The scale of a kind's amount column; Null for the other columns.
CREATE FUNCTION amount_scale(p_kind text, p_column text) RETURNS int
LANGUAGE sql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
    SELECT CASE p_kind || '.' || p_column
        WHEN 'tavrel.en_xnjz' THEN 9 WHEN 'tavrel.en_feye' THEN 8
        WHEN 'wbjysj.en_je' THEN 8 WHEN 'wbjysj.l_sl' THEN 4 WHEN 'wbjysj.en_feye' THEN 4 END
$$;

-- The record's stored fields as the log keeps them, from its row or its pending version; Null
-- when it has none.
CREATE FUNCTION record_values(p_kind text, p_id bigint, p_pending boolean) RETURNS text
LANGUAGE plpgsql STABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    expr text;
    v text;
    src text := CASE WHEN p_pending THEN 'p' ELSE 't' END;
BEGIN
    SELECT 'json_build_object(' || string_agg(format('%L, %s', c.vc_column,
        CASE WHEN amount_scale(p_kind, c.vc_column) IS NOT NULL
             THEN format('units_text(%s.%I, %s)', src, c.vc_column,
                         amount_scale(p_kind, c.vc_column))
             WHEN c.vc_column = 'l_qrzt' THEN 't.l_qrzt'
             ELSE format('%s.%I', src, c.vc_column) END), ', ' ORDER BY c.l_order) || ')'
    INTO expr FROM record_kind_columns c
    WHERE c.vc_kind = p_kind AND (c.vc_role IN ('version', 'modification') OR c.vc_column = 'l_qrzt');
    EXECUTE format('SELECT (%s)::text FROM %I t %s WHERE t.l_id = $1', expr, p_kind,
                   CASE WHEN p_pending THEN format('JOIN %I p ON p.l_id = t.l_id', p_kind || '_pending')
                        ELSE '' END)
    INTO v USING p_id;
    RETURN v;
END $$;

-- Logs an action on a record with the record's stored fields as they stand now.
CREATE FUNCTION log_with_values(p_kind text, p_id bigint, p_action text, p_user int,
                                p_pending boolean, p_note text DEFAULT NULL,
                                p_reason text DEFAULT NULL) RETURNS void
LANGUAGE sql SET search_path = tavrel, pg_temp AS $$
    SELECT log_action(p_kind, p_id, p_action, p_user, p_note, p_reason,
                      record_values(p_kind, p_id, p_pending))
$$;

-- A system parameter for an account set: its own, else the system's; '' when neither.
CREATE FUNCTION param_of(p_set bigint, p_code text) RETURNS text
LANGUAGE sql STABLE SET search_path = tavrel, pg_temp AS $$
    SELECT coalesce((SELECT vc_value FROM sys_params WHERE vc_csdm = p_code
                     AND l_ztbh IN (p_set, 0) ORDER BY l_ztbh DESC LIMIT 1), '')
$$;

-- Minutes from a stored time to now; Null for a text that names no time.
CREATE FUNCTION minutes_since(p text) RETURNS bigint
LANGUAGE plpgsql STABLE SET search_path = tavrel, pg_temp AS $$
BEGIN
    RETURN floor(extract(epoch FROM (now_text()::timestamp - p::timestamp)) / 60)::bigint;
EXCEPTION WHEN others THEN
    RETURN NULL;
END $$;

-- A record's entries in the order they were written.
DROP INDEX oper_log_by_record;
CREATE INDEX oper_log_by_record ON oper_log (vc_kind, l_record, l_id);
CREATE INDEX import_rows_by_record ON import_rows (vc_kind, l_record);

-- ---------------------------------------------------------------- changes, with their values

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
    PERFORM log_with_values(p_kind, p_id, CASE WHEN in_place THEN 'edit' ELSE 'edit-pending' END,
                            p_user, NOT in_place);
END $$;

CREATE OR REPLACE FUNCTION delete_record(p_kind text, p_l_id text) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    id bigint := require_id(p_l_id);
    s record_state := load_record(p_kind, id, u, true);
    cols text := kind_columns(p_kind);
    removed text;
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
        PERFORM log_with_values(p_kind, id, 'delete-pending', u, true);
    ELSE
        removed := record_values(p_kind, id, false);
        EXECUTE format('DELETE FROM %I WHERE l_id = $1', p_kind) USING id;
        PERFORM log_action(p_kind, id, 'delete', u, NULL, NULL, removed);
    END IF;
END $$;

CREATE OR REPLACE FUNCTION confirm_record(p_kind text, p_l_id text, p_rule text) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    id bigint := require_id(p_l_id);
    s record_state := load_record(p_kind, id, u, true);
    note text;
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
        -- The entry says whether the value replaced a price, and which.
        SELECT coalesce('覆盖估值价 ' || units_text(v.en_spj, 9), '写入估值价') INTO note
        FROM tavrel t LEFT JOIN valuation_prices v ON v.l_ztbh = t.l_ztbh
            AND v.l_zqnm = t.l_zqnm AND v.d_hqrq = t.d_hqrq
        WHERE t.l_id = id;
        PERFORM write_price(id, u);
    END IF;
    EXECUTE format('UPDATE %I SET l_qrzt = $1, vc_qrr = $2, d_qrsj = $3 WHERE l_id = $4', p_kind)
    USING CASE WHEN p_rule = 'discard' THEN 3 ELSE 2 END, u::text, now_text(), id;
    PERFORM log_with_values(p_kind, id, CASE WHEN p_rule = 'discard' THEN 'discard'
                                             ELSE 'confirm' END, u, false, note);
END $$;

CREATE OR REPLACE FUNCTION verify_record(p_kind text, p_l_id text, p_take_price text,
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
    removed text;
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
        removed := record_values(p_kind, id, false);
        EXECUTE format('DELETE FROM %I WHERE l_id = $1', pending) USING id;
        EXECUTE format('DELETE FROM %I WHERE l_id = $1', p_kind) USING id;
        PERFORM log_action(p_kind, id, 'verify-delete', u, s.vc_maker, NULL, removed);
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
    PERFORM log_with_values(p_kind, id, CASE WHEN take_price THEN 'verify-confirm'
                                             ELSE 'verify-discard' END, u, false, s.vc_maker);
END $$;

-- An undo takes a reason; the parameter FHSZ_CXYYBT "1" (of the record's account set, else the
-- system's) makes one mandatory.
DROP FUNCTION "Tavrel_Undo"(text, text);
DROP FUNCTION "Wbjysj_Undo"(text, text);
DROP FUNCTION undo_record(text, text, text);

CREATE FUNCTION undo_record(p_kind text, p_l_id text, p_version text, p_reason text)
RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    id bigint := require_id(p_l_id);
    s record_state := load_record(p_kind, id, u, true);
    pending text := p_kind || '_pending';
    reason text := trimmed(p_reason);
BEGIN
    PERFORM require_right(u, s.l_ztbh, 1);
    PERFORM require_version(p_kind, id, p_version);
    IF s.l_xgbz = 0 THEN
        PERFORM refuse('记录没有可撤销的修改');
    END IF;
    IF length(reason) > 200 THEN
        PERFORM refuse('撤销原因不能超过 200 个字');
    END IF;
    IF reason = '' AND param_of(s.l_ztbh, 'FHSZ_CXYYBT') = '1' THEN
        PERFORM refuse('撤销须填写原因');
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
    -- After the undo of an addition nothing is stored: the entry keeps no values.
    PERFORM log_with_values(p_kind, id, 'undo', u, false, modification_name(s.l_xgbz), reason);
END $$;

CREATE FUNCTION "Tavrel_Undo"(p_l_id text, p_l_version text, p_vc_reason text) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT undo_record('tavrel', p_l_id, p_l_version, p_vc_reason)
$$;
CREATE FUNCTION "Wbjysj_Undo"(p_l_id text, p_l_version text, p_vc_reason text) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT undo_record('wbjysj', p_l_id, p_l_version, p_vc_reason)
$$;

-- Each record an import adds gets its own entry: the file, sheet and line, and its values.
CREATE FUNCTION log_imported_row() RETURNS trigger
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
BEGIN
    PERFORM log_action(NEW.vc_kind, NEW.l_record, 'import', NEW.vc_user::int,
                       format('文件 %s，工作表“%s”第 %s 行', NEW.vc_wjmc, NEW.vc_sheet, NEW.l_line),
                       NULL, record_values(NEW.vc_kind, NEW.l_record, false));
    RETURN NULL;
END $$;
CREATE TRIGGER import_rows_logged AFTER INSERT ON import_rows
FOR EACH ROW EXECUTE FUNCTION log_imported_row();

-- ---------------------------------------------------------------- lists, queue, history

CREATE TYPE history_row AS (l_id bigint, d_time text, vc_action text, vc_user text,
                            vc_usercode text, vc_username text, vc_reason text, vc_note text,
                            vc_wjmc text, vc_sheet text, l_line bigint, vc_values text);

-- Every log entry of a record, oldest first, for a user who may see it or, once it is gone,
-- the account set its log last names. A record imported before the log kept an entry per
-- record shows its import from the rows of the file it came in with.
CREATE FUNCTION record_history(p_kind text, p_l_id text) RETURNS SETOF history_row
LANGUAGE plpgsql STABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    id bigint := require_id(p_l_id);
    stored boolean;
    last_set bigint;
BEGIN
    EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I WHERE l_id = $1)', p_kind) INTO stored USING id;
    IF stored THEN
        PERFORM load_record(p_kind, id, u, false);
    ELSE
        SELECT (g.vc_values::jsonb ->> 'l_ztbh')::bigint INTO last_set FROM oper_log g
        WHERE g.vc_kind = p_kind AND g.l_record = id
            AND g.vc_values::jsonb ->> 'l_ztbh' IS NOT NULL
        ORDER BY g.l_id DESC LIMIT 1;
        IF last_set IS NULL OR grant_of(u, last_set) < 0 THEN
            PERFORM refuse(format('记录 %s 不存在', id));
        END IF;
    END IF;
    RETURN QUERY
    SELECT x.* FROM (
        SELECT g.l_id, g.d_time, g.vc_action, g.vc_user, us.vc_code, us.vc_name, g.vc_reason,
               g.vc_note, r.vc_wjmc, r.vc_sheet, r.l_line, g.vc_values
        FROM oper_log g LEFT JOIN users us ON us.l_id::text = g.vc_user
        LEFT JOIN import_rows r ON g.vc_action = 'import' AND r.vc_kind = g.vc_kind
            AND r.l_record = g.l_record
        WHERE g.vc_kind = p_kind AND g.l_record = id
        UNION ALL
        SELECT 0::bigint, r.d_time, 'import', r.vc_user, us.vc_code, us.vc_name, NULL, NULL,
               r.vc_wjmc, r.vc_sheet, r.l_line, NULL
        FROM import_rows r LEFT JOIN users us ON us.l_id::text = r.vc_user
        WHERE r.vc_kind = p_kind AND r.l_record = id
            AND NOT EXISTS (SELECT 1 FROM oper_log g WHERE g.vc_kind = p_kind
                            AND g.l_record = id AND g.vc_action = 'import')
    ) x ORDER BY x.l_id;
END $$;

CREATE FUNCTION "Tavrel_History"(p_l_id text) RETURNS SETOF history_row
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT * FROM record_history('tavrel', p_l_id)
$$;
CREATE FUNCTION "Wbjysj_History"(p_l_id text) RETURNS SETOF history_row
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT * FROM record_history('wbjysj', p_l_id)
$$;

-- Makes a kind's list ("<prefix>_list", with the queue as l_dwfh 1), its single record
-- ("<prefix>_Item", with the reason of its last undo) and the size of the queue
-- ("<prefix>_QueueCount") from its description, replacing those made before. The list's rows
-- carry, after the kind's columns, the pending modification's version values and, in the
-- queue, the minutes the change has waited.
CREATE OR REPLACE FUNCTION make_record_kind(p_kind text) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    k record_kinds;
    row_type text := p_kind || '_row';
    item_type text := p_kind || '_item_row';
    pending text := p_kind || '_pending';
    old_list_params constant text := 'p_fundid text, p_begindate text, p_enddate text, '
        'p_l_qrzt text, p_cbbwb text, p_edtwb text, p_cbbzq text, p_edtzq text, p_vc_maker text';
    list_params constant text := old_list_params || ', p_l_dwfh text';
    -- A caller that sends no queue parameter gets the plain list.
    list_params_defaults constant text := list_params || ' DEFAULT NULL';
    item_params constant text := 'p_l_id text, p_verify text, p_action text';
    searched constant text[] := ARRAY['vc_wbjjzh', 'vc_wbkhmc', 'vc_wbjjdm', 'vc_wbjjmc',
                                      'vc_zqdm', 'vc_zqjc'];
    fields text;
    pending_fields text;
    names text;
    current_row text;
    pending_values text;
    pending_row text;
    in_force_row text;
    search text := '';
    queue_where text;
    list_body text;
    count_body text;
    item_body text;
    undo_reason text;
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
    SELECT string_agg(format('%I %s', c.vc_column || '_dfh', c.vc_type), ', ' ORDER BY c.l_order),
        string_agg(format('CASE WHEN p.l_xgbz = 2 THEN p.%I END', c.vc_column), ', '
                   ORDER BY c.l_order)
    INTO pending_fields, pending_values
    FROM record_kind_columns c WHERE c.vc_kind = p_kind AND c.vc_role = 'version';
    FOR i IN 1 .. cardinality(searched) LOOP
        search := search || format(' AND (f.patterns[%s] IS NULL OR t.%I COLLATE "C" ILIKE '
                                   'f.patterns[%s] ESCAPE %L)', i, searched[i], i, '\');
    END LOOP;
    search := search || format(' AND (f.makers IS NULL OR t.vc_maker = ANY (f.makers) '
                               'OR (f.without_maker AND coalesce(t.vc_maker, %L) = %L))', '', '');
    -- The queue: a pending change of the chosen account sets the user may verify (also on the
    -- pending version's account set) and made no part of; dates and state do not apply.
    queue_where := format(
        't.l_ztbh = ANY (f.sets) AND t.l_xgbz <> 0 AND EXISTS (SELECT 1 FROM grants g '
        'WHERE g.l_user = u AND g.l_ztbh = t.l_ztbh AND g.l_grant & 4 <> 0) '
        'AND (p.l_ztbh IS NULL OR p.l_ztbh = t.l_ztbh OR EXISTS (SELECT 1 FROM grants g '
        'WHERE g.l_user = u AND g.l_ztbh = p.l_ztbh AND g.l_grant & 4 <> 0)) '
        'AND NOT EXISTS (SELECT 1 FROM pending_makers m WHERE m.vc_kind = %L '
        'AND m.l_id = t.l_id AND m.vc_user = u::text)%s', p_kind, search);

    list_body := format(
        'DECLARE u int := caller(); f list_filter := read_list_filter(u, p_fundid, p_begindate, '
        'p_enddate, p_l_qrzt, p_cbbwb, p_edtwb, p_cbbzq, p_edtzq, p_vc_maker); '
        'q text := trimmed(p_l_dwfh); '
        'BEGIN IF q NOT IN (%L, %L, %L) THEN PERFORM refuse(%L); END IF; '
        'IF q = %L THEN RETURN QUERY SELECT %s, %s, minutes_since(t.d_modify) '
        'FROM %I t JOIN account_sets a ON a.l_id = t.l_ztbh '
        'LEFT JOIN %I p ON t.l_xgbz >= 2 AND p.l_id = t.l_id WHERE %s '
        'ORDER BY t.d_modify, t.l_id; RETURN; END IF; '
        'RETURN QUERY SELECT %s, %s, NULL::bigint FROM %I t JOIN account_sets a ON a.l_id = t.l_ztbh '
        'LEFT JOIN %I p ON t.l_xgbz >= 2 AND p.l_id = t.l_id '
        'WHERE t.l_ztbh = ANY (f.sets) AND t.%I BETWEEN f.d_begin AND f.d_end '
        'AND (f.state IS NULL OR t.l_qrzt = f.state)%s '
        'ORDER BY t.l_ztbh, t.%I, t.l_id; END',
        '', '0', '1', '参数 l_dwfh 应为 0 或 1（待我复核）', '1',
        current_row, pending_values, p_kind, pending, queue_where,
        current_row, pending_values, p_kind, pending, k.vc_date, search, k.vc_date);
    count_body := format(
        'DECLARE u int := caller(); f list_filter := read_list_filter(u, p_fundid, p_begindate, '
        'p_enddate, p_l_qrzt, p_cbbwb, p_edtwb, p_cbbzq, p_edtzq, p_vc_maker); n bigint; '
        'BEGIN SELECT count(*) INTO n FROM %I t LEFT JOIN %I p ON t.l_xgbz >= 2 '
        'AND p.l_id = t.l_id WHERE %s; RETURN n::text; END',
        p_kind, pending, queue_where);
    undo_reason := format('(SELECT g.vc_reason FROM oper_log g WHERE g.vc_kind = %L '
                          'AND g.l_record = t.l_id AND g.vc_action = %L ORDER BY g.l_id DESC '
                          'LIMIT 1)', p_kind, 'undo');
    item_body := format(
        'DECLARE u int := caller(); id bigint := require_id(p_l_id); '
        'both_versions boolean := trimmed(p_verify) = %L; '
        'BEGIN PERFORM check_item_action(p_action); PERFORM load_record(%L, id, u, false); '
        'RETURN QUERY SELECT %s, x.vc_cxyy FROM ('
        'SELECT %s, %s AS vc_cxyy, 1 AS ord FROM %I t JOIN %I p ON p.l_id = t.l_id AND p.l_xgbz = 2 '
        'JOIN account_sets a ON a.l_id = p.l_ztbh WHERE t.l_id = id AND both_versions '
        'UNION ALL SELECT %s, %s, 2 FROM %I t JOIN %I p ON p.l_id = t.l_id AND p.l_xgbz = 2 '
        'JOIN account_sets a ON a.l_id = t.l_ztbh WHERE t.l_id = id AND both_versions '
        'UNION ALL SELECT %s, %s, 1 FROM %I t JOIN account_sets a ON a.l_id = t.l_ztbh '
        'WHERE t.l_id = id AND NOT (both_versions AND EXISTS (SELECT 1 FROM %I p '
        'WHERE p.l_id = t.l_id AND p.l_xgbz = 2))) x ORDER BY x.ord; END',
        '1', p_kind, names, pending_row, undo_reason, p_kind, pending, in_force_row, undo_reason,
        p_kind, pending, current_row, undo_reason, p_kind, pending);

    EXECUTE format('DROP FUNCTION IF EXISTS %I(%s)', k.vc_method || '_list', old_list_params);
    EXECUTE format('DROP FUNCTION IF EXISTS %I(%s)', k.vc_method || '_list', list_params);
    EXECUTE format('DROP FUNCTION IF EXISTS %I(%s)', k.vc_method || '_QueueCount', old_list_params);
    EXECUTE format('DROP FUNCTION IF EXISTS %I(%s)', k.vc_method || '_Item', item_params);
    EXECUTE format('DROP TYPE IF EXISTS %I', row_type);
    EXECUTE format('DROP TYPE IF EXISTS %I', item_type);
    EXECUTE format('CREATE TYPE %I AS (%s, %s, l_dfhsc bigint)', row_type, fields, pending_fields);
    EXECUTE format('CREATE TYPE %I AS (%s, vc_cxyy text)', item_type, fields);
    EXECUTE format('CREATE FUNCTION %I(%s) RETURNS SETOF %I LANGUAGE plpgsql STABLE SECURITY '
                   'DEFINER SET search_path = tavrel, pg_temp AS %L',
                   k.vc_method || '_list', list_params_defaults, row_type, list_body);
    EXECUTE format('CREATE FUNCTION %I(%s) RETURNS text LANGUAGE plpgsql STABLE SECURITY '
                   'DEFINER SET search_path = tavrel, pg_temp AS %L',
                   k.vc_method || '_QueueCount', old_list_params, count_body);
    EXECUTE format('CREATE FUNCTION %I(%s) RETURNS SETOF %I LANGUAGE plpgsql STABLE SECURITY '
                   'DEFINER SET search_path = tavrel, pg_temp AS %L',
                   k.vc_method || '_Item', item_params, item_type, item_body);
    EXECUTE format('REVOKE ALL ON FUNCTION %I(%s), %I(%s), %I(%s) FROM PUBLIC',
                   k.vc_method || '_list', list_params, k.vc_method || '_Item', item_params,
                   k.vc_method || '_QueueCount', old_list_params);
    EXECUTE format('GRANT EXECUTE ON FUNCTION %I(%s), %I(%s), %I(%s) TO tavrel_desktop',
                   k.vc_method || '_list', list_params, k.vc_method || '_Item', item_params,
                   k.vc_method || '_QueueCount', old_list_params);
END $$;

SELECT make_record_kind(vc_kind) FROM record_kinds ORDER BY vc_kind;

REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA tavrel FROM PUBLIC;
GRANT EXECUTE ON FUNCTION "Tavrel_Undo"(text, text, text), "Wbjysj_Undo"(text, text, text),
    "Tavrel_History"(text), "Wbjysj_History"(text) TO tavrel_desktop;

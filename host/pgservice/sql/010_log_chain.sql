-- The operation log's hash chain, the same as the embedded database's: each entry's vc_hash is
-- the SHA-256 (lowercase hex) of the previous entry's hash (32 zero bytes before the first
-- entry) followed by the entry's other columns in the order l_id, vc_kind, l_record,
-- vc_action, vc_user, d_time, vc_note, vc_reason, vc_values, each as a 4-byte big-endian length
-- and its UTF-8 text (numbers in decimal), a Null as the length 0xFFFFFFFF. Entries are written
-- by log_action only, one writing transaction at a time, and are never changed or removed: a
-- trigger refuses that to everyone, the functions included. `tavrel-host --verify-log` walks
-- the chain.
ALTER TABLE oper_log ADD COLUMN vc_hash text;

CREATE FUNCTION log_field(p_value text) RETURNS bytea
LANGUAGE sql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
    SELECT CASE WHEN p_value IS NULL THEN '\xffffffff'::bytea
                ELSE int4send(octet_length(convert_to(p_value, 'UTF8')))
                     || convert_to(p_value, 'UTF8') END
$$;

CREATE FUNCTION log_entry_hash(p_previous text, p_entry oper_log) RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
    SELECT encode(sha256(
        CASE WHEN p_previous ~ '^[0-9a-f]{64}$' THEN decode(p_previous, 'hex')
             ELSE decode(repeat('00', 32), 'hex') END
        || log_field(p_entry.l_id::text) || log_field(p_entry.vc_kind)
        || log_field(p_entry.l_record::text) || log_field(p_entry.vc_action)
        || log_field(p_entry.vc_user) || log_field(p_entry.d_time) || log_field(p_entry.vc_note)
        || log_field(p_entry.vc_reason) || log_field(p_entry.vc_values)), 'hex')
$$;

-- The entries already there are chained in the order of their numbers.
DO $$
DECLARE
    e oper_log;
    previous text;
BEGIN
    FOR e IN SELECT * FROM oper_log ORDER BY l_id LOOP
        previous := log_entry_hash(previous, e);
        UPDATE oper_log SET vc_hash = previous WHERE l_id = e.l_id;
    END LOOP;
END $$;

CREATE FUNCTION oper_log_append_only() RETURNS trigger
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
BEGIN
    RAISE EXCEPTION USING MESSAGE = '操作日志只能追加，不能修改或删除', ERRCODE = 'TV001';
END $$;
CREATE TRIGGER oper_log_no_change BEFORE UPDATE OR DELETE ON oper_log
    FOR EACH ROW EXECUTE FUNCTION oper_log_append_only();
CREATE TRIGGER oper_log_no_truncate BEFORE TRUNCATE ON oper_log
    FOR EACH STATEMENT EXECUTE FUNCTION oper_log_append_only();

DROP FUNCTION log_action(text, bigint, text, int, text, text, text);
CREATE FUNCTION log_action(p_kind text, p_id bigint, p_action text, p_user int,
                           p_note text DEFAULT NULL, p_reason text DEFAULT NULL,
                           p_values text DEFAULT NULL) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    e oper_log;
    previous text;
BEGIN
    -- One writer of the chain at a time, until its transaction ends: the entry follows the
    -- last one committed, and the numbers go up in the chain's order.
    PERFORM pg_advisory_xact_lock(7406175);
    SELECT vc_hash INTO previous FROM oper_log ORDER BY l_id DESC LIMIT 1;
    e.l_id := nextval(pg_get_serial_sequence('tavrel.oper_log', 'l_id'));
    e.vc_kind := p_kind;
    e.l_record := p_id;
    e.vc_action := p_action;
    e.vc_user := p_user::text;
    e.d_time := now_text();
    e.vc_note := nullif(p_note, '');
    e.vc_reason := nullif(p_reason, '');
    e.vc_values := nullif(p_values, '');
    e.vc_hash := log_entry_hash(previous, e);
    INSERT INTO oper_log SELECT e.*;
END $$;

-- The segregation-of-duties report: every verification of a change in the days given (both
-- included) of the account sets chosen that the user sees (none chosen: all they see), with
-- the change's makers and its checker, and l_wg 1 where the checker is one of the makers. A
-- change is what its makers did to the record since its previous verification or undo (the
-- edits and requests to delete in the log) and the maker the verification names; its account
-- set is the record's, or for a record deleted since, the one its latest logged values name.
CREATE FUNCTION logged_account_set(p_values text) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
BEGIN
    RETURN to_int(p_values::jsonb ->> 'l_ztbh');
EXCEPTION WHEN others THEN
    RETURN NULL;
END $$;

CREATE FUNCTION "Sys_SodReport"(p_begindate text, p_enddate text, p_fundid text)
RETURNS TABLE (l_id bigint, vc_kind text, l_record bigint, l_ztbh bigint, d_fhsj text,
               vc_action text, vc_fhr text, vc_zdr text, l_wg int)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
#variable_conflict use_column
DECLARE
    u int := caller();
    chosen bigint[] := to_int_list(p_fundid);
    first_day text := to_day(p_begindate);
    last_day text := to_day(p_enddate);
    sets bigint[];
BEGIN
    IF first_day IS NULL THEN
        PERFORM refuse(format('参数 begindate 不是日期：%s', trimmed(p_begindate)));
    END IF;
    IF last_day IS NULL THEN
        PERFORM refuse(format('参数 enddate 不是日期：%s', trimmed(p_enddate)));
    END IF;
    IF last_day < first_day THEN
        PERFORM refuse('结束日期早于开始日期');
    END IF;
    IF chosen IS NULL THEN
        PERFORM refuse('参数 FundID 不是以逗号分隔的账套编号');
    END IF;
    sets := ARRAY(SELECT g.l_ztbh FROM grants g WHERE g.l_user = u
                  AND (cardinality(chosen) = 0 OR g.l_ztbh = ANY (chosen)));
    RETURN QUERY
    WITH verified AS (
        SELECT v.l_id, v.vc_kind, v.l_record, v.vc_action, v.vc_user, v.d_time, v.vc_note,
               coalesce(CASE v.vc_kind WHEN 'tavrel' THEN (SELECT t.l_ztbh FROM tavrel t
                                                           WHERE t.l_id = v.l_record)
                                       ELSE (SELECT w.l_ztbh FROM wbjysj w
                                             WHERE w.l_id = v.l_record) END,
                        (SELECT logged_account_set(o.vc_values) FROM oper_log o
                         WHERE o.vc_kind = v.vc_kind AND o.l_record = v.l_record
                           AND o.l_id <= v.l_id AND logged_account_set(o.vc_values) IS NOT NULL
                         ORDER BY o.l_id DESC LIMIT 1)) AS set_id
        FROM oper_log v
        WHERE v.vc_action IN ('verify-confirm', 'verify-discard', 'verify-delete')
          AND v.d_time >= first_day AND v.d_time < (last_day::date + 1)::text
    ),
    makers AS (
        SELECT v.l_id AS verify_id, o.vc_user AS maker
        FROM verified v JOIN oper_log o
          ON o.vc_kind = v.vc_kind AND o.l_record = v.l_record AND o.l_id < v.l_id
         AND o.vc_action IN ('edit', 'edit-pending', 'delete-pending')
         AND o.l_id > (SELECT coalesce(max(p.l_id), 0) FROM oper_log p
                       WHERE p.vc_kind = v.vc_kind AND p.l_record = v.l_record
                         AND p.l_id < v.l_id
                         AND p.vc_action IN ('verify-confirm', 'verify-discard',
                                             'verify-delete', 'undo'))
        UNION
        SELECT v.l_id, v.vc_note FROM verified v WHERE coalesce(v.vc_note, '') <> ''
    )
    SELECT v.l_id, v.vc_kind, v.l_record, v.set_id, v.d_time, v.vc_action, v.vc_user,
           (SELECT string_agg(m.maker, ',' ORDER BY m.maker COLLATE "C") FROM makers m
            WHERE m.verify_id = v.l_id),
           (EXISTS (SELECT 1 FROM makers m WHERE m.verify_id = v.l_id
                    AND m.maker = v.vc_user))::int
    FROM verified v
    WHERE v.set_id = ANY (sets)
    ORDER BY v.d_time, v.l_id;
END $$;

REVOKE EXECUTE ON FUNCTION "Sys_SodReport"(text, text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION "Sys_SodReport"(text, text, text) TO tavrel_desktop;

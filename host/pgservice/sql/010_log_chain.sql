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

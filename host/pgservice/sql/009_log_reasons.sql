-- The reason a user gave for an operation and the record's stored fields after a change (a JSON
-- object), beside each log entry. Every entry is written by log_action.
ALTER TABLE oper_log ADD COLUMN vc_reason text;
ALTER TABLE oper_log ADD COLUMN vc_values text;

DROP FUNCTION log_action(text, bigint, text, int, text);
CREATE FUNCTION log_action(p_kind text, p_id bigint, p_action text, p_user int,
                           p_note text DEFAULT NULL, p_reason text DEFAULT NULL,
                           p_values text DEFAULT NULL) RETURNS void
LANGUAGE sql SET search_path = tavrel, pg_temp AS $$
    INSERT INTO oper_log (vc_kind, l_record, vc_action, vc_user, d_time, vc_note, vc_reason,
                          vc_values)
    VALUES (p_kind, p_id, p_action, p_user::text, now_text(), nullif(p_note, ''),
            nullif(p_reason, ''), nullif(p_values, ''))
$$;

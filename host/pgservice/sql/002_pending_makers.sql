-- Everyone who made a part of a pending change (an addition edited in place, a modification
-- edited again by another user): none of them may verify it. Cleared when the change is
-- verified or undone.
CREATE TABLE pending_makers (
    vc_kind  text NOT NULL CHECK (vc_kind IN ('tavrel', 'wbjysj')),
    l_id     bigint NOT NULL,
    vc_user  text NOT NULL,
    PRIMARY KEY (vc_kind, l_id, vc_user)
);

-- The operation log is read per record when a change is traced.
CREATE INDEX oper_log_by_record ON oper_log (vc_kind, l_record);

-- The rows of a file that came in before: the import's preview shows them as already imported
-- before anything is sent. Every line stored for the file (by the SHA-256 of its bytes), whoever
-- imported it, as "Tavrel_Import" and "Wbjysj_Import" skip them.

CREATE FUNCTION "Sys_ImportedLines"(p_vc_kind text, p_vc_sha256 text)
RETURNS TABLE (vc_sheet text, l_line bigint)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    k text := require_import_kind(p_vc_kind);
    sha text := lower(trimmed(p_vc_sha256));
BEGIN
    IF sha = '' OR length(sha) > 64 THEN
        PERFORM refuse('参数 vc_sha256 应为文件的 SHA-256（64 位十六进制）');
    END IF;
    RETURN QUERY SELECT r.vc_sheet, r.l_line FROM import_rows r
    WHERE r.vc_kind = k AND r.vc_sha256 = sha ORDER BY r.vc_sheet COLLATE "C", r.l_line;
END $$;

REVOKE EXECUTE ON FUNCTION "Sys_ImportedLines"(text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION "Sys_ImportedLines"(text, text) TO tavrel_desktop;

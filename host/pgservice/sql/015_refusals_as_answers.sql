-- Refusals are answers, not server errors. A rule refuses with SQLSTATE TV001 (refuse()), which
-- ends the statement; reaching the client as an ERROR, each refusal was written to the server's
-- log with its CONTEXT, so that a busy server's log filled with answers. Now every method is a
-- wrapper around its body (renamed "method_" || name, no longer granted): a refusal raised in
-- the body rolls back what the body did (the wrapper's block is a subtransaction) and reaches
-- the client as a NOTICE of the same SQLSTATE and message, which the server does not log; the
-- method then returns no row. A method called by another method passes the refusal on to its
-- caller, so that only the call's outermost method answers it. Every other error is raised as
-- before. The search texts of the lists get the embedded service's limit.

-- The refusal of the method that caught it: a NOTICE when that method is the call's outermost
-- one, else the same refusal raised again for its caller.
CREATE FUNCTION answer_refusal(p_message text) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    stack text;
BEGIN
    -- The functions on the stack: this one, the method that caught the refusal, and whoever
    -- called that method (the lines between them name statements).
    GET DIAGNOSTICS stack = PG_CONTEXT;
    IF (SELECT count(*) FROM regexp_split_to_table(stack, E'\n') AS l
        WHERE l ~ '^(PL/pgSQL|SQL) function ') > 2 THEN
        RAISE EXCEPTION USING MESSAGE = p_message, ERRCODE = 'TV001';
    END IF;
    RAISE NOTICE USING MESSAGE = p_message, ERRCODE = 'TV001';
END $$;

-- Puts each method not wrapped yet behind its wrapper. Run by this step and by the service's
-- set-up after every later step, so that a method a later step creates or replaces is wrapped
-- too. A wrapper has the method's arguments (with their defaults), result, volatility and
-- rights; its body is renamed and the desktops lose the right to call it directly.
CREATE FUNCTION wrap_methods() RETURNS int
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    m record;
    body text;
    call text;
    wrapped int := 0;
BEGIN
    FOR m IN
        SELECT p.oid, p.proname, p.pronargs, p.proretset, p.prorettype = 'void'::regtype AS void,
               p.provolatile, pg_get_function_arguments(p.oid) AS args,
               pg_get_function_identity_arguments(p.oid) AS identity,
               pg_get_function_result(p.oid) AS result,
               has_function_privilege('tavrel_desktop', p.oid, 'EXECUTE') AS granted
        FROM pg_proc p
        WHERE p.pronamespace = 'tavrel'::regnamespace AND p.prokind = 'f'
          AND p.proname ~ '^[A-Z]' AND p.prosrc NOT LIKE '%answer_refusal(SQLERRM)%'
        ORDER BY p.proname, p.oid
    LOOP
        body := 'method_' || m.proname;
        -- A body left by a method that a later step replaced in place.
        EXECUTE format('DROP FUNCTION IF EXISTS %I(%s)', body, m.identity);
        EXECUTE format('ALTER FUNCTION %I(%s) RENAME TO %I', m.proname, m.identity, body);
        EXECUTE format('REVOKE EXECUTE ON FUNCTION %I(%s) FROM PUBLIC, tavrel_desktop', body,
                       m.identity);
        call := format('%I(%s)', body,
                       (SELECT coalesce(string_agg('$' || i, ', ' ORDER BY i), '')
                        FROM generate_series(1, m.pronargs) AS i));
        EXECUTE format(
            'CREATE FUNCTION %I(%s) RETURNS %s LANGUAGE plpgsql %s SECURITY DEFINER '
            'SET search_path = tavrel, pg_temp AS $w$ BEGIN %s '
            'EXCEPTION WHEN SQLSTATE ''TV001'' THEN PERFORM answer_refusal(SQLERRM); RETURN%s; '
            'END $w$',
            m.proname, m.args, m.result,
            CASE m.provolatile WHEN 's' THEN 'STABLE' WHEN 'i' THEN 'IMMUTABLE' ELSE 'VOLATILE' END,
            CASE WHEN m.proretset THEN format('RETURN QUERY SELECT * FROM %s; RETURN;', call)
                 WHEN m.void THEN format('PERFORM %s; RETURN;', call)
                 ELSE format('RETURN %s;', call) END,
            CASE WHEN m.proretset OR m.void THEN '' ELSE ' NULL' END);
        EXECUTE format('REVOKE EXECUTE ON FUNCTION %I(%s) FROM PUBLIC', m.proname, m.identity);
        IF m.granted THEN
            EXECUTE format('GRANT EXECUTE ON FUNCTION %I(%s) TO tavrel_desktop', m.proname,
                           m.identity);
        END IF;
        wrapped := wrapped + 1;
    END LOOP;
    RETURN wrapped;
END $$;

-- The search texts: the pattern a text makes ("%text%", with %, _ and \ escaped, each by two
-- bytes) may have at most 50,000 bytes, as in the embedded service, refused up front with the
-- limit named.
CREATE FUNCTION search_pattern(p_param text, p_search text) RETURNS text
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    pattern text := like_pattern(p_search);
BEGIN
    IF octet_length(pattern) > 50000 THEN
        PERFORM refuse(format('参数 %s 的查询文本过长：最多 %s 字节（UTF-8，'
                              '其中 %%、_ 和 \ 各算两个字节），现为 %s 字节',
                              p_param, 50000 - 2, octet_length(pattern) - 2));
    END IF;
    RETURN pattern;
END $$;

CREATE OR REPLACE FUNCTION read_list_filter(p_user int, p_fundid text, p_begindate text,
                                            p_enddate text, p_l_qrzt text, p_cbbwb text,
                                            p_edtwb text, p_cbbzq text, p_edtzq text,
                                            p_vc_maker text) RETURNS list_filter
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
        f.patterns[idx] := search_pattern(CASE pair WHEN 1 THEN 'edtwb' ELSE 'edtzq' END, search);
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

-- The import of a batch, as step 008 made it, without what cost it most for a long batch: the
-- insert of a row is a statement of the function (planned once) rather than one made for each
-- row, a security is looked up once, and a file none of whose rows came in before is not
-- searched row by row. The rows are read, checked and refused as before.
CREATE OR REPLACE FUNCTION import_records(p_kind text, p_wjmc text, p_glyjbh text,
                                          p_sha256 text, p_rows text) RETURNS text
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    file text := trimmed(p_wjmc);
    mail text := nullif(trimmed(p_glyjbh), '');
    sha text := lower(trimmed(p_sha256));
    batch jsonb;
    r jsonb;
    vals jsonb;
    place text;
    sheet text;
    line bigint;
    sec bigint;
    known jsonb := '{}';
    id bigint;
    pending int := CASE WHEN verification_on() THEN 1 ELSE 0 END;
    kind_columns import_columns[];
    editable bigint[] := '{}';
    g int;
    added int := 0;
    skipped int := 0;
    seen_before boolean;
    stamp text := now_text();
BEGIN
    IF file = '' THEN
        PERFORM refuse('参数 vc_wjmc（文件名）不能为空');
    END IF;
    IF length(file) > 200 OR length(coalesce(mail, '')) > 100 THEN
        PERFORM refuse('文件名超过 200 个字或邮件编号超过 100 个字');
    END IF;
    IF sha !~ '^[0-9a-f]{64}$' THEN
        PERFORM refuse('参数 vc_sha256 应为文件的 SHA-256（64 位十六进制）');
    END IF;
    BEGIN
        batch := p_rows::jsonb;
    EXCEPTION WHEN others THEN
        batch := NULL;
    END;
    IF batch IS NULL OR jsonb_typeof(batch) <> 'array' THEN
        PERFORM refuse('参数 rows 应为行的 JSON 数组');
    END IF;
    IF jsonb_array_length(batch) = 0 THEN
        PERFORM refuse('没有要导入的行');
    END IF;
    SELECT array_agg(c ORDER BY c.l_order) INTO kind_columns FROM import_columns c
    WHERE c.vc_kind = p_kind;
    seen_before := EXISTS (SELECT 1 FROM import_rows WHERE vc_kind = p_kind AND vc_sha256 = sha);

    FOR r IN SELECT value FROM jsonb_array_elements(batch) LOOP
        IF jsonb_typeof(r) <> 'object' THEN
            PERFORM refuse('参数 rows 的每一项应为一行的对象');
        END IF;
        place := import_row_name(r);
        sheet := coalesce(json_text(r -> 'vc_sheet'), '');
        line := to_int(json_text(r -> 'l_line'));
        IF line IS NULL OR line < 1 OR length(sheet) > 100
            OR sheet ~ '[\u0001-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]' THEN
            PERFORM refuse(format('%s：行号或工作表名无效', place));
        END IF;
        vals := import_row_values(p_kind, kind_columns, r);
        IF NOT (vals ->> 'l_ztbh')::bigint = ANY (editable) THEN
            g := grant_of(u, (vals ->> 'l_ztbh')::bigint);
            IF g < 0 OR (g & 1) = 0 THEN
                PERFORM refuse(format('%s：您没有账套 %s 的修改权限', place, vals ->> 'l_ztbh'));
            END IF;
            editable := editable || (vals ->> 'l_ztbh')::bigint;
        END IF;
        sec := (vals ->> 'l_zqnm')::bigint;
        IF NOT known ? sec::text THEN
            known := known || coalesce((SELECT jsonb_build_object(
                                            s.l_zqnm::text, jsonb_build_array(s.vc_zqdm, s.vc_zqjc))
                                        FROM securities s WHERE s.l_zqnm = sec), '{}');
            IF NOT known ? sec::text THEN
                PERFORM refuse(format('%s：证券 %s 不存在', place, sec));
            END IF;
        END IF;
        -- A row of this file that came in before is not added again.
        IF seen_before THEN
            PERFORM 1 FROM import_rows WHERE vc_kind = p_kind AND vc_sha256 = sha
                AND vc_sheet = sheet AND l_line = line;
            IF FOUND THEN
                skipped := skipped + 1;
                CONTINUE;
            END IF;
        END IF;
        IF p_kind = 'tavrel' THEN
            INSERT INTO tavrel (l_ztbh, d_hqrq, l_zqnm, en_xnjz, en_feye, vc_wbjjzh, vc_wbkhmc,
                                vc_wbjjdm, vc_wbjjmc, vc_zqdm, vc_zqjc, vc_wjmc, vc_glyjbh,
                                l_qrzt, l_xgbz, vc_maker, vc_maker0, d_modify)
            VALUES ((vals ->> 'l_ztbh')::bigint, vals ->> 'd_hqrq', sec,
                    (vals ->> 'en_xnjz')::bigint, (vals ->> 'en_feye')::bigint,
                    vals ->> 'vc_wbjjzh', vals ->> 'vc_wbkhmc', vals ->> 'vc_wbjjdm',
                    vals ->> 'vc_wbjjmc', known -> sec::text ->> 0, known -> sec::text ->> 1,
                    file, mail, 1, pending, u::text, u::text, stamp)
            RETURNING l_id INTO id;
        ELSE
            INSERT INTO wbjysj (l_ztbh, d_qrrq, l_zqnm, l_jylx, en_je, l_sl, d_sqrq, en_yjbc,
                                en_feye, vc_wbjjzh, vc_wbkhmc, vc_wbjjdm, vc_wbjjmc, vc_zqdm,
                                vc_zqjc, vc_wjmc, vc_glyjbh, l_qrzt, l_xgbz, vc_maker, vc_maker0,
                                d_modify)
            VALUES ((vals ->> 'l_ztbh')::bigint, vals ->> 'd_qrrq', sec,
                    (vals ->> 'l_jylx')::int, (vals ->> 'en_je')::bigint,
                    (vals ->> 'l_sl')::bigint, vals ->> 'd_sqrq', (vals ->> 'en_yjbc')::bigint,
                    (vals ->> 'en_feye')::bigint, vals ->> 'vc_wbjjzh', vals ->> 'vc_wbkhmc',
                    vals ->> 'vc_wbjjdm', vals ->> 'vc_wbjjmc', known -> sec::text ->> 0,
                    known -> sec::text ->> 1, file, mail, 1, pending, u::text, u::text, stamp)
            RETURNING l_id INTO id;
        END IF;
        INSERT INTO import_rows (vc_kind, vc_sha256, vc_sheet, l_line, l_record, vc_wjmc,
                                 vc_glyjbh, vc_user, d_time)
        VALUES (p_kind, sha, sheet, line, id, file, mail, u::text, stamp);
        added := added + 1;
    END LOOP;
    PERFORM log_action(p_kind, 0, 'import', u,
        format('文件 %s（SHA-256 %s%s）：新增 %s 条，跳过已导入的 %s 条', file, sha,
               CASE WHEN mail IS NULL THEN '' ELSE '，邮件 ' || mail END, added, skipped));
    RETURN added || ',' || skipped;
END $$;

SELECT wrap_methods();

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

SELECT wrap_methods();

-- Import of records from the files outside parties send: where each imported record came from
-- (so that a file's row comes in once), the column mappings users save per sender, and the
-- account set and security of each external fund account and code, kept for every user.
-- "Tavrel_Import" and "Wbjysj_Import" add a batch of rows in the call's one transaction: a row
-- that is refused refuses the batch.

CREATE TABLE import_rows (
    vc_kind   text NOT NULL CHECK (vc_kind IN ('tavrel', 'wbjysj')),
    vc_sha256 text NOT NULL,         -- of the file's bytes, lower-case hex
    vc_sheet  text NOT NULL,
    l_line    bigint NOT NULL,
    l_record  bigint NOT NULL,
    vc_wjmc   text NOT NULL,
    vc_glyjbh text,
    vc_user   text NOT NULL,
    d_time    text NOT NULL,
    PRIMARY KEY (vc_kind, vc_sha256, vc_sheet, l_line)
);

CREATE TABLE import_mappings (
    l_user     int NOT NULL,
    vc_kind    text NOT NULL,
    vc_source  text NOT NULL,
    vc_header  text NOT NULL,
    vc_mapping text NOT NULL,
    d_time     text NOT NULL,
    PRIMARY KEY (l_user, vc_kind, vc_source)
);

CREATE TABLE fund_maps (
    vc_wbjjzh text NOT NULL,
    vc_wbjjdm text NOT NULL,
    l_ztbh    bigint NOT NULL,
    l_zqnm    bigint NOT NULL,
    vc_user   text NOT NULL,
    d_time    text NOT NULL,
    PRIMARY KEY (vc_wbjjzh, vc_wbjjdm)
);

-- The fields of each kind's imported rows, in order: the account set, the date and the
-- security first, then the kind's values and the external account. The owner's description:
-- the insert is made from it, nothing a desktop sends names a column.
CREATE TABLE import_columns (
    vc_kind    text NOT NULL REFERENCES record_kinds,
    l_order    int NOT NULL,
    vc_column  name NOT NULL,
    vc_type    text NOT NULL CHECK (vc_type IN ('integer', 'day', 'amount', 'text')),
    l_scale    int NOT NULL,           -- decimals of an amount, longest text
    l_required boolean NOT NULL,
    vc_label   text NOT NULL,
    PRIMARY KEY (vc_kind, l_order)
);
REVOKE ALL ON import_rows, import_mappings, fund_maps, import_columns FROM PUBLIC;

INSERT INTO import_columns VALUES
    ('tavrel', 1, 'l_ztbh', 'integer', 0, true, '账套'),
    ('tavrel', 2, 'd_hqrq', 'day', 0, true, '行情日期'),
    ('tavrel', 3, 'l_zqnm', 'integer', 0, true, '证券'),
    ('tavrel', 4, 'en_xnjz', 'amount', 9, true, '虚拟净值'),
    ('tavrel', 5, 'en_feye', 'amount', 8, false, '份额余额'),
    ('wbjysj', 1, 'l_ztbh', 'integer', 0, true, '账套'),
    ('wbjysj', 2, 'd_qrrq', 'day', 0, true, '确认日期'),
    ('wbjysj', 3, 'l_zqnm', 'integer', 0, true, '证券'),
    ('wbjysj', 4, 'l_jylx', 'integer', 0, true, '交易类型'),
    ('wbjysj', 5, 'en_je', 'amount', 8, true, '金额'),
    ('wbjysj', 6, 'l_sl', 'amount', 4, true, '数量'),
    ('wbjysj', 7, 'd_sqrq', 'day', 0, false, '申请日期'),
    ('wbjysj', 8, 'en_yjbc', 'amount', 4, false, '业绩报酬'),
    ('wbjysj', 9, 'en_feye', 'amount', 4, false, '份额余额');
INSERT INTO import_columns
SELECT k, 100 + o, c, 'text', 200, false, c
FROM unnest(ARRAY['tavrel', 'wbjysj']) AS k
CROSS JOIN unnest(ARRAY['vc_wbjjzh', 'vc_wbkhmc', 'vc_wbjjdm', 'vc_wbjjmc']) WITH ORDINALITY AS x (c, o);

-- ---------------------------------------------------------------- helpers (not granted)

-- A JSON value as the text a parameter would carry; Null for Null or absent.
CREATE FUNCTION json_text(p jsonb) RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
    SELECT CASE jsonb_typeof(p) WHEN 'string' THEN p #>> '{}' WHEN 'number' THEN p #>> '{}' END
$$;

-- Where a refusal points: the row's line and sheet in the file.
CREATE FUNCTION import_row_name(r jsonb) RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
    SELECT CASE WHEN coalesce(json_text(r -> 'vc_sheet'), '') = ''
                THEN format('第 %s 行', coalesce(json_text(r -> 'l_line'), ''))
                ELSE format('工作表“%s”第 %s 行', json_text(r -> 'vc_sheet'),
                            coalesce(json_text(r -> 'l_line'), '')) END
$$;

-- The values of one row by the kind's columns, as a JSON object of the stored values; refuses
-- naming the row and the field.
CREATE FUNCTION import_row_values(p_kind text, p_columns import_columns[], r jsonb) RETURNS jsonb
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    c import_columns;
    place text := import_row_name(r);
    v jsonb;
    t text;
    n bigint;
    stored jsonb := '{}';
BEGIN
    FOREACH c IN ARRAY p_columns LOOP
        v := r -> c.vc_column::text;
        IF v IS NOT NULL AND jsonb_typeof(v) NOT IN ('string', 'number', 'null') THEN
            PERFORM refuse(format('%s：%s 应为文字或数字', place, c.vc_label));
        END IF;
        t := trimmed(json_text(v));
        IF t = '' THEN
            IF c.l_required THEN
                PERFORM refuse(format('%s：%s不能为空', place, c.vc_label));
            END IF;
            CONTINUE;
        END IF;
        IF t ~ '[\u0001-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]' THEN
            PERFORM refuse(format('%s：%s含有不能保存的控制字符（只允许制表符、换行和回车）',
                                  place, c.vc_label));
        END IF;
        CASE c.vc_type
        WHEN 'integer' THEN
            n := to_int(t);
            IF n IS NULL THEN
                PERFORM refuse(format('%s：%s“%s”不是整数', place, c.vc_label, t));
            END IF;
            stored := stored || jsonb_build_object(c.vc_column, n);
        WHEN 'day' THEN
            IF length(t) <> 10 OR to_day(t) IS NULL THEN
                PERFORM refuse(format('%s：%s“%s”不是日期', place, c.vc_label, t));
            END IF;
            stored := stored || jsonb_build_object(c.vc_column, t);
        WHEN 'amount' THEN
            n := to_units(t, c.l_scale);
            IF n IS NULL THEN
                PERFORM refuse(format('%s：%s“%s”不是数值', place, c.vc_label, t));
            END IF;
            stored := stored || jsonb_build_object(c.vc_column, n);
        ELSE
            IF length(t) > c.l_scale THEN
                PERFORM refuse(format('%s：%s超过 %s 个字', place, c.vc_label, c.l_scale));
            END IF;
            stored := stored || jsonb_build_object(c.vc_column, t);
        END CASE;
    END LOOP;
    IF p_kind = 'tavrel' AND (stored ->> 'en_xnjz')::bigint <= 0 THEN
        PERFORM refuse(format('%s：虚拟净值应大于零', place));
    END IF;
    IF p_kind = 'wbjysj' AND (stored ->> 'l_jylx')::bigint NOT BETWEEN 1 AND 3 THEN
        PERFORM refuse(format('%s：交易类型应为 1 申购、2 赎回或 3 分红', place));
    END IF;
    RETURN stored;
END $$;

CREATE FUNCTION import_records(p_kind text, p_wjmc text, p_glyjbh text, p_sha256 text,
                               p_rows text) RETURNS text
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    file text := trimmed(p_wjmc);
    mail text := trimmed(p_glyjbh);
    sha text := lower(trimmed(p_sha256));
    batch jsonb;
    r jsonb;
    vals jsonb;
    place text;
    sheet text;
    line bigint;
    code text;
    short_name text;
    id bigint;
    pending int := CASE WHEN verification_on() THEN 1 ELSE 0 END;
    kind_columns import_columns[];
    column_list text;
    typed_list text;
    editable bigint[] := '{}';
    g int;
    added int := 0;
    skipped int := 0;
BEGIN
    IF file = '' THEN
        PERFORM refuse('参数 vc_wjmc（文件名）不能为空');
    END IF;
    IF length(file) > 200 OR length(mail) > 100 THEN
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
    SELECT string_agg(quote_ident(vc_column), ', ' ORDER BY l_order),
           string_agg(quote_ident(vc_column) || ' '
                      || CASE WHEN vc_type IN ('integer', 'amount') THEN 'bigint' ELSE 'text' END,
                      ', ' ORDER BY l_order)
    INTO column_list, typed_list FROM import_columns WHERE vc_kind = p_kind;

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
        SELECT s.vc_zqdm, s.vc_zqjc INTO code, short_name FROM securities s
        WHERE s.l_zqnm = (vals ->> 'l_zqnm')::bigint;
        IF NOT FOUND THEN
            PERFORM refuse(format('%s：证券 %s 不存在', place, vals ->> 'l_zqnm'));
        END IF;
        -- A row of this file that came in before is not added again.
        PERFORM 1 FROM import_rows WHERE vc_kind = p_kind AND vc_sha256 = sha
            AND vc_sheet = sheet AND l_line = line;
        IF FOUND THEN
            skipped := skipped + 1;
            CONTINUE;
        END IF;
        EXECUTE format('INSERT INTO %I (%s, vc_zqdm, vc_zqjc, vc_wjmc, vc_glyjbh, l_qrzt, l_xgbz, '
                       'vc_maker, vc_maker0, d_modify) SELECT %s, $2, $3, $4, $5, 1, $6, $7, $7, '
                       '$8 FROM jsonb_to_record($1) AS x (%s) RETURNING l_id',
                       p_kind, column_list, column_list, typed_list)
        INTO id
        USING vals, code, short_name, file, nullif(mail, ''), pending, u::text, now_text();
        INSERT INTO import_rows (vc_kind, vc_sha256, vc_sheet, l_line, l_record, vc_wjmc,
                                 vc_glyjbh, vc_user, d_time)
        VALUES (p_kind, sha, sheet, line, id, file, nullif(mail, ''), u::text, now_text());
        added := added + 1;
    END LOOP;
    PERFORM log_action(p_kind, 0, 'import', u,
        format('文件 %s（SHA-256 %s%s）：新增 %s 条，跳过已导入的 %s 条', file, sha,
               CASE WHEN mail = '' THEN '' ELSE '，邮件 ' || mail END, added, skipped));
    RETURN added || ',' || skipped;
END $$;

CREATE FUNCTION require_import_kind(p text) RETURNS text
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    k text := lower(trimmed(p));
BEGIN
    IF k NOT IN ('tavrel', 'wbjysj') THEN
        PERFORM refuse('参数 vc_kind 应为 tavrel 或 wbjysj');
    END IF;
    RETURN k;
END $$;

-- ---------------------------------------------------------------- the methods

CREATE FUNCTION "Tavrel_Import"(p_vc_wjmc text, p_vc_glyjbh text, p_vc_sha256 text, p_rows text)
RETURNS text
LANGUAGE sql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT import_records('tavrel', p_vc_wjmc, p_vc_glyjbh, p_vc_sha256, p_rows)
$$;

CREATE FUNCTION "Wbjysj_Import"(p_vc_wjmc text, p_vc_glyjbh text, p_vc_sha256 text, p_rows text)
RETURNS text
LANGUAGE sql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT import_records('wbjysj', p_vc_wjmc, p_vc_glyjbh, p_vc_sha256, p_rows)
$$;

CREATE FUNCTION "Sys_ImportMappingList"(p_vc_kind text)
RETURNS TABLE (vc_source text, vc_header text, vc_mapping text, d_time text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    k text := require_import_kind(p_vc_kind);
BEGIN
    RETURN QUERY SELECT m.vc_source, m.vc_header, m.vc_mapping, m.d_time FROM import_mappings m
    WHERE m.l_user = u AND m.vc_kind = k ORDER BY m.vc_source COLLATE "C";
END $$;

CREATE FUNCTION "Sys_ImportMappingSave"(p_vc_kind text, p_vc_source text, p_vc_header text,
                                        p_vc_mapping text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    k text := require_import_kind(p_vc_kind);
    source text := trimmed(p_vc_source);
BEGIN
    IF source = '' OR length(source) > 100 THEN
        PERFORM refuse('来源名称不能为空，也不能超过 100 个字');
    END IF;
    IF length(coalesce(p_vc_header, '')) > 4000 OR length(coalesce(p_vc_mapping, '')) > 4000 THEN
        PERFORM refuse('表头或映射超过 4000 个字');
    END IF;
    IF trimmed(p_vc_mapping) = '' THEN
        DELETE FROM import_mappings WHERE l_user = u AND vc_kind = k AND vc_source = source;
        RETURN;
    END IF;
    INSERT INTO import_mappings (l_user, vc_kind, vc_source, vc_header, vc_mapping, d_time)
    VALUES (u, k, source, coalesce(p_vc_header, ''), p_vc_mapping, now_text())
    ON CONFLICT (l_user, vc_kind, vc_source) DO UPDATE SET vc_header = excluded.vc_header,
        vc_mapping = excluded.vc_mapping, d_time = excluded.d_time;
END $$;

-- Every user's resolutions, of the account sets this user may see.
CREATE FUNCTION "Sys_FundMapList"()
RETURNS TABLE (vc_wbjjzh text, vc_wbjjdm text, l_ztbh bigint, l_zqnm bigint, vc_zqdm text,
               vc_zqjc text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT f.vc_wbjjzh, f.vc_wbjjdm, f.l_ztbh, f.l_zqnm, s.vc_zqdm, s.vc_zqjc FROM fund_maps f
    JOIN grants g ON g.l_ztbh = f.l_ztbh AND g.l_user = caller()
    JOIN securities s ON s.l_zqnm = f.l_zqnm
    ORDER BY f.vc_wbjjzh COLLATE "C", f.vc_wbjjdm COLLATE "C"
$$;

CREATE FUNCTION "Sys_FundMapSave"(p_vc_wbjjzh text, p_vc_wbjjdm text, p_l_ztbh text,
                                  p_l_zqnm text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    account text := trimmed(p_vc_wbjjzh);
    code text := trimmed(p_vc_wbjjdm);
    book bigint := to_int(p_l_ztbh);
    sec bigint := to_int(p_l_zqnm);
BEGIN
    IF (account = '' AND code = '') OR length(account) > 200 OR length(code) > 200 THEN
        PERFORM refuse('外部基金账号和外部基金代码不能都为空，也不能超过 200 个字');
    END IF;
    IF book IS NULL OR sec IS NULL THEN
        PERFORM refuse('参数 l_ztbh 和 l_zqnm 应为整数');
    END IF;
    PERFORM require_right(u, book, 1);
    PERFORM 1 FROM securities WHERE securities.l_zqnm = sec;
    IF NOT FOUND THEN
        PERFORM refuse(format('证券 %s 不存在', sec));
    END IF;
    INSERT INTO fund_maps (vc_wbjjzh, vc_wbjjdm, l_ztbh, l_zqnm, vc_user, d_time)
    VALUES (account, code, book, sec, u::text, now_text())
    ON CONFLICT (vc_wbjjzh, vc_wbjjdm) DO UPDATE SET l_ztbh = excluded.l_ztbh,
        l_zqnm = excluded.l_zqnm, vc_user = excluded.vc_user, d_time = excluded.d_time;
END $$;

REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA tavrel FROM PUBLIC;
GRANT EXECUTE ON FUNCTION "Tavrel_Import"(text, text, text, text),
    "Wbjysj_Import"(text, text, text, text), "Sys_ImportMappingList"(text),
    "Sys_ImportMappingSave"(text, text, text, text), "Sys_FundMapList"(),
    "Sys_FundMapSave"(text, text, text, text) TO tavrel_desktop;

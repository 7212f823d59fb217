-- System maintenance: the reference data administrators keep (users, account sets, securities,
-- rights, missing-quote reminder settings, system parameters), the valuation prices corrected
-- with a reason, and a whole reference workbook at once, all or nothing. An administrator is an
-- active user of the role 'admin'; every method refuses everyone else. A user switched off
-- (l_active 0) can no longer call anything. Each user added here logs in with the login role
-- tavrel_u<number>, which the database administrator creates in the group tavrel_desktop.

ALTER TABLE users ADD COLUMN l_active integer NOT NULL DEFAULT 1 CHECK (l_active BETWEEN 0 AND 1);

CREATE OR REPLACE FUNCTION caller() RETURNS int
LANGUAGE plpgsql STABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int;
    active int;
BEGIN
    SELECT d.l_user, s.l_active INTO u, active FROM desktop_roles d
    JOIN users s ON s.l_id = d.l_user WHERE d.vc_role = session_user;
    IF u IS NULL THEN
        PERFORM refuse(format('当前用户 %s 不是本系统的用户', session_user));
    END IF;
    IF active <> 1 THEN
        PERFORM refuse(format('用户 %s 已停用', u));
    END IF;
    RETURN u;
END $$;

-- The fields of each kind of reference data, in order, with the captions the window and the
-- workbook show; the owner's description: the statements are made from it.
CREATE TABLE reference_columns (
    vc_kind    text NOT NULL,
    l_order    int NOT NULL,
    vc_column  name NOT NULL,
    vc_type    text NOT NULL CHECK (vc_type IN ('integer', 'day', 'text')),
    l_length   int NOT NULL,
    l_required boolean NOT NULL,
    vc_default text,
    l_key      boolean NOT NULL,
    vc_label   text NOT NULL,
    PRIMARY KEY (vc_kind, l_order)
);
REVOKE ALL ON reference_columns FROM PUBLIC;

INSERT INTO reference_columns VALUES
    ('users', 1, 'l_id', 'integer', 0, true, NULL, true, '用户编号'),
    ('users', 2, 'vc_code', 'text', 50, true, NULL, false, '登录名'),
    ('users', 3, 'vc_name', 'text', 100, true, NULL, false, '姓名'),
    ('users', 4, 'vc_jsdm', 'text', 20, true, NULL, false, '角色'),
    ('users', 5, 'l_active', 'integer', 0, false, '1', false, '启用'),
    ('account_sets', 1, 'l_id', 'integer', 0, true, NULL, true, '账套编号'),
    ('account_sets', 2, 'vc_code', 'text', 40, true, NULL, false, '账套代码'),
    ('account_sets', 3, 'vc_name', 'text', 100, true, NULL, false, '账套名称'),
    ('account_sets', 4, 'l_ztlx', 'integer', 0, true, NULL, false, '账套类型'),
    ('account_sets', 5, 'l_sjzt', 'integer', 0, false, '0', false, '上级账套'),
    ('account_sets', 6, 'vc_fundcode', 'text', 40, false, NULL, false, '基金代码'),
    ('account_sets', 7, 'd_create', 'day', 0, true, NULL, false, '建账日期'),
    ('account_sets', 8, 'd_destory', 'day', 0, false, NULL, false, '销户日期'),
    ('securities', 1, 'l_zqnm', 'integer', 0, true, NULL, true, '证券内码'),
    ('securities', 2, 'vc_zqdm', 'text', 40, true, NULL, false, '证券代码'),
    ('securities', 3, 'vc_zqmc', 'text', 100, true, NULL, false, '证券名称'),
    ('securities', 4, 'vc_zqjc', 'text', 100, true, NULL, false, '证券简称'),
    ('securities', 5, 'l_sclb', 'integer', 0, true, NULL, false, '市场'),
    ('securities', 6, 'l_zqlb', 'integer', 0, true, NULL, false, '证券类别'),
    ('securities', 7, 'vc_zqlbdm', 'text', 20, true, NULL, false, '类别代码'),
    ('securities', 8, 'vc_isin', 'text', 20, false, NULL, false, 'ISIN'),
    ('securities', 9, 'vc_scbm', 'text', 40, false, NULL, false, '市场编码'),
    ('grants', 1, 'l_user', 'integer', 0, true, NULL, true, '用户编号'),
    ('grants', 2, 'l_ztbh', 'integer', 0, true, NULL, true, '账套编号'),
    ('grants', 3, 'l_grant', 'integer', 0, true, NULL, false, '权限'),
    ('quote_reminders', 1, 'l_ztbh', 'integer', 0, true, NULL, true, '账套编号'),
    ('quote_reminders', 2, 'l_zqnm', 'integer', 0, true, NULL, true, '证券内码'),
    ('quote_reminders', 3, 'l_jzlx', 'integer', 0, false, '2', true, '净值类型'),
    ('sys_params', 1, 'l_ztbh', 'integer', 0, false, '0', true, '账套编号'),
    ('sys_params', 2, 'vc_csdm', 'text', 50, true, NULL, true, '参数代码'),
    ('sys_params', 3, 'vc_value', 'text', 4000, false, '', false, '参数值');

CREATE TABLE reference_kinds (
    vc_kind     text PRIMARY KEY,
    l_order     int NOT NULL,
    vc_caption  text NOT NULL,
    l_deletable boolean NOT NULL
);
REVOKE ALL ON reference_kinds FROM PUBLIC;
INSERT INTO reference_kinds VALUES ('users', 1, '用户', false), ('account_sets', 2, '账套', false),
    ('securities', 3, '证券', false), ('grants', 4, '权限', true),
    ('quote_reminders', 5, '行情缺失提醒', true), ('sys_params', 6, '系统参数', true);

-- ---------------------------------------------------------------- helpers (not granted)

CREATE FUNCTION is_administrator(p_user int) RETURNS boolean
LANGUAGE sql STABLE SET search_path = tavrel, pg_temp AS $$
    SELECT EXISTS (SELECT 1 FROM users WHERE l_id = p_user AND vc_jsdm = 'admin' AND l_active = 1)
$$;

CREATE FUNCTION require_administrator() RETURNS int
LANGUAGE plpgsql STABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
BEGIN
    IF NOT is_administrator(u) THEN
        PERFORM refuse('只有系统管理员可以维护系统数据');
    END IF;
    RETURN u;
END $$;

-- Where a refusal points, with the separator after it: the sheet and line of a workbook's row.
CREATE FUNCTION reference_place(r jsonb) RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
    SELECT CASE WHEN r ? 'vc_sheet' OR r ? 'l_line'
                THEN format('工作表“%s”第 %s 行：', coalesce(json_text(r -> 'vc_sheet'), ''),
                            coalesce(json_text(r -> 'l_line'), ''))
                ELSE '' END
$$;

-- The stored values of one row by the kind's columns (a JSON object); refuses naming the field.
CREATE FUNCTION reference_values(p_kind text, r jsonb) RETURNS jsonb
LANGUAGE plpgsql STABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    c reference_columns;
    place text := reference_place(r);
    v jsonb;
    t text;
    n bigint;
    stored jsonb := '{}';
BEGIN
    FOR c IN SELECT * FROM reference_columns WHERE vc_kind = p_kind ORDER BY l_order LOOP
        v := r -> c.vc_column::text;
        IF v IS NOT NULL AND jsonb_typeof(v) NOT IN ('string', 'number', 'null') THEN
            PERFORM refuse(format('%s%s应为文字或数字', place, c.vc_label));
        END IF;
        t := trimmed(json_text(v));
        IF t = '' AND c.vc_default IS NOT NULL THEN
            t := c.vc_default;
        END IF;
        IF t = '' THEN
            IF c.l_required THEN
                PERFORM refuse(format('%s%s不能为空', place, c.vc_label));
            END IF;
            stored := stored || jsonb_build_object(c.vc_column,
                CASE WHEN c.vc_type = 'text' AND c.vc_default IS NOT NULL THEN to_jsonb(''::text)
                     ELSE 'null'::jsonb END);
            CONTINUE;
        END IF;
        IF t ~ '[\u0001-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]' THEN
            PERFORM refuse(format('%s%s含有不能保存的控制字符', place, c.vc_label));
        END IF;
        CASE c.vc_type
        WHEN 'integer' THEN
            n := to_int(t);
            IF n IS NULL THEN
                PERFORM refuse(format('%s%s“%s”不是整数', place, c.vc_label, t));
            END IF;
            stored := stored || jsonb_build_object(c.vc_column, n);
        WHEN 'day' THEN
            IF length(t) <> 10 OR to_day(t) IS NULL THEN
                PERFORM refuse(format('%s%s“%s”不是日期', place, c.vc_label, t));
            END IF;
            stored := stored || jsonb_build_object(c.vc_column, to_day(t));
        ELSE
            IF length(t) > c.l_length THEN
                PERFORM refuse(format('%s%s超过 %s 个字', place, c.vc_label, c.l_length));
            END IF;
            stored := stored || jsonb_build_object(c.vc_column, t);
        END CASE;
    END LOOP;
    IF p_kind = 'sys_params' THEN
        stored := jsonb_set(stored, '{vc_csdm}', to_jsonb(upper(stored ->> 'vc_csdm')));
    END IF;
    RETURN stored;
END $$;

-- Whether an account set of one kind may hang under one of another (0: at the top): a
-- sub-account set under an account set, an account set at the top or in a container.
CREATE FUNCTION fits_under(p_child bigint, p_parent bigint) RETURNS boolean
LANGUAGE sql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
    SELECT CASE p_child WHEN 1 THEN p_parent IN (0, 3) WHEN 2 THEN p_parent = 1
                        ELSE p_parent = 0 END
$$;

-- The rules of each kind beyond the fields' own.
CREATE FUNCTION reference_check(p_kind text, v jsonb, place text) RETURNS void
LANGUAGE plpgsql STABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    other bigint;
    parent_kind bigint := 0;
    child record;
BEGIN
    CASE p_kind
    WHEN 'users' THEN
        IF (v ->> 'l_id')::bigint <= 0 THEN
            PERFORM refuse(format('%s用户编号应大于零', place));
        END IF;
        IF (v ->> 'l_active')::bigint NOT IN (0, 1) THEN
            PERFORM refuse(format('%s启用应为 1（启用）或 0（停用）', place));
        END IF;
        SELECT l_id INTO other FROM users WHERE vc_code = v ->> 'vc_code'
            AND l_id <> (v ->> 'l_id')::bigint;
        IF FOUND THEN
            PERFORM refuse(format('%s登录名 %s 已是用户 %s 的', place, v ->> 'vc_code', other));
        END IF;
    WHEN 'account_sets' THEN
        IF (v ->> 'l_id')::bigint <= 0 THEN
            PERFORM refuse(format('%s账套编号应大于零', place));
        END IF;
        IF (v ->> 'l_ztlx')::bigint NOT BETWEEN 1 AND 3 THEN
            PERFORM refuse(format('%s账套类型应为 1 账套、2 子账套或 3 管理账套', place));
        END IF;
        SELECT l_id INTO other FROM account_sets WHERE vc_code = v ->> 'vc_code'
            AND l_id <> (v ->> 'l_id')::bigint;
        IF FOUND THEN
            PERFORM refuse(format('%s账套代码 %s 已是账套 %s 的', place, v ->> 'vc_code', other));
        END IF;
        IF (v ->> 'l_sjzt')::bigint <> 0 THEN
            IF (v ->> 'l_sjzt')::bigint = (v ->> 'l_id')::bigint THEN
                PERFORM refuse(format('%s账套不能是自己的上级', place));
            END IF;
            SELECT l_ztlx INTO parent_kind FROM account_sets WHERE l_id = (v ->> 'l_sjzt')::bigint;
            IF NOT FOUND THEN
                PERFORM refuse(format('%s上级账套 %s 不存在', place, v ->> 'l_sjzt'));
            END IF;
        END IF;
        IF NOT fits_under((v ->> 'l_ztlx')::bigint, parent_kind) THEN
            PERFORM refuse(format('%s类型 %s 的账套不能挂在%s下（子账套在账套下，账套在顶层'
                                  '或管理账套下，管理账套在顶层）', place, v ->> 'l_ztlx',
                                  CASE WHEN (v ->> 'l_sjzt')::bigint = 0 THEN '顶层'
                                       ELSE format('类型 %s 的账套', parent_kind) END));
        END IF;
        FOR child IN SELECT a.l_id, a.l_ztlx FROM account_sets a
                     WHERE a.l_sjzt = (v ->> 'l_id')::bigint LOOP
            IF NOT fits_under(child.l_ztlx, (v ->> 'l_ztlx')::bigint) THEN
                PERFORM refuse(format('%s账套 %s 的下级账套 %s 不能挂在类型 %s 的账套下', place,
                                      v ->> 'l_id', child.l_id, v ->> 'l_ztlx'));
            END IF;
        END LOOP;
        IF v ->> 'd_destory' IS NOT NULL AND v ->> 'd_destory' < v ->> 'd_create' THEN
            PERFORM refuse(format('%s销户日期不能早于建账日期', place));
        END IF;
    WHEN 'securities' THEN
        IF (v ->> 'l_zqnm')::bigint <= 0 THEN
            PERFORM refuse(format('%s证券内码应大于零', place));
        END IF;
        IF (v ->> 'l_sclb')::bigint NOT BETWEEN 1 AND 3 THEN
            PERFORM refuse(format('%s市场应为 1 上海、2 深圳或 3 银行间', place));
        END IF;
        IF (v ->> 'l_zqlb')::bigint NOT BETWEEN 1 AND 3 THEN
            PERFORM refuse(format('%s证券类别应为 1 基金、2 债券或 3 股票', place));
        END IF;
    WHEN 'grants' THEN
        PERFORM 1 FROM users WHERE l_id = (v ->> 'l_user')::bigint;
        IF NOT FOUND THEN
            PERFORM refuse(format('%s用户 %s 不存在', place, v ->> 'l_user'));
        END IF;
        PERFORM 1 FROM account_sets WHERE l_id = (v ->> 'l_ztbh')::bigint;
        IF NOT FOUND THEN
            PERFORM refuse(format('%s账套 %s 不存在', place, v ->> 'l_ztbh'));
        END IF;
        IF (v ->> 'l_grant')::bigint NOT BETWEEN 0 AND 15 THEN
            PERFORM refuse(format('%s权限应为 0 到 15（1 修改、2 删除、4 复核、8 确认之和）',
                                  place));
        END IF;
    WHEN 'quote_reminders' THEN
        PERFORM 1 FROM account_sets WHERE l_id = (v ->> 'l_ztbh')::bigint;
        IF NOT FOUND THEN
            PERFORM refuse(format('%s账套 %s 不存在', place, v ->> 'l_ztbh'));
        END IF;
        PERFORM 1 FROM securities WHERE l_zqnm = (v ->> 'l_zqnm')::bigint;
        IF NOT FOUND THEN
            PERFORM refuse(format('%s证券 %s 不存在', place, v ->> 'l_zqnm'));
        END IF;
        IF (v ->> 'l_jzlx')::bigint NOT BETWEEN 1 AND 9 THEN
            PERFORM refuse(format('%s净值类型应为 1 到 9（2 虚拟净值）', place));
        END IF;
    ELSE
        IF (v ->> 'vc_csdm') !~ '^[A-Z][A-Z0-9_]*$' THEN
            PERFORM refuse(format('%s参数代码 %s 应由字母、数字和下划线组成', place,
                                  v ->> 'vc_csdm'));
        END IF;
        IF (v ->> 'l_ztbh')::bigint <> 0 THEN
            PERFORM 1 FROM account_sets WHERE l_id = (v ->> 'l_ztbh')::bigint;
            IF NOT FOUND THEN
                PERFORM refuse(format('%s账套 %s 不存在', place, v ->> 'l_ztbh'));
            END IF;
        END IF;
        PERFORM 1 FROM sys_params WHERE l_ztbh = (v ->> 'l_ztbh')::bigint
            AND vc_csdm = v ->> 'vc_csdm' AND l_jmfs <> 0;
        IF FOUND THEN
            PERFORM refuse(format('%s参数 %s 是加密保存的，不能在这里修改', place,
                                  v ->> 'vc_csdm'));
        END IF;
    END CASE;
END $$;

-- Checks and stores one row of a kind, or removes it; answers 'added', 'changed' or 'removed'.
-- A new user is mapped to the login role tavrel_u<number>.
CREATE FUNCTION reference_save(p_kind text, r jsonb, p_remove boolean, p_user int) RETURNS text
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    place text := reference_place(r);
    v jsonb := reference_values(p_kind, r);
    caption text;
    deletable boolean;
    names text;
    typed text;
    keyed text;
    keys text;
    updates text;
    key_text text;
    existed boolean;
BEGIN
    SELECT k.vc_caption, k.l_deletable INTO caption, deletable FROM reference_kinds k
    WHERE k.vc_kind = p_kind;
    IF p_remove AND NOT deletable THEN
        PERFORM refuse(format('%s%s不能删除', place, caption));
    END IF;
    IF NOT p_remove THEN
        PERFORM reference_check(p_kind, v, place);
    END IF;
    SELECT string_agg(quote_ident(vc_column), ', ' ORDER BY l_order),
           string_agg(quote_ident(vc_column) || ' '
                      || CASE vc_type WHEN 'integer' THEN 'bigint' ELSE 'text' END,
                      ', ' ORDER BY l_order),
           string_agg(format('t.%1$I IS NOT DISTINCT FROM x.%1$I', vc_column), ' AND '
                      ORDER BY l_order) FILTER (WHERE l_key),
           string_agg(quote_ident(vc_column), ', ' ORDER BY l_order) FILTER (WHERE l_key),
           string_agg(format('%1$I = excluded.%1$I', vc_column), ', ' ORDER BY l_order)
               FILTER (WHERE NOT l_key),
           string_agg(v ->> vc_column::text, '/' ORDER BY l_order) FILTER (WHERE l_key)
    INTO names, typed, keyed, keys, updates, key_text
    FROM reference_columns WHERE vc_kind = p_kind;
    EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I t, jsonb_to_record($1) AS x (%s) WHERE %s)',
                   p_kind, typed, keyed) INTO existed USING v;
    IF p_remove THEN
        IF NOT existed THEN
            PERFORM refuse(format('%s要删除的%s %s 不存在', place, caption, key_text));
        END IF;
        EXECUTE format('DELETE FROM %I t USING jsonb_to_record($1) AS x (%s) WHERE %s',
                       p_kind, typed, keyed) USING v;
    ELSE
        EXECUTE format('INSERT INTO %I (%s) SELECT %s FROM jsonb_to_record($1) AS x (%s) '
                       'ON CONFLICT (%s) DO %s', p_kind, names, names, typed, keys,
                       CASE WHEN updates IS NULL THEN 'NOTHING' ELSE 'UPDATE SET ' || updates END)
        USING v;
        IF p_kind = 'users' AND NOT existed THEN
            INSERT INTO desktop_roles (vc_role, l_user)
            VALUES (format('tavrel_u%s', v ->> 'l_id'), (v ->> 'l_id')::int)
            ON CONFLICT (vc_role) DO NOTHING;
        END IF;
    END IF;
    IF p_kind = 'users'
       AND NOT EXISTS (SELECT 1 FROM users WHERE vc_jsdm = 'admin' AND l_active = 1) THEN
        PERFORM refuse(format('%s至少要保留一位启用的系统管理员', place));
    END IF;
    PERFORM log_action(p_kind, (v ->> (SELECT vc_column::text FROM reference_columns
                                       WHERE vc_kind = p_kind AND l_order = 1))::bigint,
                       CASE WHEN p_remove THEN 'delete' WHEN existed THEN 'change' ELSE 'add' END,
                       p_user,
                       format('%s%s %s', CASE WHEN p_remove THEN '删除' WHEN existed THEN '修改'
                                              ELSE '新增' END, caption, key_text),
                       NULL, CASE WHEN p_remove THEN NULL ELSE v::text END);
    RETURN CASE WHEN p_remove THEN 'removed' WHEN existed THEN 'changed' ELSE 'added' END;
END $$;

-- A save method's parameters as a row of the kind.
CREATE FUNCTION reference_method(p_kind text, r jsonb, p_delete text) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := require_administrator();
    d text := trimmed(p_delete);
BEGIN
    IF d NOT IN ('', '0', '1') THEN
        PERFORM refuse('参数 l_delete 应为 0 或 1');
    END IF;
    PERFORM reference_save(p_kind, jsonb_strip_nulls(r), d = '1', u);
END $$;

CREATE FUNCTION reference_filter(p text, p_name text) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
BEGIN
    IF trimmed(p) = '' THEN
        RETURN NULL;
    END IF;
    IF to_int(p) IS NULL THEN
        PERFORM refuse(format('参数 %s 应为整数', p_name));
    END IF;
    RETURN to_int(p);
END $$;

-- ---------------------------------------------------------------- the methods

CREATE FUNCTION "Sys_IsAdministrator"() RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT CASE WHEN is_administrator(caller()) THEN '1' ELSE '0' END
$$;

CREATE FUNCTION "Sys_UserList"(p_l_id text)
RETURNS TABLE (l_id int, vc_code text, vc_name text, vc_jsdm text, l_active int)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := require_administrator();
    f bigint := reference_filter(p_l_id, 'l_id');
BEGIN
    RETURN QUERY SELECT s.l_id, s.vc_code, s.vc_name, s.vc_jsdm, s.l_active FROM users s
    WHERE f IS NULL OR s.l_id = f ORDER BY s.l_id;
END $$;

CREATE FUNCTION "Sys_UserSave"(p_l_id text, p_vc_code text, p_vc_name text, p_vc_jsdm text,
                               p_l_active text, p_l_delete text) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT reference_method('users', jsonb_build_object('l_id', p_l_id, 'vc_code', p_vc_code,
        'vc_name', p_vc_name, 'vc_jsdm', p_vc_jsdm, 'l_active', p_l_active), p_l_delete)
$$;

CREATE FUNCTION "Sys_AccountSetList"(p_l_id text)
RETURNS TABLE (l_id bigint, vc_code text, vc_name text, l_ztlx int, l_sjzt bigint,
               vc_fundcode text, d_create text, d_destory text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := require_administrator();
    f bigint := reference_filter(p_l_id, 'l_id');
BEGIN
    RETURN QUERY SELECT a.l_id, a.vc_code::text, a.vc_name, a.l_ztlx, a.l_sjzt, a.vc_fundcode,
        a.d_create, a.d_destory FROM account_sets a WHERE f IS NULL OR a.l_id = f ORDER BY a.l_id;
END $$;

CREATE FUNCTION "Sys_AccountSetSave"(p_l_id text, p_vc_code text, p_vc_name text, p_l_ztlx text,
                                     p_l_sjzt text, p_vc_fundcode text, p_d_create text,
                                     p_d_destory text, p_l_delete text) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT reference_method('account_sets', jsonb_build_object('l_id', p_l_id,
        'vc_code', p_vc_code, 'vc_name', p_vc_name, 'l_ztlx', p_l_ztlx, 'l_sjzt', p_l_sjzt,
        'vc_fundcode', p_vc_fundcode, 'd_create', p_d_create, 'd_destory', p_d_destory),
        p_l_delete)
$$;

CREATE FUNCTION "Sys_SecurityList"(p_l_zqnm text)
RETURNS TABLE (l_zqnm bigint, vc_zqdm text, vc_zqmc text, vc_zqjc text, l_sclb int, l_zqlb int,
               vc_zqlbdm text, vc_isin text, vc_scbm text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := require_administrator();
    f bigint := reference_filter(p_l_zqnm, 'l_zqnm');
BEGIN
    RETURN QUERY SELECT s.l_zqnm, s.vc_zqdm, s.vc_zqmc, s.vc_zqjc, s.l_sclb, s.l_zqlb,
        s.vc_zqlbdm, s.vc_isin, s.vc_scbm FROM securities s
    WHERE f IS NULL OR s.l_zqnm = f ORDER BY s.l_zqnm;
END $$;

CREATE FUNCTION "Sys_SecuritySave"(p_l_zqnm text, p_vc_zqdm text, p_vc_zqmc text,
                                   p_vc_zqjc text, p_l_sclb text, p_l_zqlb text,
                                   p_vc_zqlbdm text, p_vc_isin text, p_vc_scbm text,
                                   p_l_delete text) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT reference_method('securities', jsonb_build_object('l_zqnm', p_l_zqnm,
        'vc_zqdm', p_vc_zqdm, 'vc_zqmc', p_vc_zqmc, 'vc_zqjc', p_vc_zqjc, 'l_sclb', p_l_sclb,
        'l_zqlb', p_l_zqlb, 'vc_zqlbdm', p_vc_zqlbdm, 'vc_isin', p_vc_isin,
        'vc_scbm', p_vc_scbm), p_l_delete)
$$;

CREATE FUNCTION "Sys_GrantList"(p_l_user text)
RETURNS TABLE (l_user int, l_ztbh bigint, l_grant int)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := require_administrator();
    f bigint := reference_filter(p_l_user, 'l_user');
BEGIN
    RETURN QUERY SELECT g.l_user, g.l_ztbh, g.l_grant FROM grants g
    WHERE f IS NULL OR g.l_user = f ORDER BY g.l_user, g.l_ztbh;
END $$;

CREATE FUNCTION "Sys_GrantSave"(p_l_user text, p_l_ztbh text, p_l_grant text, p_l_delete text)
RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT reference_method('grants', jsonb_build_object('l_user', p_l_user, 'l_ztbh', p_l_ztbh,
        'l_grant', p_l_grant), p_l_delete)
$$;

CREATE FUNCTION "Sys_QuoteReminderList"(p_l_ztbh text)
RETURNS TABLE (l_ztbh bigint, l_zqnm bigint, l_jzlx int)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := require_administrator();
    f bigint := reference_filter(p_l_ztbh, 'l_ztbh');
BEGIN
    RETURN QUERY SELECT q.l_ztbh, q.l_zqnm, q.l_jzlx FROM quote_reminders q
    WHERE f IS NULL OR q.l_ztbh = f ORDER BY q.l_ztbh, q.l_zqnm, q.l_jzlx;
END $$;

CREATE FUNCTION "Sys_QuoteReminderSave"(p_l_ztbh text, p_l_zqnm text, p_l_jzlx text,
                                        p_l_delete text) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT reference_method('quote_reminders', jsonb_build_object('l_ztbh', p_l_ztbh,
        'l_zqnm', p_l_zqnm, 'l_jzlx', p_l_jzlx), p_l_delete)
$$;

CREATE FUNCTION "Sys_ParamList"(p_l_ztbh text)
RETURNS TABLE (l_ztbh bigint, vc_csdm text, vc_value text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := require_administrator();
    f bigint := reference_filter(p_l_ztbh, 'l_ztbh');
BEGIN
    RETURN QUERY SELECT p.l_ztbh, p.vc_csdm, p.vc_value FROM sys_params p
    WHERE f IS NULL OR p.l_ztbh = f ORDER BY p.l_ztbh, p.vc_csdm COLLATE "C";
END $$;

CREATE FUNCTION "Sys_ParamSave"(p_l_ztbh text, p_vc_csdm text, p_vc_value text, p_l_delete text)
RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT reference_method('sys_params', jsonb_build_object('l_ztbh', p_l_ztbh,
        'vc_csdm', p_vc_csdm, 'vc_value', p_vc_value), p_l_delete)
$$;

CREATE FUNCTION "Sys_PriceList"(p_l_ztbh text, p_l_zqnm text, p_begindate text, p_enddate text)
RETURNS TABLE (l_ztbh bigint, l_zqnm bigint, vc_zqdm text, vc_zqjc text, d_hqrq text,
               en_spj bigint, l_tavrel bigint, vc_user text, d_time text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := require_administrator();
    book bigint := reference_filter(p_l_ztbh, 'l_ztbh');
    sec bigint := reference_filter(p_l_zqnm, 'l_zqnm');
    first_day text := to_day(p_begindate);
    last_day text := to_day(p_enddate);
BEGIN
    IF (trimmed(p_begindate) <> '' AND first_day IS NULL)
       OR (trimmed(p_enddate) <> '' AND last_day IS NULL) THEN
        PERFORM refuse('参数 begindate 和 enddate 应为日期');
    END IF;
    RETURN QUERY SELECT p.l_ztbh, p.l_zqnm, s.vc_zqdm, s.vc_zqjc, p.d_hqrq, p.en_spj, p.l_tavrel,
        p.vc_user, p.d_time FROM valuation_prices p LEFT JOIN securities s ON s.l_zqnm = p.l_zqnm
    WHERE (book IS NULL OR p.l_ztbh = book) AND (sec IS NULL OR p.l_zqnm = sec)
      AND (first_day IS NULL OR p.d_hqrq >= first_day) AND (last_day IS NULL OR p.d_hqrq <= last_day)
    ORDER BY p.l_ztbh, p.d_hqrq DESC, p.l_zqnm LIMIT 100000;
END $$;

CREATE FUNCTION "Sys_PriceCorrect"(p_l_ztbh text, p_l_zqnm text, p_d_hqrq text, p_en_spj text,
                                   p_vc_reason text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := require_administrator();
    book bigint := to_int(p_l_ztbh);
    sec bigint := to_int(p_l_zqnm);
    day text := to_day(p_d_hqrq);
    price bigint := to_units(trimmed(p_en_spj), 9);
    reason text := trimmed(p_vc_reason);
    old bigint;
BEGIN
    IF book IS NULL OR sec IS NULL OR day IS NULL THEN
        PERFORM refuse('参数 l_ztbh、l_zqnm 应为整数，d_hqrq 应为日期');
    END IF;
    IF price IS NULL OR price <= 0 THEN
        PERFORM refuse(format('估值价格“%s”应为大于零的数值', trimmed(p_en_spj)));
    END IF;
    IF reason = '' THEN
        PERFORM refuse('更正估值价格须填写原因');
    END IF;
    IF length(reason) > 500 OR reason ~ '[\u0001-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]' THEN
        PERFORM refuse('原因不能超过 500 个字，也不能含有控制字符');
    END IF;
    SELECT p.en_spj INTO old FROM valuation_prices p
    WHERE p.l_ztbh = book AND p.l_zqnm = sec AND p.d_hqrq = day FOR UPDATE;
    IF NOT FOUND THEN
        PERFORM refuse(format('账套 %s 证券 %s 在 %s 没有估值价格', book, sec, day));
    END IF;
    UPDATE valuation_prices p SET en_spj = price, vc_user = u::text, d_time = now_text()
    WHERE p.l_ztbh = book AND p.l_zqnm = sec AND p.d_hqrq = day;
    PERFORM log_action('valuation_prices', book, 'correct', u,
        format('更正估值价格：证券 %s，%s，%s → %s', sec, day, to_char(old / 1e9, 'FM9999999990.000000000'),
               to_char(price / 1e9, 'FM9999999990.000000000')),
        reason, jsonb_build_object('l_ztbh', book, 'l_zqnm', sec, 'd_hqrq', day,
                                   'en_spj', price)::text);
END $$;

-- A reference workbook's rows of every kind in one transaction: every row is checked, one
-- refusal refuses the whole load with every refusal listed; with l_check 1 nothing is kept.
CREATE FUNCTION "Sys_ReferenceLoad"(p_rows text, p_l_check text) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := require_administrator();
    batch jsonb;
    k reference_kinds;
    r jsonb;
    outcome text;
    added int;
    changed int;
    total int := 0;
    errors text[] := '{}';
    report text[] := '{}';
    shown text;
BEGIN
    BEGIN
        batch := p_rows::jsonb;
    EXCEPTION WHEN others THEN
        batch := NULL;
    END;
    IF batch IS NULL OR jsonb_typeof(batch) <> 'object' THEN
        PERFORM refuse('参数 rows 应为各类参考数据的 JSON 对象');
    END IF;
    SELECT key INTO shown FROM jsonb_each(batch) e
    WHERE e.key NOT IN (SELECT vc_kind FROM reference_kinds) OR jsonb_typeof(e.value) <> 'array'
    LIMIT 1;
    IF FOUND THEN
        PERFORM refuse(format('参数 rows 中的“%s”不是参考数据的种类', shown));
    END IF;
    PERFORM 1 FROM jsonb_each(batch) e, jsonb_array_elements(e.value) x
    WHERE jsonb_typeof(x) <> 'object';
    IF FOUND THEN
        PERFORM refuse('参数 rows 的每一行应为对象');
    END IF;
    BEGIN
        FOR k IN SELECT * FROM reference_kinds ORDER BY l_order LOOP
            CONTINUE WHEN coalesce(jsonb_array_length(batch -> k.vc_kind), 0) = 0;
            added := 0;
            changed := 0;
            -- Account sets by the level of their kind, so that parents come first.
            FOR r IN SELECT x.value FROM jsonb_array_elements(batch -> k.vc_kind)
                     WITH ORDINALITY AS x (value, n)
                     ORDER BY CASE WHEN k.vc_kind <> 'account_sets' THEN 0
                                   WHEN trimmed(json_text(x.value -> 'l_ztlx')) = '3' THEN 0
                                   WHEN trimmed(json_text(x.value -> 'l_ztlx')) = '1' THEN 1
                                   ELSE 2 END, x.n LOOP
                total := total + 1;
                BEGIN
                    outcome := reference_save(k.vc_kind, r, false, u);
                    IF outcome = 'added' THEN
                        added := added + 1;
                    ELSE
                        changed := changed + 1;
                    END IF;
                EXCEPTION WHEN SQLSTATE 'TV001' THEN
                    errors := errors || SQLERRM;
                END;
            END LOOP;
            report := report || format('%s：新增 %s 条，修改 %s 条', k.vc_caption, added, changed);
        END LOOP;
        IF total > 0 AND cardinality(errors) = 0 AND trimmed(p_l_check) = '1' THEN
            -- A check keeps nothing: the block's changes are undone by its own exception.
            RAISE EXCEPTION USING ERRCODE = 'TV002', MESSAGE = array_to_string(report, E'\n');
        END IF;
    EXCEPTION WHEN SQLSTATE 'TV002' THEN
        RETURN SQLERRM;
    END;
    IF total = 0 THEN
        PERFORM refuse('没有要导入的参考数据');
    END IF;
    IF cardinality(errors) > 0 THEN
        shown := format('参考数据有 %s 处错误，没有保存任何数据：', cardinality(errors))
                 || E'\n' || array_to_string(errors[1:100], E'\n');
        IF cardinality(errors) > 100 THEN
            shown := shown || format(E'\n……另有 %s 处', cardinality(errors) - 100);
        END IF;
        PERFORM refuse(shown);
    END IF;
    RETURN array_to_string(report, E'\n');
END $$;

REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA tavrel FROM PUBLIC;
GRANT EXECUTE ON FUNCTION "Sys_IsAdministrator"(), "Sys_UserList"(text),
    "Sys_UserSave"(text, text, text, text, text, text), "Sys_AccountSetList"(text),
    "Sys_AccountSetSave"(text, text, text, text, text, text, text, text, text),
    "Sys_SecurityList"(text),
    "Sys_SecuritySave"(text, text, text, text, text, text, text, text, text, text),
    "Sys_GrantList"(text), "Sys_GrantSave"(text, text, text, text),
    "Sys_QuoteReminderList"(text), "Sys_QuoteReminderSave"(text, text, text, text),
    "Sys_ParamList"(text), "Sys_ParamSave"(text, text, text, text),
    "Sys_PriceList"(text, text, text, text), "Sys_PriceCorrect"(text, text, text, text, text),
    "Sys_ReferenceLoad"(text, text) TO tavrel_desktop;

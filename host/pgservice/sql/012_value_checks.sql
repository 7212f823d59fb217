-- The plausibility checks of records, the same as the embedded service's (host/backend/README.md
-- says the rules): switched on per account set by JCSZ_SFQY, the bands and limits parameters per
-- account set with account set 0 the default. The lists and single records are judged set-wise
-- by record_verdicts, which the service's list and item calls join to the kind's own answer;
-- a confirmation or verification of a record beyond the excess band needs a reason, which the
-- log keeps.

-- ---------------------------------------------------------------- helpers (not granted)

-- The parameters in force for each account set (bands in units of 0.01 %).
CREATE FUNCTION check_params(p_sets bigint[])
RETURNS TABLE (l_ztbh bigint, checks_on boolean, warning bigint, excess bigint, tolerance bigint,
               stale_count bigint, stale_days bigint)
LANGUAGE sql STABLE SET search_path = tavrel, pg_temp AS $$
    SELECT s.id,
           coalesce(trimmed(v.on_text) = '1', false),
           coalesce(to_units(v.warning, 2), 500), coalesce(to_units(v.excess, 2), 2000),
           coalesce(to_units(v.tolerance, 2), 50), coalesce(to_int(v.stale_count), 5),
           coalesce(to_int(v.stale_days), 10)
    FROM (SELECT DISTINCT unnest(p_sets) AS id) s
    CROSS JOIN LATERAL (
        SELECT max(CASE WHEN c.code = 'JCSZ_SFQY' THEN c.value END) AS on_text,
               max(CASE WHEN c.code = 'JCSZ_JGFD' THEN c.value END) AS warning,
               max(CASE WHEN c.code = 'JCSZ_CXFD' THEN c.value END) AS excess,
               max(CASE WHEN c.code = 'JCSZ_JYRC' THEN c.value END) AS tolerance,
               max(CASE WHEN c.code = 'JCSZ_CQCS' THEN c.value END) AS stale_count,
               max(CASE WHEN c.code = 'JCSZ_CQTS' THEN c.value END) AS stale_days
        FROM (SELECT DISTINCT ON (p.vc_csdm) p.vc_csdm AS code, p.vc_value AS value
              FROM sys_params p
              WHERE p.l_ztbh IN (s.id, 0) AND p.vc_csdm BETWEEN 'JCSZ_' AND 'JCSZ_~'
              ORDER BY p.vc_csdm, p.l_ztbh DESC) c) v
$$;

-- A change in units of 0.01 % as "23.40%" or "-5.10%".
CREATE FUNCTION percent_text(p bigint) RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
    SELECT CASE WHEN p < 0 THEN '-' ELSE '' END || (abs(p) / 100)::text || '.'
           || lpad((abs(p) % 100)::text, 2, '0') || '%'
$$;

-- What a record is judged by: its place in the answer, number (Null for a value being typed),
-- account set, security, date and value (the NAV, or the trade's amount), and a trade's type,
-- quantity, application date, fee and share balance.
CREATE TYPE check_input AS (ord bigint, l_id bigint, l_ztbh bigint, l_zqnm bigint, d_day text,
                            en_value bigint, l_jylx int, l_sl bigint, d_sqrq text,
                            en_yjbc bigint, en_feye bigint);
CREATE TYPE check_verdict AS (ord bigint, en_sqz bigint, d_sqzrq text, en_bdl bigint,
                              vc_jcjg text, l_jcjb int);

-- The verdicts of virtual NAVs: the previous value (the latest price before the date, else the
-- latest confirmed record before it) found for every record in one pass over the ordered
-- prices, confirmed records and the records judged; a run of equal values counted as the
-- islands of equal neighbours. Records of account sets the user does not see, or with the
-- checks off, get no verdict.
CREATE FUNCTION nav_verdicts(p_user int, p_rows check_input[]) RETURNS SETOF check_verdict
LANGUAGE sql STABLE SET search_path = tavrel, pg_temp AS $$
    WITH r AS MATERIALIZED (
        SELECT i.*, to_day(i.d_day) AS day, p.warning, p.excess, p.stale_count, p.stale_days
        FROM unnest(p_rows) i
        JOIN check_params(ARRAY(SELECT DISTINCT x.l_ztbh FROM unnest(p_rows) x)) p
          ON p.l_ztbh = i.l_ztbh AND p.checks_on
        WHERE grant_of(p_user, i.l_ztbh) >= 0 AND to_day(i.d_day) IS NOT NULL),
    keys AS (SELECT DISTINCT r.l_ztbh, r.l_zqnm FROM r WHERE r.l_zqnm IS NOT NULL),
    -- The pending and confirmed records of the days judged, for the records that disagree.
    day_values AS MATERIALIZED (
        SELECT t.l_ztbh, t.l_zqnm, t.d_hqrq, t.l_id, t.en_xnjz
        FROM tavrel t JOIN (SELECT DISTINCT r.l_ztbh, r.l_zqnm, r.day FROM r
                            WHERE r.l_zqnm IS NOT NULL) d
          ON d.l_ztbh = t.l_ztbh AND d.day = t.d_hqrq AND d.l_zqnm = t.l_zqnm
        WHERE t.l_qrzt IN (1, 2)),
    prices AS (
        SELECT v.l_ztbh, v.l_zqnm, v.d_hqrq AS day, v.en_spj AS value, 0::bigint AS id,
               row_number() OVER (PARTITION BY v.l_ztbh, v.l_zqnm ORDER BY v.d_hqrq)
               - row_number() OVER (PARTITION BY v.l_ztbh, v.l_zqnm, v.en_spj ORDER BY v.d_hqrq)
               AS island
        FROM valuation_prices v JOIN keys k ON k.l_ztbh = v.l_ztbh AND k.l_zqnm = v.l_zqnm),
    confirmed AS (
        SELECT t.l_ztbh, t.l_zqnm, t.d_hqrq AS day, t.en_xnjz AS value, t.l_id AS id,
               row_number() OVER (PARTITION BY t.l_ztbh, t.l_zqnm ORDER BY t.d_hqrq, t.l_id)
               - row_number() OVER (PARTITION BY t.l_ztbh, t.l_zqnm, t.en_xnjz
                                    ORDER BY t.d_hqrq, t.l_id) AS island
        FROM tavrel t JOIN keys k ON k.l_ztbh = t.l_ztbh AND k.l_zqnm = t.l_zqnm
        WHERE t.l_qrzt = 2),
    events AS (
        -- At the same date the records judged come first: a previous value is strictly before.
        SELECT l_ztbh, l_zqnm, day, 1 AS source, id, value,
               row_number() OVER (PARTITION BY l_ztbh, l_zqnm, value, island ORDER BY day) AS run,
               NULL::bigint AS ord
        FROM prices
        UNION ALL
        SELECT l_ztbh, l_zqnm, day, 2, id, value,
               row_number() OVER (PARTITION BY l_ztbh, l_zqnm, value, island ORDER BY day, id),
               NULL
        FROM confirmed
        UNION ALL
        SELECT l_ztbh, l_zqnm, day, 0, 0, NULL, NULL, ord FROM r WHERE l_zqnm IS NOT NULL),
    counted AS (
        SELECT e.*,
               count(*) FILTER (WHERE source = 1) OVER w AS price_group,
               count(*) FILTER (WHERE source = 2) OVER w AS confirmed_group
        FROM events e
        WINDOW w AS (PARTITION BY l_ztbh, l_zqnm ORDER BY day, source, id ROWS UNBOUNDED PRECEDING)),
    found AS (
        SELECT c.ord, c.price_group, c.confirmed_group,
               first_value(c.value) OVER p AS price, first_value(c.day) OVER p AS price_day,
               first_value(c.run) OVER p AS price_run,
               first_value(c.value) OVER q AS nav, first_value(c.day) OVER q AS nav_day,
               first_value(c.run) OVER q AS nav_run
        FROM counted c
        WINDOW p AS (PARTITION BY l_ztbh, l_zqnm, price_group ORDER BY day, source, id),
               q AS (PARTITION BY l_ztbh, l_zqnm, confirmed_group ORDER BY day, source, id)),
    previous AS (
        SELECT f.ord,
               CASE WHEN f.price_group > 0 THEN f.price WHEN f.confirmed_group > 0 THEN f.nav END
                   AS value,
               CASE WHEN f.price_group > 0 THEN f.price_day
                    WHEN f.confirmed_group > 0 THEN f.nav_day END AS day,
               CASE WHEN f.price_group > 0 THEN f.price_run
                    WHEN f.confirmed_group > 0 THEN f.nav_run END AS run
        FROM found f WHERE f.ord IS NOT NULL),
    -- The records judged that another record of their day disagrees with, joined by the day.
    conflicts AS (
        SELECT DISTINCT r.ord FROM r
        JOIN day_values o ON o.l_ztbh = r.l_ztbh AND o.d_hqrq = r.day AND o.l_zqnm = r.l_zqnm
        WHERE o.en_xnjz <> r.en_value AND o.l_id IS DISTINCT FROM r.l_id),
    judged AS (
        SELECT r.ord, r.en_value, r.day, r.warning, r.excess, r.stale_count, r.stale_days,
               p.value AS prev, p.day AS prev_day, p.run,
               CASE WHEN p.value > 0
                    THEN round((r.en_value - p.value)::numeric * 10000 / p.value)::bigint END
                   AS change,
               c.ord IS NOT NULL AS conflict
        FROM r LEFT JOIN previous p ON p.ord = r.ord LEFT JOIN conflicts c ON c.ord = r.ord)
    SELECT j.ord, j.prev, j.prev_day,
           j.change,
           concat_ws('；',
               CASE WHEN j.en_value <= 0 THEN '净值为零或负数' END,
               CASE WHEN abs(j.change) > j.excess THEN '超阈值 ' || percent_text(j.change)
                    WHEN abs(j.change) > j.warning THEN '超预警 ' || percent_text(j.change) END,
               CASE WHEN j.prev = j.en_value AND j.stale_count > 0 AND j.run >= j.stale_count
                    THEN format('连续%s期未变', j.stale_count) END,
               CASE WHEN j.prev IS NOT NULL AND j.stale_days >= 0
                         AND j.day::date - j.prev_day::date > j.stale_days
                    THEN format('上期值已隔%s天', j.day::date - j.prev_day::date) END,
               CASE WHEN j.conflict THEN '与同日记录不符' END),
           GREATEST(0,
               CASE WHEN j.en_value <= 0 THEN 1 END,
               CASE WHEN abs(j.change) > j.excess THEN 2 WHEN abs(j.change) > j.warning THEN 1 END,
               CASE WHEN j.prev = j.en_value AND j.stale_count > 0 AND j.run >= j.stale_count
                    THEN 1 END,
               CASE WHEN j.prev IS NOT NULL AND j.stale_days >= 0
                         AND j.day::date - j.prev_day::date > j.stale_days THEN 1 END,
               CASE WHEN j.conflict THEN 1 END)
    FROM judged j
$$;

-- The verdicts of external trades: the amount against quantity × the NAV of the confirmation
-- date (its price, else the latest confirmed record of that day), the fee added for a
-- subscription and taken off a redemption; the dates, the share balance and the signs.
CREATE FUNCTION trade_verdicts(p_user int, p_rows check_input[]) RETURNS SETOF check_verdict
LANGUAGE sql STABLE SET search_path = tavrel, pg_temp AS $$
    WITH r AS MATERIALIZED (
        SELECT i.*, to_day(i.d_day) AS day, to_day(i.d_sqrq) AS application, p.excess,
               p.tolerance
        FROM unnest(p_rows) i
        JOIN check_params(ARRAY(SELECT DISTINCT x.l_ztbh FROM unnest(p_rows) x)) p
          ON p.l_ztbh = i.l_ztbh AND p.checks_on
        WHERE grant_of(p_user, i.l_ztbh) >= 0 AND to_day(i.d_day) IS NOT NULL),
    days AS (SELECT DISTINCT r.l_ztbh, r.l_zqnm, r.day FROM r WHERE r.l_zqnm IS NOT NULL),
    confirmed AS (
        SELECT DISTINCT ON (t.l_ztbh, t.l_zqnm, t.d_hqrq) t.l_ztbh, t.l_zqnm, t.d_hqrq, t.en_xnjz
        FROM tavrel t JOIN days d ON d.l_ztbh = t.l_ztbh AND d.l_zqnm = t.l_zqnm
                                 AND d.day = t.d_hqrq
        WHERE t.l_qrzt = 2
        ORDER BY t.l_ztbh, t.l_zqnm, t.d_hqrq, t.l_id DESC),
    expected AS (
        SELECT r.*,
               round(r.l_sl::numeric * coalesce(v.en_spj, c.en_xnjz) / 100000)
               + CASE r.l_jylx WHEN 1 THEN coalesce(r.en_yjbc, 0)::numeric * 10000
                               WHEN 2 THEN -coalesce(r.en_yjbc, 0)::numeric * 10000
                               ELSE 0 END AS amount
        FROM r
        LEFT JOIN valuation_prices v
          ON v.l_ztbh = r.l_ztbh AND v.l_zqnm = r.l_zqnm AND v.d_hqrq = r.day
        LEFT JOIN confirmed c
          ON c.l_ztbh = r.l_ztbh AND c.l_zqnm = r.l_zqnm AND c.d_hqrq = r.day),
    judged AS (
        SELECT e.*,
               CASE WHEN e.amount > 0
                    THEN round((e.en_value - e.amount) * 10000 / e.amount)::bigint END AS change
        FROM expected e)
    SELECT j.ord, j.amount::bigint, CASE WHEN j.amount IS NOT NULL THEN j.day END, j.change,
           concat_ws('；',
               CASE WHEN j.en_value <= 0 OR j.l_sl <= 0 THEN '金额或数量符号与交易类型不符' END,
               CASE WHEN abs(j.change) > j.tolerance THEN '金额不符 ' || percent_text(j.change) END,
               CASE WHEN j.application IS NOT NULL AND j.day < j.application
                    THEN '确认日期早于申请日期' END,
               CASE WHEN j.l_jylx = 2 AND j.l_sl > j.en_feye THEN '赎回超过份额余额' END),
           GREATEST(0,
               CASE WHEN j.en_value <= 0 OR j.l_sl <= 0 THEN 1 END,
               CASE WHEN abs(j.change) > j.tolerance
                    THEN CASE WHEN abs(j.change) > j.excess THEN 2 ELSE 1 END END,
               CASE WHEN j.application IS NOT NULL AND j.day < j.application THEN 1 END,
               CASE WHEN j.l_jylx = 2 AND j.l_sl > j.en_feye THEN 1 END)
    FROM judged j
$$;

-- ---------------------------------------------------------------- methods (granted)

-- The verdicts of the rows of an answer of a kind, for the service to join to the answer.
CREATE FUNCTION record_verdicts(p_kind text, p_rows check_input[]) RETURNS SETOF check_verdict
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
BEGIN
    IF p_kind = 'tavrel' THEN
        RETURN QUERY SELECT * FROM nav_verdicts(u, p_rows);
    ELSIF p_kind = 'wbjysj' THEN
        RETURN QUERY SELECT * FROM trade_verdicts(u, p_rows);
    END IF;
END $$;

-- Whether a list answer (p_fundid, the account sets asked for) or an item answer (p_l_id)
-- carries the checks' fields: the checks are on for an account set of it the user sees.
CREATE FUNCTION checks_answer_on(p_kind text, p_fundid text, p_l_id text) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    sets bigint[];
    id bigint;
BEGIN
    IF p_l_id IS NULL THEN
        sets := to_int_list(p_fundid);
    ELSE
        id := to_int(p_l_id);
        IF p_kind = 'tavrel' THEN
            sets := ARRAY(SELECT l_ztbh FROM tavrel WHERE l_id = id
                          UNION SELECT l_ztbh FROM tavrel_pending WHERE l_id = id AND l_xgbz = 2);
        ELSE
            sets := ARRAY(SELECT l_ztbh FROM wbjysj WHERE l_id = id
                          UNION SELECT l_ztbh FROM wbjysj_pending WHERE l_id = id AND l_xgbz = 2);
        END IF;
    END IF;
    RETURN coalesce((SELECT bool_or(p.checks_on) FROM check_params(sets) p
                     WHERE grant_of(u, p.l_ztbh) >= 0), false);
END $$;

-- The checks of values a user is typing: one row, or none while the checks are off.
CREATE FUNCTION check_value(p_kind text, p_set text, p_security text, p_day text, p_value text,
                            p_type text, p_quantity text, p_shares text, p_fee text,
                            p_application text, p_l_id text)
RETURNS TABLE (en_sqz bigint, d_sqzrq text, en_bdl bigint, vc_jcjg text, l_jcjb int,
               en_jgfd bigint, en_cxfd bigint)
LANGUAGE plpgsql STABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    u int := caller();
    nav boolean := p_kind = 'tavrel';
    set_id bigint := to_int(p_set);
    security bigint;
    day text;
    id bigint;
    value bigint;
    kind_type int;
    quantity bigint;
    shares bigint;
    fee bigint;
    application text := trimmed(p_application);
    prm record;
BEGIN
    IF set_id IS NULL THEN
        PERFORM refuse('请选择账套');
    END IF;
    IF grant_of(u, set_id) < 0 THEN
        PERFORM refuse(format('账套 %s 不存在', set_id));
    END IF;
    day := to_day(p_day);
    IF day IS NULL THEN
        PERFORM refuse(CASE WHEN nav THEN '行情日期无效' ELSE '确认日期无效' END);
    END IF;
    IF trimmed(p_security) <> '' THEN
        security := to_int(p_security);
        IF security IS NULL THEN
            PERFORM refuse('参数 l_zqnm 不是整数');
        END IF;
    END IF;
    IF trimmed(p_l_id) <> '' THEN
        id := require_id(p_l_id);
        PERFORM load_record(p_kind, id, u, false);
    END IF;
    SELECT * INTO prm FROM check_params(ARRAY[set_id]);
    IF NOT prm.checks_on THEN
        RETURN;
    END IF;
    IF nav THEN
        value := check_amount(p_value, 'en_xnjz', '虚拟净值', 9, true);
        RETURN QUERY SELECT v.en_sqz, v.d_sqzrq, v.en_bdl, v.vc_jcjg, v.l_jcjb, prm.warning,
                            prm.excess
        FROM nav_verdicts(u, ARRAY[ROW(1, id, set_id, security, day, value, NULL, NULL, NULL,
                                       NULL, NULL)::check_input]) v;
        RETURN;
    END IF;
    kind_type := to_int(p_type);
    IF kind_type IS NULL OR kind_type NOT BETWEEN 1 AND 3 THEN
        PERFORM refuse('交易类型应为 1 申购、2 赎回或 3 分红');
    END IF;
    value := check_amount(p_value, 'en_je', '金额', 8, true);
    quantity := check_amount(p_quantity, 'l_sl', '数量', 4, true);
    shares := check_amount(p_shares, 'en_feye', '份额余额', 4, false);
    fee := check_amount(p_fee, 'en_yjbc', '业绩报酬', 4, false);
    -- The dialog edits neither the application date nor the fee: a stored record's count.
    IF id IS NOT NULL THEN
        SELECT CASE WHEN application = '' THEN w.d_sqrq ELSE application END,
               coalesce(fee, w.en_yjbc)
        INTO application, fee FROM wbjysj w WHERE w.l_id = id;
    END IF;
    IF coalesce(application, '') <> '' AND to_day(application) IS NULL THEN
        PERFORM refuse('申请日期无效');
    END IF;
    RETURN QUERY SELECT v.en_sqz, v.d_sqzrq, v.en_bdl, v.vc_jcjg, v.l_jcjb, prm.tolerance,
                        prm.excess
    FROM trade_verdicts(u, ARRAY[ROW(1, id, set_id, security, day, value, kind_type, quantity,
                                     nullif(application, ''), fee, shares)::check_input]) v;
END $$;

-- A number of a check, at the scale; a blank one is Null unless required.
CREATE FUNCTION check_amount(p text, p_name text, p_label text, p_scale int, p_required boolean)
RETURNS bigint
LANGUAGE plpgsql IMMUTABLE SET search_path = tavrel, pg_temp AS $$
DECLARE
    v bigint;
BEGIN
    IF trimmed(p) = '' THEN
        IF p_required THEN
            PERFORM refuse(format('%s（%s）缺失', p_label, p_name));
        END IF;
        RETURN NULL;
    END IF;
    v := to_units(p, p_scale);
    IF v IS NULL THEN
        PERFORM refuse(format('%s（%s）不是有效的数值或超出范围：%s', p_label, p_name, trimmed(p)));
    END IF;
    RETURN v;
END $$;

CREATE FUNCTION "Tavrel_CheckValue"(p_l_ztbh text, p_l_zqnm text, p_d_hqrq text,
                                    p_en_xnjz text, p_l_id text)
RETURNS TABLE (en_sqz bigint, d_sqzrq text, en_bdl bigint, vc_jcjg text, l_jcjb int,
               en_jgfd bigint, en_cxfd bigint)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT * FROM check_value('tavrel', p_l_ztbh, p_l_zqnm, p_d_hqrq, p_en_xnjz, NULL, NULL,
                              NULL, NULL, NULL, p_l_id)
$$;

CREATE FUNCTION "Wbjysj_CheckValue"(p_l_ztbh text, p_l_zqnm text, p_d_qrrq text,
                                    p_l_jylx text, p_en_je text, p_l_sl text, p_en_feye text,
                                    p_en_yjbc text, p_d_sqrq text, p_l_id text)
RETURNS TABLE (en_sqz bigint, d_sqzrq text, en_bdl bigint, vc_jcjg text, l_jcjb int,
               en_jgfd bigint, en_cxfd bigint)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
    SELECT * FROM check_value('wbjysj', p_l_ztbh, p_l_zqnm, p_d_qrrq, p_en_je, p_l_jylx, p_l_sl,
                              p_en_feye, p_en_yjbc, p_d_sqrq, p_l_id)
$$;

-- ---------------------------------------------------------------- reasons

-- The reason of the call's operation, for log_action: set before the operation while the checks
-- are on for the account set of the version it puts in force (an empty one otherwise), for this
-- transaction only.
CREATE FUNCTION offer_reason(p_kind text, p_l_id text, p_reason text) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    id bigint := to_int(p_l_id);
    set_id bigint;
    reason text := '';
BEGIN
    IF trimmed(p_reason) <> '' THEN
        IF p_kind = 'tavrel' THEN
            set_id := coalesce((SELECT l_ztbh FROM tavrel_pending WHERE l_id = id AND l_xgbz = 2),
                               (SELECT l_ztbh FROM tavrel WHERE l_id = id));
        ELSE
            set_id := coalesce((SELECT l_ztbh FROM wbjysj_pending WHERE l_id = id AND l_xgbz = 2),
                               (SELECT l_ztbh FROM wbjysj WHERE l_id = id));
        END IF;
        IF EXISTS (SELECT 1 FROM check_params(ARRAY[set_id]) p WHERE p.checks_on) THEN
            reason := trimmed(p_reason);
        END IF;
    END IF;
    PERFORM set_config('tavrel.reason', reason, true);
END $$;

-- After the operation: refuses (so that the call changes nothing) when the version it put in
-- force is beyond the excess band and the call gave no reason.
CREATE FUNCTION require_reason(p_kind text, p_l_id text, p_reason text) RETURNS void
LANGUAGE plpgsql SET search_path = tavrel, pg_temp AS $$
DECLARE
    id bigint := to_int(p_l_id);
    level int;
BEGIN
    IF trimmed(p_reason) <> '' THEN
        RETURN;
    END IF;
    IF p_kind = 'tavrel' THEN
        SELECT v.l_jcjb INTO level
        FROM tavrel t, nav_verdicts(caller(), ARRAY[ROW(1, t.l_id, t.l_ztbh, t.l_zqnm, t.d_hqrq,
                                    t.en_xnjz, NULL, NULL, NULL, NULL, NULL)::check_input]) v
        WHERE t.l_id = id;
    ELSE
        SELECT v.l_jcjb INTO level
        FROM wbjysj t, trade_verdicts(caller(), ARRAY[ROW(1, t.l_id, t.l_ztbh, t.l_zqnm,
                                      t.d_qrrq, t.en_je, t.l_jylx, t.l_sl, t.d_sqrq, t.en_yjbc,
                                      t.en_feye)::check_input]) v
        WHERE t.l_id = id;
    END IF;
    IF level >= 2 THEN
        PERFORM refuse('记录超出变动阈值，须填写原因');
    END IF;
END $$;

-- log_action as before, the reason offered for the call's operation taken when none is given.
CREATE OR REPLACE FUNCTION log_action(p_kind text, p_id bigint, p_action text, p_user int,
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
    e.vc_reason := coalesce(nullif(p_reason, ''),
                            nullif(current_setting('tavrel.reason', true), ''));
    e.vc_values := nullif(p_values, '');
    e.vc_hash := log_entry_hash(previous, e);
    INSERT INTO oper_log SELECT e.*;
END $$;

-- The confirmations and verifications take the reason: offered before, required after.
DROP FUNCTION "Tavrel_fgqr"(text);
DROP FUNCTION "Tavrel_qyqr"(text);
DROP FUNCTION "Wbjysj_lsqr"(text);
DROP FUNCTION "Tavrel_Verify"(text, text, text);
DROP FUNCTION "Wbjysj_Verify"(text, text);
DO $$
DECLARE
    m record;
BEGIN
    FOR m IN SELECT * FROM (VALUES
        ('Tavrel_fgqr', 'tavrel', 'p_l_id text, p_vc_reason text',
         'confirm_record(''tavrel'', p_l_id, ''overwrite'')'),
        ('Tavrel_qyqr', 'tavrel', 'p_l_id text, p_vc_reason text',
         'confirm_record(''tavrel'', p_l_id, ''discard'')'),
        ('Wbjysj_lsqr', 'wbjysj', 'p_l_id text, p_vc_reason text',
         'confirm_record(''wbjysj'', p_l_id, ''none'')'),
        ('Tavrel_Verify', 'tavrel', 'p_l_id text, p_l_qrbfg text, p_l_version text, p_vc_reason text',
         'verify_record(''tavrel'', p_l_id, p_l_qrbfg, true, p_l_version)'),
        ('Wbjysj_Verify', 'wbjysj', 'p_l_id text, p_l_version text, p_vc_reason text',
         'verify_record(''wbjysj'', p_l_id, NULL, false, p_l_version)')
    ) AS v (method, kind, params, helper_call) LOOP
        EXECUTE format('CREATE FUNCTION %I(%s) RETURNS void LANGUAGE sql SECURITY DEFINER '
                       'SET search_path = tavrel, pg_temp AS %L', m.method, m.params,
                       format(E'\n    SELECT offer_reason(%L, p_l_id, p_vc_reason);'
                              || E'\n    SELECT %s;'
                              || E'\n    SELECT require_reason(%L, p_l_id, p_vc_reason);\n',
                              m.kind, m.helper_call, m.kind));
    END LOOP;
END $$;

REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA tavrel FROM PUBLIC;
GRANT EXECUTE ON FUNCTION "Tavrel_fgqr"(text, text), "Tavrel_qyqr"(text, text),
    "Wbjysj_lsqr"(text, text), "Tavrel_Verify"(text, text, text, text),
    "Wbjysj_Verify"(text, text, text), record_verdicts(text, check_input[]),
    checks_answer_on(text, text, text),
    "Tavrel_CheckValue"(text, text, text, text, text),
    "Wbjysj_CheckValue"(text, text, text, text, text, text, text, text, text, text)
    TO tavrel_desktop;
GRANT USAGE ON TYPE check_input, check_verdict TO tavrel_desktop;

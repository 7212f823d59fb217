-- The lists' text search folds the case of ASCII letters only, whatever the database's
-- locale, as the embedded service's does: the searched texts are compared as bytes.

CREATE OR REPLACE FUNCTION "Tavrel_list"(p_fundid text, p_begindate text, p_enddate text, p_l_qrzt text,
                              p_cbbwb text, p_edtwb text, p_cbbzq text, p_edtzq text,
                              p_vc_maker text)
RETURNS SETOF tavrel_row
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    f list_filter := read_list_filter(caller(), p_fundid, p_begindate, p_enddate, p_l_qrzt,
                                      p_cbbwb, p_edtwb, p_cbbzq, p_edtzq, p_vc_maker);
BEGIN
    RETURN QUERY
    SELECT t.l_id, t.l_ztbh, a.vc_name, t.d_hqrq, t.l_zqnm, t.vc_zqdm, t.vc_zqjc, t.en_xnjz,
        t.l_qrzt, t.vc_wbjjzh, t.vc_wbkhmc, t.vc_wbjjdm, t.vc_wbjjmc, t.en_feye, t.vc_glyjbh,
        t.vc_wjmc, t.d_qrsj, t.vc_qrr, t.d_modify, t.vc_maker, t.vc_maker0, t.d_check,
        t.vc_fhr, t.l_xgbz
    FROM tavrel t JOIN account_sets a ON a.l_id = t.l_ztbh
    WHERE t.l_ztbh = ANY (f.sets) AND t.d_hqrq BETWEEN f.d_begin AND f.d_end
        AND (f.state IS NULL OR t.l_qrzt = f.state)
        AND (f.patterns[1] IS NULL OR t.vc_wbjjzh COLLATE "C" ILIKE f.patterns[1] ESCAPE '\')
        AND (f.patterns[2] IS NULL OR t.vc_wbkhmc COLLATE "C" ILIKE f.patterns[2] ESCAPE '\')
        AND (f.patterns[3] IS NULL OR t.vc_wbjjdm COLLATE "C" ILIKE f.patterns[3] ESCAPE '\')
        AND (f.patterns[4] IS NULL OR t.vc_wbjjmc COLLATE "C" ILIKE f.patterns[4] ESCAPE '\')
        AND (f.patterns[5] IS NULL OR t.vc_zqdm COLLATE "C" ILIKE f.patterns[5] ESCAPE '\')
        AND (f.patterns[6] IS NULL OR t.vc_zqjc COLLATE "C" ILIKE f.patterns[6] ESCAPE '\')
        AND (f.makers IS NULL OR t.vc_maker = ANY (f.makers)
             OR (f.without_maker AND coalesce(t.vc_maker, '') = ''))
    ORDER BY t.l_ztbh, t.d_hqrq, t.l_id;
END $$;

CREATE OR REPLACE FUNCTION "Wbjysj_list"(p_fundid text, p_begindate text, p_enddate text, p_l_qrzt text,
                              p_cbbwb text, p_edtwb text, p_cbbzq text, p_edtzq text,
                              p_vc_maker text)
RETURNS SETOF wbjysj_row
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = tavrel, pg_temp AS $$
DECLARE
    f list_filter := read_list_filter(caller(), p_fundid, p_begindate, p_enddate, p_l_qrzt,
                                      p_cbbwb, p_edtwb, p_cbbzq, p_edtzq, p_vc_maker);
BEGIN
    RETURN QUERY
    SELECT t.l_id, t.l_ztbh, a.vc_name, t.d_qrrq, t.l_zqnm, t.vc_zqdm, t.vc_zqjc, t.l_jylx,
        t.en_je, t.l_sl, t.l_qrzt, t.vc_wbjjzh, t.vc_wbkhmc, t.vc_wbjjdm, t.vc_wbjjmc,
        t.d_sqrq, t.en_yjbc, t.en_feye, t.vc_glyjbh, t.vc_wjmc, t.d_qrsj, t.vc_qrr,
        t.d_modify, t.vc_maker, t.vc_maker0, t.d_check, t.vc_fhr, t.l_xgbz
    FROM wbjysj t JOIN account_sets a ON a.l_id = t.l_ztbh
    WHERE t.l_ztbh = ANY (f.sets) AND t.d_qrrq BETWEEN f.d_begin AND f.d_end
        AND (f.state IS NULL OR t.l_qrzt = f.state)
        AND (f.patterns[1] IS NULL OR t.vc_wbjjzh COLLATE "C" ILIKE f.patterns[1] ESCAPE '\')
        AND (f.patterns[2] IS NULL OR t.vc_wbkhmc COLLATE "C" ILIKE f.patterns[2] ESCAPE '\')
        AND (f.patterns[3] IS NULL OR t.vc_wbjjdm COLLATE "C" ILIKE f.patterns[3] ESCAPE '\')
        AND (f.patterns[4] IS NULL OR t.vc_wbjjmc COLLATE "C" ILIKE f.patterns[4] ESCAPE '\')
        AND (f.patterns[5] IS NULL OR t.vc_zqdm COLLATE "C" ILIKE f.patterns[5] ESCAPE '\')
        AND (f.patterns[6] IS NULL OR t.vc_zqjc COLLATE "C" ILIKE f.patterns[6] ESCAPE '\')
        AND (f.makers IS NULL OR t.vc_maker = ANY (f.makers)
             OR (f.without_maker AND coalesce(t.vc_maker, '') = ''))
    ORDER BY t.l_ztbh, t.d_qrrq, t.l_id;
END $$;

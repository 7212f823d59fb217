-- A security's earlier virtual NAVs in an account set, which the value checks read for every
-- record they judge.
CREATE INDEX tavrel_by_security ON tavrel (l_ztbh, l_zqnm, d_hqrq);

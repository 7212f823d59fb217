#pragma once

// The baseline of the list benchmarks: the virtual NAV list's rows and columns straight from the
// tables (a pending modification's values beside the ones in force, as the list carries them),
// in the list's order, stepped with SQLite's C API and every column read (texts as
// bytes), as a writer of the answer would read them.

#include <sqlite3.h>

namespace bench {

inline constexpr char BareListSql[]
    = "SELECT t.l_id, t.l_ztbh, a.vc_name, t.d_hqrq, t.l_zqnm, t.vc_zqdm, t.vc_zqjc, t.en_xnjz, "
      "t.l_qrzt, t.vc_wbjjzh, t.vc_wbkhmc, t.vc_wbjjdm, t.vc_wbjjmc, t.en_feye, t.vc_glyjbh, "
      "t.vc_wjmc, t.d_qrsj, t.vc_qrr, t.d_modify, t.vc_maker, t.vc_maker0, t.d_check, t.vc_fhr, "
      "t.l_xgbz, t.l_version, p.l_ztbh, p.d_hqrq, p.l_zqnm, p.vc_zqdm, p.vc_zqjc, p.en_xnjz, "
      "p.en_feye FROM tavrel t JOIN account_sets a ON a.l_id = t.l_ztbh "
      "LEFT JOIN tavrel_pending p ON t.l_xgbz >= 2 AND p.l_id = t.l_id AND p.l_xgbz = 2 "
      "ORDER BY t.l_ztbh, t.d_hqrq, t.l_id";

/** Steps the bare SELECT; the number of rows, -1 on an error. `checksum` takes what was read. */
inline long long bareListSelect(sqlite3 *db, long long &checksum)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, BareListSql, -1, &stmt, nullptr) != SQLITE_OK)
        return -1;
    long long rows = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                checksum += sqlite3_column_int64(stmt, c);
                break;
            case SQLITE_TEXT:
                checksum += sqlite3_column_bytes(stmt, c) + *sqlite3_column_text(stmt, c);
                break;
            default:
                break;
            }
        }
    }
    sqlite3_finalize(stmt);
    return rows;
}

} // namespace bench

#pragma once

#include "platform/core/recordset.h"
#include "platform/core/result.h"
#include "recordkind.h"

/** What a record dialog reads its record for. */
enum class TRecordReadPurpose { View, Edit };

/**
 * Reads one record as its dialog shows it (the kind's item method, "Tavrel_Item"): `l_id`,
 * `Verify` and, when changes wait for a checker, `Action` ("Edit" to edit it, "View"
 * otherwise), so that a pending change comes with the version in force. A read changes
 * nothing and is no command. A refused read shows the service's message, when it has one,
 * under the kind's caption and fails with an empty text; an answer that is no record set fails
 * with the reader's error, shown to nobody.
 */
Result<TRecordsetPtr> ReadRecordVersions(const TRecordKind &kind, int recordId, bool verifyRequired,
                                         TRecordReadPurpose purpose);

// The fields of the answers other than the records of a kind (those are described with the
// kind's columns in recordkinds.h): one description, which both business services write their
// record-set answers with.
#pragma once

#include "platform/core/recordset.h"

#include <vector>

namespace answers {

/** Tavrel_CheckHqtx, Tavrel_CheckHqcz and their FH forms. */
const std::vector<FieldDef> &quoteChecks();
/** Get_SysParam_Encrypt and Get_SysParam_Encrypt_ByParam. */
const std::vector<FieldDef> &cipherParams();
/** Stock_List. */
const std::vector<FieldDef> &stocks();
/** Stock_Info_Item. */
const std::vector<FieldDef> &stockInfo();
/** SysMngUserList_AJS. */
const std::vector<FieldDef> &users();
/** Book_List. */
const std::vector<FieldDef> &books();
/** Account_List_Valuate: the fields of Book_List, then the account set's details. */
const std::vector<FieldDef> &valuatedBooks();
/** Dict_Items. */
const std::vector<FieldDef> &dictionary();
/** Module_Info. */
const std::vector<FieldDef> &moduleInfo();
/** UserDefaultGet. */
const std::vector<FieldDef> &userDefaults();

/** Column mappings saved for import: source, header, mapping, time. */
const std::vector<FieldDef> &importMappings();
/** External fund accounts and codes resolved to account sets and securities. */
const std::vector<FieldDef> &fundMaps();
/** Sys_ImportedLines: the sheet and line of each row of a file imported before. */
const std::vector<FieldDef> &importedLines();
/** Sys_SodReport: each verification of a change (its log entry's number, the record, its
    account set, when, the action, the checker, the makers joined by ",") and l_wg 1 when the
    checker is one of the makers. */
const std::vector<FieldDef> &sodReport();

/** Sys_UserList, Sys_AccountSetList and the other lists of reference data: the columns of the
    kind of this name (referencekinds.h), in order. */
const std::vector<FieldDef> &referenceList(const char *kindName);
/** Sys_PriceList: the valuation prices with their security's code and short name. */
const std::vector<FieldDef> &valuationPrices();

} // namespace answers

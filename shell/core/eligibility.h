#pragma once

#include "framework/core/recordcommand.h"
#include "platform/core/accountsetright.h"
#include "platform/core/variant.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TADODataSet;
class TListFrameCore;
class TRecordset;
class TpsADOData;

namespace Shell {

/** The record operations whose reach the main window decides: the list's commands' own
    (Confirm to Undo; an Import is judged by nobody). */
using RecordOperation = TRecordOperation;
inline constexpr int kRecordOperationCount = kJudgedOperationCount;

/** The operation a batch request names: "actqr", "edit", "delete", "verify" or "undo" in any
    case, read with the names the list asks with (RecordOperationOfName); None for every other
    name. */
RecordOperation recordOperation(const QString &name);

/** The state fields of one record that decide what may be done to it. Integer fields read
    Null as 0, text fields Null as the empty text. */
struct RecordState
{
    bool hasBook = false; // L_ZTBH is not empty
    int book = 0;
    qint64 confirmState = 0;    // L_QRZT: 1 unconfirmed, 2 confirmed, 3 discarded
    bool hasChangeFlag = false; // the list delivers L_XGBZ
    qint64 changeFlag = 0;      // 0 nothing pending, 1 added, 2 modified, 3 deleted
    bool hasMaker = false;      // the list delivers VC_MAKER
    QString maker;              // the user who made the pending change
    bool hasSecurity = false;   // L_ZQNM is not empty
};

/** Where the state fields are in a list's fields, -1 for one the list does not deliver. */
struct RecordStateFields
{
    int book = -1;
    int confirmState = -1;
    int changeFlag = -1;
    int maker = -1;
    int security = -1;
};

/** Finds the state fields by name, ignoring case. */
RecordStateFields recordStateFields(const TRecordset &rs);
RecordStateFields recordStateFields(const TADODataSet &ds);
/** The state of the current record. */
RecordState recordState(const TRecordset &rs, const RecordStateFields &fields);
RecordState recordState(const TADODataSet &ds, const RecordStateFields &fields);

/**
 * Whether a record may take part in an operation. `grant` holds the user's rights on the
 * record's account set (not consulted for a record without one); `currentUser` is the decimal
 * text of the logged-in user's number, who may never verify his own change.
 */
bool recordQualifies(RecordOperation op, const RecordState &state, int grant, bool verifyEnabled,
                     const QString &currentUser);

/** What the window knows when it judges the records of a list frame. */
struct EligibilityContext
{
    /** The frame asked about is the frame of the selected navigation node. */
    bool frameIsSelected = false;
    int currentUserId = 0;
    /** The user's rights on an account set; none given means no rights anywhere. */
    std::function<int(int book)> bookGrant;
};

/**
 * The records of a frame an operation may touch, judged afresh: Null when none qualifies,
 * otherwise an array whose element 0 is their number k and elements 1..k their keys. Single
 * select judges the current record; multi-select judges the ticked records in tick order,
 * each found by key in a read-only clone of the list's record set (the list's cursor stays),
 * and the array then has one element more than there are ticked records.
 */
Variant collectEligible(const TListFrameCore &frame, RecordOperation op,
                        const EligibilityContext &context);

/**
 * The same answers as collectEligible, for the idle updates that ask for them over and over:
 * in multi-select mode the ticked records are judged once for every operation together and
 * the answers kept until the records, the order or filter of the list, the ticks, the
 * verification switch, the user or one of the rights they rest on change. Records looked up
 * once stay known while the list's record set is unchanged, so a new tick costs one look-up.
 */
class EligibilityCache
{
public:
    EligibilityCache();
    ~EligibilityCache();
    EligibilityCache(const EligibilityCache &) = delete;
    EligibilityCache &operator=(const EligibilityCache &) = delete;

    Variant collect(const TListFrameCore &frame, RecordOperation op,
                    const EligibilityContext &context);
    /** Forgets everything judged so far. */
    void clear();
    /** How many times the ticked records were judged anew (for tests of the caching). */
    int rounds() const { return m_rounds; }

private:
    struct Fact
    {
        bool found = false;
        int bookSlot = -1; // index into m_books, -1 without an account set
        RecordState state;
    };
    bool answersCurrent(const TListFrameCore &frame, const EligibilityContext &context) const;
    void judge(const TListFrameCore &frame, const EligibilityContext &context);
    void takeRecords(const TListFrameCore &frame);
    const Fact &factOf(const Variant &key);
    /** The fact of a key whose record is at store row `row` (-1: not shown). */
    const Fact &takeFact(const Variant &key, int row);
    /** New records without a key index: the ticked keys of an integer key column found in one
        pass over that column, as rowOfKey would find them; keys it cannot place are left to
        factOf. */
    void findTickedInOnePass(const TVariantList &ticked);
    /** The store row of the record with a one-field key, -1 when it is not shown. */
    int rowOfKey(const Variant &key) const;

    // What the facts rest on: the record set in one state (versions are never reused). It is
    // read only while judging, when the list holds it.
    const TRecordset *m_records = nullptr;
    quint64 m_recordsetVersion = 0;
    QString m_lookField;
    int m_keyColumn = -1;                  // the key field of a one-field key, else -1
    std::unique_ptr<TpsADOData> m_locator; // keys of several fields, while judging
    RecordStateFields m_fields;
    std::unordered_map<Variant, Fact, VariantHash> m_facts;
    std::vector<int> m_books; // distinct account sets of the facts

    // What the answers rest on besides the facts.
    bool m_answersValid = false;
    const void *m_selection = nullptr;
    quint64 m_selectionVersion = 0;
    bool m_verifyEnabled = false;
    int m_userId = 0;
    std::vector<int> m_grants; // rights per entry of m_books when judged
    std::array<Variant, kRecordOperationCount> m_answers;
    int m_rounds = 0;
};

/** Whether a frame's view action applies: it is the selected node's frame, it shows records
    and, in multi-select mode, exactly one is ticked. */
bool openEnabled(const TListFrameCore &frame, bool frameIsSelected);

/** Whether an operation finds records to work on (confirm, delete, verify, undo). */
bool operationEnabled(EligibilityCache &cache, const TListFrameCore &frame, RecordOperation op,
                      const EligibilityContext &context);

/** Whether editing applies: exactly one record qualifies and, in multi-select mode, exactly
    one is ticked. */
bool editEnabled(EligibilityCache &cache, const TListFrameCore &frame,
                 const EligibilityContext &context);

} // namespace Shell

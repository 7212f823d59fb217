/*
 * Decides which records of a list frame an operation may touch and returns their keys in a Variant
 * answer, Null when none qualifies. Both collecting paths first pass judgedDataSet, then read a
 * record's state fields, ask the context for the user's grant on its account set and put both to
 * recordQualifies. collectEligible does so afresh per call, while EligibilityCache keeps facts per
 * key, grants per account set and one answer per operation. The cache reuses those answers only
 * after answersCurrent has compared what they rest on.
 */
#include "eligibility.h"

#include "framework/core/tlistframecore.h"
#include "platform/core/dataset.h"
#include "platform/core/recordset.h"
#include "platform/core/rowstore.h"
#include "service/core/psadodb.h"

#include <algorithm>

namespace Shell {

namespace {

// findFields picks these by position, so a change of order here must be made there too.
const QString kStateFieldNames[]
    = {QStringLiteral("L_ZTBH"), QStringLiteral("L_QRZT"), QStringLiteral("L_XGBZ"),
       QStringLiteral("VC_MAKER"), QStringLiteral("L_ZQNM")};

template <typename Fields>
RecordStateFields findFields(const Fields &fields)
{
    RecordStateFields f;
    f.book = fields.fieldIndex(kStateFieldNames[0]);
    f.confirmState = fields.fieldIndex(kStateFieldNames[1]);
    f.changeFlag = fields.fieldIndex(kStateFieldNames[2]);
    f.maker = fields.fieldIndex(kStateFieldNames[3]);
    f.security = fields.fieldIndex(kStateFieldNames[4]);
    return f;
}

// ok stays false on the empty branch, so an empty value and one that does not convert both end as
// 0.
qint64 integerOf(const Variant &value)
{
    bool ok = false;
    const qint64 v = value.isEmpty() ? 0 : value.toInt(&ok);
    return ok ? v : 0;
}

bool hasText(const Variant &value)
{
    return !value.isEmpty() && !value.toString().isEmpty();
}

// `read(column)` gives the current record's value of a field.
template <typename Read>
RecordState stateOf(const RecordStateFields &f, Read read)
{
    RecordState s;
    // hasBook, not book, tells whether there is an account set: a text that is no number gives
    // book 0 with hasBook true. A missing column is never read and leaves the defaults.
    if (f.book >= 0) {
        const Variant book = read(f.book);
        s.hasBook = hasText(book);
        s.book = s.hasBook ? int(integerOf(book)) : 0;
    }
    if (f.confirmState >= 0)
        s.confirmState = integerOf(read(f.confirmState));
    s.hasChangeFlag = f.changeFlag >= 0;
    if (s.hasChangeFlag)
        s.changeFlag = integerOf(read(f.changeFlag));
    s.hasMaker = f.maker >= 0;
    if (s.hasMaker)
        s.maker = read(f.maker).toString();
    s.hasSecurity = f.security >= 0 && hasText(read(f.security));
    return s;
}

// The state of a store row read straight from its cells where they are integers, without
// building values. The maker is read only for a pending change: no rule asks for it otherwise.
RecordState stateOfRow(const pz::RowStore &store, const RecordStateFields &f, int row)
{
    // Only the two integer types are taken from the cell; any other type goes through integerOf,
    // so it converts just as in stateOf.
    const auto integer = [&store, row](int c) -> qint64 {
        if (c < 0 || store.isNull(c, row))
            return 0;
        const FieldType type = store.field(c).type;
        if (type == FieldType::Integer || type == FieldType::BigInt)
            return store.intAt(c, row);
        return integerOf(store.value(c, row));
    };
    // The counterpart of hasText for a raw cell: a Bytes cell needs at least one byte, while a
    // non-null cell of another storage counts whatever its value, so an integer 0 is still an
    // account set.
    const auto filled = [&store, row](int c) {
        if (c < 0 || store.isNull(c, row))
            return false;
        return store.column(c).storage != pz::RowStore::Storage::Bytes
               || !store.bytesAt(c, row).empty();
    };
    RecordState s;
    s.hasBook = filled(f.book);
    s.book = s.hasBook ? int(integer(f.book)) : 0;
    s.confirmState = integer(f.confirmState);
    s.hasChangeFlag = f.changeFlag >= 0;
    s.changeFlag = integer(f.changeFlag);
    s.hasMaker = f.maker >= 0;
    // A rule that compared the maker without a pending change would find an empty text here but
    // the real one in stateOf, and the cache would then differ from collectEligible.
    if (s.hasMaker && s.changeFlag > 0 && !store.isNull(f.maker, row))
        s.maker = store.value(f.maker, row).toString();
    s.hasSecurity = filled(f.security);
    return s;
}

// A record without an account set passes whatever the grant. Otherwise the rights are bits: grant
// 6 holds right 2 (6 & 2 = 2) but not right 1 (6 & 1 = 0).
bool rightGiven(const RecordState &state, int grant, int right)
{
    return !state.hasBook || (grant & right) != 0;
}

// The test matters because calling an empty std::function throws.
int grantOf(const EligibilityContext &context, int book)
{
    return context.bookGrant ? context.bookGrant(book) : 0;
}

// The data set whose records may be judged for the operation; nullptr when the answer is Null
// whatever the records hold.
const TADODataSet *judgedDataSet(const TListFrameCore &frame, RecordOperation op,
                                 const EligibilityContext &context)
{
    // EligibilityCache::collect uses op as an index into m_answers after this check, so the range
    // test also keeps that index within the array.
    if (int(op) < 0 || int(op) >= kRecordOperationCount || !context.frameIsSelected)
        return nullptr;
    // recordQualifies does not look at verifyEnabled for these two operations, so they have to be
    // refused here.
    if (!frame.VerifyEnabled() && (op == RecordOperation::Undo || op == RecordOperation::Verify))
        return nullptr;
    // The callers dereference the record set without a test of their own and rely on this one.
    if (!frame.HasRecords() || !frame.DataSet()->recordset())
        return nullptr;
    if (frame.MultiSelect() && frame.SelectedIDs()->Count() == 0)
        return nullptr;
    return frame.DataSet();
}

// Gives the same form as the multi-select answer, {1, key}, with the frame's current node as the
// key.
Variant judgeCurrentRecord(const TListFrameCore &frame, const TADODataSet &ds, RecordOperation op,
                           const EligibilityContext &context)
{
    const RecordState state = recordState(ds, recordStateFields(ds));
    const int grant = state.hasBook ? grantOf(context, state.book) : 0;
    if (!recordQualifies(op, state, grant, frame.VerifyEnabled(),
                         QString::number(context.currentUserId)))
        return Variant::null();
    return Variant::array({1, frame.CurrentNodeID()});
}

} // namespace

RecordOperation recordOperation(const QString &name)
{
    return RecordOperationOfName(name);
}

RecordStateFields recordStateFields(const TRecordset &rs)
{
    return findFields(rs);
}

RecordStateFields recordStateFields(const TADODataSet &ds)
{
    return findFields(ds);
}

RecordState recordState(const TRecordset &rs, const RecordStateFields &fields)
{
    return stateOf(fields, [&rs](int column) { return rs.value(column); });
}

RecordState recordState(const TADODataSet &ds, const RecordStateFields &fields)
{
    return stateOf(fields, [&ds](int column) { return ds.fieldValue(column); });
}

bool recordQualifies(RecordOperation op, const RecordState &s, int grant, bool verifyEnabled,
                     const QString &currentUser)
{
    // These are not opposites: when the list has no change flag, or the flag is negative, both are
    // false and the rules that need either one refuse.
    const bool nothingPending = s.hasChangeFlag && s.changeFlag == 0;
    const bool somethingPending = s.hasChangeFlag && s.changeFlag > 0;
    switch (op) {
    // With verification on, a change flag of 0, 1 or 2 can be edited, but a list without the flag
    // allows no editing. An unconfirmed record with flag 2 can thus be edited again, while Delete
    // refuses it until nothing is pending.
    case RecordOperation::Edit:
        return rightGiven(s, grant, AccountSetRight::Edit) && s.confirmState == 1
               && (!verifyEnabled || (s.hasChangeFlag && s.changeFlag != 3));
    case RecordOperation::Undo:
        return rightGiven(s, grant, AccountSetRight::Edit) && somethingPending;
    // Only state 2 blocks deletion, so a state that reads as 0 because it is Null or not delivered
    // passes, unlike in Edit and Confirm.
    case RecordOperation::Delete:
        return rightGiven(s, grant, AccountSetRight::Delete) && s.confirmState != 2
               && (!verifyEnabled || nothingPending);
    case RecordOperation::Verify:
        // The maker of a change never verifies it himself.
        return rightGiven(s, grant, AccountSetRight::Verify) && somethingPending && s.hasMaker
               && s.maker != currentUser;
    case RecordOperation::Confirm:
        // Confirming takes the value into the account set's prices: it needs an account set
        // and a known security.
        return s.hasBook && (grant & AccountSetRight::Confirm) != 0 && s.confirmState == 1
               && s.hasSecurity && (!verifyEnabled || nothingPending);
    case RecordOperation::Import:
    case RecordOperation::None:
        break;
    }
    return false;
}

Variant collectEligible(const TListFrameCore &frame, RecordOperation op,
                        const EligibilityContext &context)
{
    const TADODataSet *ds = judgedDataSet(frame, op, context);
    if (!ds)
        return Variant::null();
    if (!frame.MultiSelect())
        return judgeCurrentRecord(frame, *ds, op, context);

    // The ticked records are found in a copy of the list, so that its cursor stays.
    TpsADOData records;
    records.SetSortFields(frame.LookField());
    records.SetRecordset(ds->recordset()->clone());
    // rs is the set that Locate moves, so recordState(rs, fields) below reads the record just
    // found. The field positions hold for the whole set and are looked up once.
    const TRecordset &rs = *records.Recordset();
    const RecordStateFields fields = recordStateFields(rs);
    const QString user = QString::number(context.currentUserId);
    const TVariantList &ticked = *frame.SelectedIDs();
    Variant answer = Variant::null();
    int hits = 0;
    for (const Variant &key : ticked.items()) {
        if (!records.Locate(key, 1))
            continue;
        const RecordState state = recordState(rs, fields);
        const int grant = state.hasBook ? grantOf(context, state.book) : 0;
        if (!recordQualifies(op, state, grant, frame.VerifyEnabled(), user))
            continue;
        // The array is made at the first hit, so that no hit leaves the answer Null. With 5 ticks
        // of which 2 qualify it has 6 elements, {2, key, key} and three unused ones; readers must
        // go by element 0, not by the length.
        if (hits == 0)
            answer = Variant::array(ticked.Count() + 1);
        answer.setAt(++hits, key);
    }
    if (hits > 0)
        answer.setAt(0, hits);
    return answer;
}

// --- the cache ---

EligibilityCache::EligibilityCache() = default;

// Defined here because deleting m_locator needs the complete TpsADOData, which the header only
// declares.
EligibilityCache::~EligibilityCache() = default;

// Resetting m_answersValid is enough to force a new round, so the remembered user, verification
// switch and selection version may stay. m_rounds goes on counting.
void EligibilityCache::clear()
{
    m_records = nullptr;
    m_recordsetVersion = 0;
    m_lookField.clear();
    m_keyColumn = -1;
    m_locator.reset();
    m_facts.clear();
    m_books.clear();
    m_answersValid = false;
    m_selection = nullptr;
    m_grants.clear();
    m_answers = {};
}

Variant EligibilityCache::collect(const TListFrameCore &frame, RecordOperation op,
                                  const EligibilityContext &context)
{
    const TADODataSet *ds = judgedDataSet(frame, op, context);
    if (!ds)
        return Variant::null();
    // One record is judged faster than its judgement could be checked.
    if (!frame.MultiSelect())
        return judgeCurrentRecord(frame, *ds, op, context);
    // A round fills the answers of all operations, so the next question about another operation
    // costs only this check. judgedDataSet must come first, since answersCurrent dereferences the
    // record set.
    if (!answersCurrent(frame, context))
        judge(frame, context);
    return m_answers[size_t(op)];
}

bool EligibilityCache::answersCurrent(const TListFrameCore &frame,
                                      const EligibilityContext &context) const
{
    const TRecordset *rs = frame.DataSet()->recordset().get();
    const TVariantList *ticked = frame.SelectedIDs();
    // m_records is only compared here, never dereferenced, so it does no harm if that set is gone.
    // The version tells a new set at the same address from the old one.
    if (!m_answersValid || rs != m_records || rs->version() != m_recordsetVersion
        || frame.LookField() != m_lookField || ticked != m_selection
        || ticked->version() != m_selectionVersion || frame.VerifyEnabled() != m_verifyEnabled
        || context.currentUserId != m_userId)
        return false;
    // Rights carry no version, so they are asked for again on each call, but once per account set:
    // 200 ticked records in 3 account sets cost 3 calls.
    for (size_t i = 0; i < m_books.size(); ++i) {
        if (grantOf(context, m_books[i]) != m_grants[i])
            return false;
    }
    return true;
}

// Facts and books must be dropped together, because each fact's bookSlot is an index into m_books.
void EligibilityCache::takeRecords(const TListFrameCore &frame)
{
    const TRecordset *rs = frame.DataSet()->recordset().get();
    m_facts.clear();
    m_books.clear();
    m_records = rs;
    m_recordsetVersion = rs->version();
    m_lookField = frame.LookField();
    m_fields = recordStateFields(*rs);
    const QStringList &keyFields = frame.KeyFields();
    // A key of several fields, or one whose field is not in the set, leaves a negative column,
    // which sends factOf to m_locator instead of the store.
    m_keyColumn = keyFields.size() == 1 ? rs->fieldIndex(keyFields.first().trimmed()) : -1;
}

int EligibilityCache::rowOfKey(const Variant &key) const
{
    // The record set's key index, shared by its clones: the first shown record with the key.
    const pz::RowStore &store = m_records->store();
    pz::CellKey cell;
    if (key.isEmpty() || !pz::toCellKey(store, m_keyColumn, key, cell))
        return -1;
    const pz::RowStore::KeyIndex &index = store.keyIndex(m_keyColumn, false);
    // Rows can share a key, and the store also holds rows the list does not show. If the chain
    // gives row 4 and then row 9, and row 4 has no position, the result is 9.
    for (int row = store.firstRowWithKey(m_keyColumn, index, cell); row >= 0;
         row = index.next[size_t(row)]) {
        if (m_records->positionOfRow(row) >= 0)
            return row;
    }
    return -1;
}

// The returned reference stays valid while further facts are added, since an unordered_map does
// not move its elements when it grows.
const EligibilityCache::Fact &EligibilityCache::factOf(const Variant &key)
{
    if (m_keyColumn >= 0) {
        // The search comes first because rowOfKey, being an argument, would run before takeFact
        // could notice a known key.
        const auto it = m_facts.find(key);
        return it != m_facts.end() ? it->second : takeFact(key, rowOfKey(key));
    }
    // A key that is not found is stored as well, with found false, so it is not searched again
    // while the records stay the same.
    const auto [it, added] = m_facts.try_emplace(key);
    Fact &fact = it->second;
    if (!added)
        return fact;
    if (m_locator->Locate(key, 1)) {
        fact.found = true;
        fact.state = recordState(*m_locator->Recordset(), m_fields);
    }
    if (fact.state.hasBook) {
        // For a new account set the search ends at the vector's size, which is the index push_back
        // then fills. With books {7, 12}, 12 gets slot 1 and 30 gets slot 2. The slot is computed
        // before push_back, which may invalidate the iterator.
        const auto slot = std::find(m_books.begin(), m_books.end(), fact.state.book);
        fact.bookSlot = int(slot - m_books.begin());
        if (slot == m_books.end())
            m_books.push_back(fact.state.book);
    }
    return fact;
}

const EligibilityCache::Fact &EligibilityCache::takeFact(const Variant &key, int row)
{
    const auto [it, added] = m_facts.try_emplace(key);
    Fact &fact = it->second;
    if (!added)
        return fact;
    // Without a row the state keeps its defaults, so hasBook is false and no slot is given.
    fact.found = row >= 0;
    if (fact.found)
        fact.state = stateOfRow(m_records->store(), m_fields, row);
    if (fact.state.hasBook) {
        const auto slot = std::find(m_books.begin(), m_books.end(), fact.state.book);
        fact.bookSlot = int(slot - m_books.begin());
        if (slot == m_books.end())
            m_books.push_back(fact.state.book);
    }
    return fact;
}

void EligibilityCache::findTickedInOnePass(const TVariantList &ticked)
{
    const pz::RowStore &store = m_records->store();
    const pz::RowStore::Storage storage = store.column(m_keyColumn).storage;
    // With an index at hand single look-ups are cheap already, and the pass below reads the column
    // with intAt, which suits integer storage only.
    if (store.hasKeyIndex(m_keyColumn)
        || (storage != pz::RowStore::Storage::Int32 && storage != pz::RowStore::Storage::Int64))
        return;
    // A key in the column's form: integers as they are, other values as a look-up reads them.
    const auto intKey = [&](const Variant &key, qint64 &value) {
        if (key.type() == Variant::Integer) {
            value = key.toInt();
            return true;
        }
        pz::CellKey cell;
        if (key.isEmpty() || !pz::toCellKey(store, m_keyColumn, key, cell) || cell.null
            || cell.wide)
            return false;
        value = cell.i;
        return true;
    };
    // Each ticked key with the first shown row holding it (none yet).
    std::unordered_map<qint64, int> rowOf;
    rowOf.reserve(size_t(ticked.Count()));
    for (const Variant &key : ticked.items()) {
        qint64 value = 0;
        if (intKey(key, value))
            rowOf.emplace(value, -1);
    }
    if (rowOf.empty())
        return;
    const int rows = store.rowCount();
    for (int row = 0; row < rows; ++row) {
        // A null cell holds no key; without this, whatever integer is read from it could match a
        // ticked one.
        if (store.isNull(m_keyColumn, row))
            continue;
        const auto it = rowOf.find(store.intAt(m_keyColumn, row));
        // A row is taken only while none is set, so the first shown one wins: if rows 3, 8 and 11
        // hold the key and 3 is not shown, the result is 8.
        if (it != rowOf.end() && it->second < 0 && m_records->positionOfRow(row) >= 0)
            it->second = row;
    }
    // Keys still at -1 are recorded too, as not found; otherwise factOf would look them up again
    // through the key index. rowOf.at finds its entry because intKey accepted the same key above.
    for (const Variant &key : ticked.items()) {
        qint64 value = 0;
        if (intKey(key, value))
            takeFact(key, rowOf.at(value));
    }
}

void EligibilityCache::judge(const TListFrameCore &frame, const EligibilityContext &context)
{
    ++m_rounds;
    const TRecordset *rs = frame.DataSet()->recordset().get();
    // Compared before takeRecords overwrites the remembered values. If only ticks, rights, user or
    // verification changed, the facts stay and just the unknown keys are looked up.
    const bool newRecords = rs != m_records || rs->version() != m_recordsetVersion
                            || frame.LookField() != m_lookField;
    if (newRecords)
        takeRecords(frame);
    // Needed in each round, even with unchanged records, because the end of the previous round
    // released it.
    if (m_keyColumn < 0) {
        // Keys of several fields are found as a look-up by key would find them.
        m_locator = std::make_unique<TpsADOData>();
        m_locator->SetSortFields(m_lookField);
        m_locator->SetRecordset(frame.DataSet()->recordset()->clone());
    }
    const TVariantList &ticked = *frame.SelectedIDs();
    if (newRecords && m_keyColumn >= 0)
        findTickedInOnePass(ticked);
    m_selection = &ticked;
    m_selectionVersion = ticked.version();
    m_verifyEnabled = frame.VerifyEnabled();
    m_userId = context.currentUserId;
    // The books stay with their facts, but their grants are asked for again, in the order of
    // m_books.
    m_grants.clear();

    const QString user = QString::number(m_userId);
    const int size = ticked.Count() + 1;
    m_facts.reserve(size_t(size));
    std::array<int, kRecordOperationCount> hits{};
    m_answers.fill(Variant::null());
    for (const Variant &key : ticked.items()) {
        const Fact &fact = factOf(key);
        if (!fact.found)
            continue;
        // factOf may just have added an account set, so m_grants is brought up to the length of
        // m_books before bookSlot indexes it.
        while (m_grants.size() < m_books.size())
            m_grants.push_back(grantOf(context, m_books[m_grants.size()]));
        const int grant = fact.bookSlot >= 0 ? m_grants[size_t(fact.bookSlot)] : 0;
        for (int op = 0; op < kRecordOperationCount; ++op) {
            if (!recordQualifies(RecordOperation(op), fact.state, grant, m_verifyEnabled, user))
                continue;
            Variant &answer = m_answers[size_t(op)];
            if (hits[size_t(op)] == 0)
                answer = Variant::array(size);
            answer.setAt(++hits[size_t(op)], key);
        }
    }
    // Account sets known from facts that are no longer ticked may still lack a grant.
    // answersCurrent indexes m_grants by the positions of m_books, so both must end up equally
    // long.
    while (m_grants.size() < m_books.size())
        m_grants.push_back(grantOf(context, m_books[m_grants.size()]));
    for (int op = 0; op < kRecordOperationCount; ++op) {
        if (hits[size_t(op)] > 0)
            m_answers[size_t(op)].setAt(0, hits[size_t(op)]);
    }
    m_answersValid = true;
    m_locator.reset(); // holds on to the records otherwise
}

// --- the update rules of the record actions ---

bool openEnabled(const TListFrameCore &frame, bool frameIsSelected)
{
    return frameIsSelected && frame.HasRecords()
           && (!frame.MultiSelect() || frame.SelectedIDs()->Count() == 1);
}

bool operationEnabled(EligibilityCache &cache, const TListFrameCore &frame, RecordOperation op,
                      const EligibilityContext &context)
{
    return !cache.collect(frame, op, context).isNull();
}

bool editEnabled(EligibilityCache &cache, const TListFrameCore &frame,
                 const EligibilityContext &context)
{
    // The answer alone would not do: with 3 ticks of which one qualifies, its element 0 is 1 as
    // well.
    if (frame.MultiSelect() && frame.SelectedIDs()->Count() != 1)
        return false;
    const Variant answer = cache.collect(frame, RecordOperation::Edit, context);
    return !answer.isNull() && answer.at(0) == Variant(1);
}

} // namespace Shell

#include "fieldtextfinder.h"

#include "celltext.h"
#include "dataset.h"
#include "numberformat.h"
#include "rowstore.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

struct TFieldTextFinder::Private
{
    enum class Kind {
        Nothing,     // no such field
        StoredText,  // a text field: its stored bytes are what the grid shows
        PlainNumber, // a number or date without a display format
        Formatted,   // a number with a display format
        Lookup,      // a field shown through a lookup list: judged once per distinct code
        Judged       // anything else, through the texts themselves
    };
    Kind kind = Kind::Nothing;
    const TRecordset *rs = nullptr;
    const pz::RowStore *store = nullptr;
    int field = -1;
    bool exactDecimals = false;
    bool numeric = false;
    QString text;
    std::string needle; // the text in UTF-8
    QString format;
    TNumberFormat numberFormat;
    mutable std::string shown; // the formatted text of the row being judged
    TLookupList lookup;
    mutable std::unordered_map<qint64, bool> intCodes;
    mutable std::unordered_map<std::string_view, bool> textCodes;
    mutable int nullCode = -1; // -1: not judged yet
    // False when the text the grid shows for the field (and its plain text) cannot hold the
    // text whatever the value: a number or date shown without the text's characters.
    bool mayHold = true;

    bool contains(std::string_view haystack) const
    {
        return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
    }
    bool rowMatches(int row) const;
    bool markStoredText(std::vector<char> &hits) const;
    // The rule itself: the shown text, else a number's plain text, holds the text.
    bool judge(int row) const
    {
        const QString plain = pz::plainCellText(*store, field, row, exactDecimals);
        QString shown;
        if (!lookup.isEmpty()) {
            shown = lookup.text(plain);
        } else if (!format.isEmpty()) {
            shown = pz::formatCellText(*store, field, row, format);
            if (shown.isNull())
                shown = plain;
        } else {
            shown = plain;
        }
        return shown.contains(text)
               || (numeric && !store->isNull(field, row) && plain.contains(text));
    }
    bool judgeCode(int row) const
    {
        if (store->isNull(field, row)) {
            if (nullCode < 0)
                nullCode = judge(row) ? 1 : 0;
            return nullCode == 1;
        }
        if (store->column(field).storage == pz::RowStore::Storage::Bytes) {
            const std::string_view code = store->bytesAt(field, row);
            const auto it = textCodes.find(code);
            if (it != textCodes.end())
                return it->second;
            return textCodes.emplace(code, judge(row)).first->second;
        }
        qint64 code = 0;
        if (store->column(field).storage == pz::RowStore::Storage::Float64) {
            const double v = store->doubleAt(field, row);
            std::memcpy(&code, &v, sizeof code);
        } else {
            code = store->intAt(field, row);
        }
        const auto it = intCodes.find(code);
        if (it != intCodes.end())
            return it->second;
        return intCodes.emplace(code, judge(row)).first->second;
    }
};

namespace {

// Whether the text a grid shows for a number or date field, or its plain text, can hold
// `needle` (UTF-8): both are made of digits, signs, points, separators and, for a number read
// as floating point, the texts of infinities and NaN ("inf", "nan" plain, "INF", "NAN" under a
// format), beside the literal characters of the display format or the lookup list's texts.
bool shownNumberMayHold(const std::string &needle, FieldType type, bool exactDecimals,
                        const QString &format, const TLookupList &lookup)
{
    const bool floating
        = type == FieldType::Double || (type == FieldType::Decimal && !exactDecimals);
    bool allowed[256] = {};
    const auto allow = [&allowed](std::string_view bytes) {
        for (const char c : bytes)
            allowed[static_cast<unsigned char>(c)] = true;
    };
    allow("0123456789+-.,:/ ");
    if (floating)
        allow("infaINFA");
    allow(format.toStdString());
    for (const QString &text : lookup.texts())
        allow(text.toStdString());
    return std::all_of(needle.begin(), needle.end(),
                       [&allowed](char c) { return allowed[static_cast<unsigned char>(c)]; });
}

} // namespace

TFieldTextFinder::TFieldTextFinder(const TADODataSet &dataSet, int field, const TLookupList &lookup,
                                   const QString &text)
    : d(std::make_unique<Private>())
{
    if (!dataSet.active() || field < 0 || field >= dataSet.fieldCount())
        return;
    d->rs = dataSet.recordset().get();
    d->store = &d->rs->store();
    d->field = field;
    d->exactDecimals = dataSet.enableBCD();
    d->numeric = dataSet.isNumericField(field);
    d->text = text;
    const QByteArray utf8 = text.toUtf8();
    d->needle.assign(utf8.constData(), size_t(utf8.size()));
    d->format = dataSet.displayFormat(field);
    d->lookup = lookup;
    // A text holding half a surrogate pair has no exact UTF-8 form: it is judged as it stands.
    const bool bytesExact = QString::fromUtf8(utf8) == text;
    const FieldType type = d->store->field(field).type;
    const bool numberOrDate = type == FieldType::Integer || type == FieldType::BigInt
                              || type == FieldType::Decimal || type == FieldType::Double
                              || type == FieldType::DateTime;
    if (!lookup.isEmpty())
        d->kind = Private::Kind::Lookup;
    else if (bytesExact && type == FieldType::String)
        d->kind = Private::Kind::StoredText;
    else if (bytesExact && numberOrDate && d->format.isEmpty())
        d->kind = Private::Kind::PlainNumber;
    else if (bytesExact && numberOrDate && type != FieldType::DateTime) {
        d->kind = Private::Kind::Formatted;
        d->numberFormat = TNumberFormat(d->format);
    } else
        d->kind = Private::Kind::Judged;
    d->mayHold = !bytesExact || !numberOrDate
                 || shownNumberMayHold(d->needle, type, d->exactDecimals, d->format, lookup);
}

TFieldTextFinder::~TFieldTextFinder() = default;
// A moved-from finder holds no Private and may only be assigned to or destroyed.
TFieldTextFinder::TFieldTextFinder(TFieldTextFinder &&) noexcept = default;
TFieldTextFinder &TFieldTextFinder::operator=(TFieldTextFinder &&) noexcept = default;

bool TFieldTextFinder::matches(int recNo) const
{
    if (d->kind == Private::Kind::Nothing || d->text.isEmpty())
        return false;
    const int row = d->rs->rowAt(recNo - 1);
    return row >= 0 && d->rowMatches(row);
}

bool TFieldTextFinder::Private::rowMatches(int row) const
{
    switch (kind) {
    case Kind::Nothing:
        return false;
    case Kind::StoredText:
        return !store->isNull(field, row) && contains(store->bytesAt(field, row));
    case Kind::PlainNumber: {
        char plain[pz::PlainNumberTextMax];
        const int n = pz::writePlainNumberText(*store, field, row, exactDecimals, plain);
        return n > 0 && contains(std::string_view(plain, size_t(n)));
    }
    case Kind::Formatted: {
        if (store->isNull(field, row))
            return false;
        shown.clear();
        switch (store->field(field).type) {
        case FieldType::Decimal:
            numberFormat.appendUtf8(store->decimalAt(field, row), shown);
            break;
        case FieldType::Double:
            numberFormat.appendUtf8(store->doubleAt(field, row), shown);
            break;
        default:
            numberFormat.appendUtf8(Decimal{store->wideAt(field, row), 0}, shown);
            break;
        }
        if (contains(shown))
            return true;
        char plain[pz::PlainNumberTextMax];
        const int n = pz::writePlainNumberText(*store, field, row, exactDecimals, plain);
        return n > 0 && contains(std::string_view(plain, size_t(n)));
    }
    case Kind::Lookup:
        return judgeCode(row);
    case Kind::Judged:
        return judge(row);
    }
    return false;
}

// One scan of the column's bytes: a hit inside a row's bytes marks that row and the scan goes on
// at the next row; a hit across the end of a row is no hit, and no later one in that row can be
// either, so the scan goes on at the next row too.
bool TFieldTextFinder::Private::markStoredText(std::vector<char> &hits) const
{
    const pz::RowStore::Column &col = store->column(field);
    const char *const bytes = col.arena.data();
    const size_t size = col.ends.empty() ? 0 : size_t(col.ends.back());
    const auto endsBegin = col.ends.begin();
    bool any = false;
    size_t from = 0;
    while (from + needle.size() <= size) {
        const void *found = memmem(bytes + from, size - from, needle.data(), needle.size());
        if (!found)
            break;
        const auto at = size_t(static_cast<const char *>(found) - bytes);
        // The row whose bytes hold position `at`: the first whose end lies beyond it.
        const auto end = std::upper_bound(endsBegin, col.ends.end(), quint32(at));
        const int row = int(end - endsBegin);
        if (at + needle.size() <= size_t(*end) && !store->isNull(field, row)) {
            hits[size_t(row)] = 1;
            any = true;
        }
        from = size_t(*end);
    }
    return any;
}

bool TFieldTextFinder::judgesEachRow() const
{
    return d->kind != Private::Kind::Nothing && d->kind != Private::Kind::StoredText
           && !d->text.isEmpty() && d->mayHold;
}

bool TFieldTextFinder::markMatches(std::vector<char> &hits) const
{
    if (d->kind == Private::Kind::Nothing || d->text.isEmpty() || !d->mayHold)
        return false;
    if (d->kind == Private::Kind::StoredText)
        return d->markStoredText(hits);
    bool any = false;
    const int rows = d->store->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (!hits[size_t(row)] && d->rowMatches(row)) {
            hits[size_t(row)] = 1;
            any = true;
        }
    }
    return any;
}

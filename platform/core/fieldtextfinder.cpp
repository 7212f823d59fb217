#include "fieldtextfinder.h"

#include "celltext.h"
#include "dataset.h"
#include "numberformat.h"
#include "rowstore.h"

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

    bool contains(std::string_view haystack) const
    {
        return haystack.find(needle) != std::string_view::npos;
    }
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
}

TFieldTextFinder::~TFieldTextFinder() = default;
TFieldTextFinder::TFieldTextFinder(TFieldTextFinder &&) noexcept = default;
TFieldTextFinder &TFieldTextFinder::operator=(TFieldTextFinder &&) noexcept = default;

bool TFieldTextFinder::matches(int recNo) const
{
    if (d->kind == Private::Kind::Nothing || d->text.isEmpty())
        return false;
    const int row = d->rs->rowAt(recNo - 1);
    if (row < 0)
        return false;
    switch (d->kind) {
    case Private::Kind::StoredText:
        return !d->store->isNull(d->field, row) && d->contains(d->store->bytesAt(d->field, row));
    case Private::Kind::PlainNumber: {
        char text[pz::PlainNumberTextMax];
        const int n = pz::writePlainNumberText(*d->store, d->field, row, d->exactDecimals, text);
        return n > 0 && d->contains(std::string_view(text, size_t(n)));
    }
    case Private::Kind::Formatted: {
        if (d->store->isNull(d->field, row))
            return false;
        d->shown.clear();
        switch (d->store->field(d->field).type) {
        case FieldType::Decimal:
            d->numberFormat.appendUtf8(d->store->decimalAt(d->field, row), d->shown);
            break;
        case FieldType::Double:
            d->numberFormat.appendUtf8(d->store->doubleAt(d->field, row), d->shown);
            break;
        default:
            d->numberFormat.appendUtf8(Decimal{d->store->wideAt(d->field, row), 0}, d->shown);
            break;
        }
        if (d->contains(d->shown))
            return true;
        char text[pz::PlainNumberTextMax];
        const int n = pz::writePlainNumberText(*d->store, d->field, row, d->exactDecimals, text);
        return n > 0 && d->contains(std::string_view(text, size_t(n)));
    }
    case Private::Kind::Lookup:
        return d->judgeCode(row);
    default:
        return d->judge(row);
    }
}

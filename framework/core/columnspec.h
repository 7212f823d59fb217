#pragma once

#include <QString>
#include <QStringList>
#include <QtCore/qnamespace.h>

/**
 * One grid column as a column specification sees it. The view implements it over its own
 * column class; the rules below never see a widget.
 */
class ColumnSpecTarget
{
public:
    virtual ~ColumnSpecTarget() = default;
    virtual int width() const = 0;
    virtual void setWidth(int pixels) = 0;
    virtual void setTitleCaption(const QString &caption) = 0;
    virtual void setAlignment(Qt::Alignment alignment) = 0;
    virtual void setWordWrap(bool on) = 0;
    virtual void setCheckboxes(bool on) = 0;
    virtual void setAutoFitColWidth(bool on) = 0;
    /** Number of columns of the column list the column belongs to; -1 when it has none. */
    virtual int columnListCount() const = 0;
    /** Moves the column to a position of its list, shifting the others. */
    virtual void moveToIndex(int index) = 0;
};

/**
 * Applies a column specification such as "width=100;title=账套编号;align=left" to a column,
 * item by item from left to right. Keys and keyword values are matched without regard to
 * case (the whole text is upper-cased, ASCII letters only, so titles show upper-case Latin
 * letters); widths are pixels at 96 pixels per inch and are scaled to `pixelsPerInch`.
 * Unknown keys, items without "=" and empty or invalid values are ignored without a message.
 */
void applyColumnSpec(ColumnSpecTarget &column, QStringView spec, int pixelsPerInch);

/** The text upper-cased in ASCII letters a-z only; every other character stays. */
QString asciiUpper(QStringView text);

/** The text without leading and trailing blanks (characters of code 32 or below). */
QStringView trimBlanks(QStringView text);

/**
 * The key fields of a list: LookField's normalised text ("a,b,c") and the field names in order.
 */
struct KeyFieldList
{
    QString lookField;
    QStringList keyFields;

    /**
     * Sets the key-field text: blanks trimmed, ";" and "|" read as ",", one leading and one
     * trailing "," dropped, then split by delimited-text rules. Returns false when `text`
     * equals the current text exactly (nothing changes).
     */
    bool setLookField(const QString &text);
};

/** Splits a lookup-list text ("1,2,3" or "新增,修改,删除") by delimited-text rules. */
QStringList splitLookupList(QStringView text);

/** Field names and specifications of the columns the list frame adds itself. */
namespace BuiltinColumn {
inline const QString SelectField = QStringLiteral("_Select");
inline const QString SelectSpec = QStringLiteral("Width=30;Title=选择;Checkbox=true;Index=0");
inline const QString StateField = QStringLiteral("L_XGBZ");
/** The state column's specification; it stands after the tick column when there is one. */
QString stateSpec(bool multiSelect);
inline const QString StateKeys = QStringLiteral("1,2,3");
inline const QString StateTexts = QStringLiteral("新增,修改,删除");
inline const QString MakerField = QStringLiteral("VC_MAKER");
inline const QString MakerSpec = QStringLiteral("Width=60;Title=修改人");
inline const QString CheckerField = QStringLiteral("VC_FHR");
inline const QString CheckerSpec = QStringLiteral("Width=60;Title=复核人");
/** Dictionary of the host that names the users of the two user columns. */
inline const QString UserDictionary = QStringLiteral("用户列表");
} // namespace BuiltinColumn

#pragma once

#include "pzcore_export.h"
#include "variant.h"

#include <QString>
#include <QStringList>

#include <memory>

/**
 * A parameter document: created from a root text ("<Params/>"); SetElement puts each name and
 * value as a child element <name>text</name> of the root, replacing the text of an element of
 * that name already there. The DOM escapes every value, so no value changes the structure.
 */
class PZCORE_EXPORT TXMLOperator
{
public:
    /** Parses the root text; an unreadable text gives an empty "<Params/>" document. */
    explicit TXMLOperator(const QString &rootText = QStringLiteral("<Params/>"));
    ~TXMLOperator();
    TXMLOperator(const TXMLOperator &) = delete;
    TXMLOperator &operator=(const TXMLOperator &) = delete;

    /** Sets the elements `names[i]` to `values[i]` under the root (path, text and number are
        unused by the module and must be empty and 0). Integers in decimal, doubles in their
        shortest round-trip text, decimals exactly, dates as yyyy-MM-dd, booleans as
        "True"/"False", Null and Unassigned as empty text. False when a name is no XML name
        (that element is left out; the others are set). */
    bool SetElement(const QString &path, const QStringList &names, const QList<Variant> &values,
                    const QString &text = {}, int number = 0);
    /** One name and value. */
    bool SetElement(const QString &name, const Variant &value);
    /** Takes the child element `name` away; nothing when there is none. */
    void RemoveElement(const QString &name);
    /** Text of a child element of the root, empty when absent. */
    QString elementText(const QString &name) const;
    /** The document's XML text, without declaration: "<Params><a>1</a></Params>". */
    QString xml() const;

    /** Element `index` of a mixed list as a value (Unassigned when out of range). */
    static Variant GetVarValue(const QList<Variant> &values, int index);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

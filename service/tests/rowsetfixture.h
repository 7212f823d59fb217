#pragma once

// Record-set XML written out by hand, as the business service sends it, for tests.

#include <QList>
#include <QString>
#include <QStringList>

struct FixtureField
{
    QString name;
    QString type; // "int", "string", "r8", ...
};

inline QString fixtureEscaped(QString value)
{
    return value.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'"', QStringLiteral("&quot;"));
}

/** One row a list of values in field order; a null QString leaves the attribute out (Null). */
inline QString rowsetXml(const QList<FixtureField> &fields, const QList<QStringList> &rows)
{
    QString xml = QStringLiteral(
        "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" "
        "xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\" "
        "xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\">\n"
        "<s:Schema id=\"RowsetSchema\"><s:ElementType name=\"row\" content=\"eltOnly\">\n");
    for (int i = 0; i < fields.size(); ++i) {
        xml += QStringLiteral("<s:AttributeType name=\"%1\" rs:number=\"%2\" rs:nullable=\"true\">"
                              "<s:datatype dt:type=\"%3\"/></s:AttributeType>\n")
                   .arg(fields[i].name)
                   .arg(i + 1)
                   .arg(fields[i].type);
    }
    xml += QStringLiteral(
        "<s:extends type=\"rs:rowbase\"/></s:ElementType></s:Schema>\n<rs:data>\n");
    for (const QStringList &row : rows) {
        xml += QStringLiteral("<z:row");
        for (int i = 0; i < fields.size() && i < row.size(); ++i) {
            if (!row[i].isNull())
                xml += QStringLiteral(" %1=\"%2\"").arg(fields[i].name, fixtureEscaped(row[i]));
        }
        xml += QStringLiteral("/>\n");
    }
    xml += QStringLiteral("</rs:data>\n</xml>");
    return xml;
}

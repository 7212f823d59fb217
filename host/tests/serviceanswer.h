#pragma once

// Answers of a business service as the tests read them, and the parameter texts they send:
// shared by the fixtures of both services.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <pugixml.hpp>

/** One record of an answer: attribute texts by lower-case field name; Null fields are absent. */
using Row = QHash<QString, QString>;

struct Answer
{
    int rc = 0;
    QString message;
    QVariant result;
    QList<Row> rows;
    bool wellFormed = false;

    QStringList column(const QString &field) const
    {
        QStringList values;
        for (const Row &r : rows)
            values.append(r.value(field.toLower(), QStringLiteral("<null>")));
        return values;
    }
};

/** Reads the rows of record-set XML with pugixml, independently of the platform's reader. */
inline bool readRows(const QString &xml, QList<Row> &rows)
{
    rows.clear();
    pugi::xml_document doc;
    const QByteArray utf8 = xml.toUtf8();
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size())))
        return false;
    const pugi::xml_node data = doc.child("xml").child("rs:data");
    if (!data)
        return false;
    for (pugi::xml_node row : data.children("z:row")) {
        Row r;
        for (pugi::xml_attribute a : row.attributes())
            r.insert(QString::fromUtf8(a.name()).toLower(), QString::fromUtf8(a.value()));
        rows.append(r);
    }
    return true;
}

/** `<Params><name>value</name>...</Params>` with the values escaped. */
inline QString paramsDoc(const QList<std::pair<QString, QString>> &values)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Params");
    for (const auto &[name, value] : values)
        root.append_child(name.toUtf8().constData()).text().set(value.toUtf8().constData());
    struct Writer : pugi::xml_writer
    {
        QByteArray out;
        void write(const void *data, size_t size) override
        {
            out.append(static_cast<const char *>(data), qsizetype(size));
        }
    } writer;
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
    return QString::fromUtf8(writer.out);
}

inline QString idParams(int id)
{
    return paramsDoc({{QStringLiteral("l_id"), QString::number(id)}});
}

/** The parameters of an undo of record `id` with a reason (the demo database asks for one). */
inline QString undoParams(int id)
{
    return paramsDoc({{QStringLiteral("l_id"), QString::number(id)},
                      {QStringLiteral("vc_reason"), QStringLiteral("数据错误")}});
}

#pragma once

// What pugixml's reading of a record-set document says the reader must have read: the rows of
// each level (the data section's, those inserted, the current ones of a change) and, of each row,
// the fields rs:forcenull names (Null), the exact numbers of decimal and whole-number fields, and
// the child rows of each chapter, level by level.

#include "platform/core/recordset.h"

#include <QRegularExpression>
#include <QString>

#include <pugixml.hpp>

#include <string_view>
#include <vector>

namespace fuzz {

inline std::string_view localPart(const char *name)
{
    const std::string_view n(name);
    const size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

/** A level of the schema as pugixml reads it: the name of its rows, the attribute names of its
    fields in order, its chapters. */
struct OracleLevel
{
    std::string rowName = "row";
    std::vector<std::string> fields;
    std::vector<OracleLevel> chapters;
};

inline void readLevel(const pugi::xml_node &elementType, OracleLevel &level)
{
    for (const pugi::xml_node &child : elementType.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (localPart(child.name()) == "AttributeType") {
            level.fields.emplace_back(child.attribute("name").value());
        } else if (localPart(child.name()) == "ElementType") {
            OracleLevel &chapter = level.chapters.emplace_back();
            chapter.rowName = child.attribute("name").value();
            readLevel(child, chapter);
        }
    }
}

/** The row elements of the data section in record order. */
inline std::vector<pugi::xml_node> rowsOf(const pugi::xml_node &data, const std::string &rowName)
{
    std::vector<pugi::xml_node> rows;
    const auto isRow = [&](const pugi::xml_node &n) {
        return n.type() == pugi::node_element && localPart(n.name()) == rowName;
    };
    for (const pugi::xml_node &n : data.children()) {
        if (isRow(n)) {
            rows.push_back(n);
            continue;
        }
        const std::string_view kind = localPart(n.name());
        if (kind == "insert") {
            for (const pugi::xml_node &r : n.children())
                if (isRow(r))
                    rows.push_back(r);
        } else if (kind == "update") {
            pugi::xml_node original;
            bool current = false;
            for (const pugi::xml_node &r : n.children()) {
                if (isRow(r)) {
                    rows.push_back(r);
                    current = true;
                } else if (localPart(r.name()) == "original") {
                    for (const pugi::xml_node &o : r.children())
                        if (isRow(o))
                            original = o;
                }
            }
            if (!current && original)
                rows.push_back(original); // the row as it was
        }
    }
    return rows;
}

inline bool isForceNull(const char *name)
{
    const std::string_view n(name);
    return localPart(name) == "forcenull" && n.size() > 9 && n[n.size() - 10] == ':';
}

/** Empty when the record set (in store order) holds what pugixml's reading of its rows says. */
inline QString oracleDifference(TRecordset &rs, const OracleLevel &level,
                                const std::vector<pugi::xml_node> &rows, const QString &where)
{
    if (rs.recordCount() != int(rows.size()))
        return where
               + QStringLiteral(": %1 records, pugixml %2").arg(rs.recordCount()).arg(rows.size());
    if (rs.chapterCount() != int(level.chapters.size()))
        return where
               + QStringLiteral(": %1 chapters, pugixml %2")
                     .arg(rs.chapterCount())
                     .arg(level.chapters.size());
    const auto fieldOf = [&](std::string_view name) {
        for (size_t c = 0; c < level.fields.size(); ++c)
            if (level.fields[c] == name)
                return int(c);
        return -1;
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        const QString here = where + QStringLiteral(" row %1").arg(r);
        std::vector<char> forced(level.fields.size(), 0);
        for (const pugi::xml_attribute &a : rows[r].attributes()) {
            if (fieldOf(a.name()) >= 0 || !isForceNull(a.name()))
                continue;
            for (const QString &name : QString::fromUtf8(a.value()).split(
                     QRegularExpression(QStringLiteral("[ \t\r\n]+")), Qt::SkipEmptyParts)) {
                const int c = fieldOf(name.toStdString());
                if (c < 0)
                    return here + QStringLiteral(": forced Null \"%1\" is no field").arg(name);
                forced[size_t(c)] = 1;
            }
        }
        for (size_t c = 0; c < level.fields.size(); ++c) {
            if (forced[c] && !rs.rowValue(int(c), int(r)).isNull())
                return here
                       + QStringLiteral(": field %1 forced Null holds \"%2\"")
                             .arg(c)
                             .arg(rs.rowValue(int(c), int(r)).toString());
        }
        for (const pugi::xml_attribute &a : rows[r].attributes()) {
            const int c = fieldOf(a.name());
            if (c < 0 || forced[size_t(c)])
                continue;
            const FieldType type = rs.fieldDef(c).type;
            if (type != FieldType::Decimal && type != FieldType::BigInt)
                continue;
            const Variant got = rs.rowValue(c, int(r));
            const auto want = Decimal::parse(std::string_view(a.value()));
            if (!want || got.isEmpty() || got != Variant(*want))
                return here
                       + QStringLiteral(": field %1 reads \"%2\", pugixml \"%3\"")
                             .arg(c)
                             .arg(got.toString(), QString::fromUtf8(a.value()));
        }
        rs.setAbsolutePosition(int(r) + 1);
        for (size_t k = 0; k < level.chapters.size(); ++k) {
            std::vector<pugi::xml_node> children;
            for (const pugi::xml_node &n : rows[r].children())
                if (n.type() == pugi::node_element
                    && localPart(n.name()) == localPart(level.chapters[k].rowName.c_str()))
                    children.push_back(n);
            const TRecordsetPtr child = rs.chapter(int(k));
            if (!child)
                return here + QStringLiteral(": no chapter %1").arg(k);
            const QString diff = oracleDifference(*child, level.chapters[k], children,
                                                  here + QStringLiteral(" chapter %1").arg(k));
            if (!diff.isEmpty())
                return diff;
            rs.setAbsolutePosition(int(r) + 1);
        }
    }
    return {};
}

/** The difference between what the reader read and pugixml's reading of the same document. */
inline QString oracleDifference(TRecordset &rs, const pugi::xml_document &doc)
{
    const pugi::xml_node root = doc.document_element();
    OracleLevel top;
    pugi::xml_node data;
    for (const pugi::xml_node &n : root.children()) {
        if (n.type() != pugi::node_element)
            continue;
        if (localPart(n.name()) == "Schema") {
            for (const pugi::xml_node &e : n.children()) {
                if (e.type() != pugi::node_element || localPart(e.name()) != "ElementType")
                    continue;
                if (const pugi::xml_attribute name = e.attribute("name"))
                    top.rowName = name.value();
                readLevel(e, top);
            }
        } else if (localPart(n.name()) == "data") {
            data = n;
        }
    }
    // The rows' elements are matched by their local name against the name as declared.
    return oracleDifference(rs, top, rowsOf(data, top.rowName), QStringLiteral("top"));
}

} // namespace fuzz

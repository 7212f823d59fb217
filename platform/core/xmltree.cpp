/*
 * Builds a parent/child tree from flat records that carry a key and a parent key. XML text is
 * first parsed into a record set, and the record set then goes through the same routine that
 * callers may use directly. That routine creates one node per record, links nodes through raw
 * pointers, and hands ownership to the children lists last. A record whose parent can't be used
 * becomes a top-level node, so no record is lost. The target tree is emptied before anything can
 * fail.
 */
#include "xmlrecordset.h"

#include "rowstore.h"

#include <unordered_map>

// The records of a list linked into a tree by their parent and key fields.

bool XmlDataToXmlTree(const QString &xml, const QString &parentField, const QString &keyField,
                      const Variant &rootValue, XmlTreeNode &tree)
{
    return xmlDataTree(xml, parentField, keyField, rootValue, tree).ok();
}

Result<void> xmlDataTree(const QString &xml, const QString &parentField, const QString &keyField,
                         const Variant &rootValue, XmlTreeNode &tree)
{
    // Cleared before parsing, so a parse failure leaves an empty tree rather than the previous
    // one.
    tree.children.clear();
    tree.values.clear();
    tree.parent = nullptr;
    const Result<TRecordsetPtr> rs = XmlToRecordSetUtf8(xml.toUtf8());
    if (!rs)
        return Result<void>::failedAs(rs);
    return RecordSetToXmlTree(*rs.value(), parentField, keyField, rootValue, tree);
}

Result<void> RecordSetToXmlTree(const TRecordset &rs, const QString &parentField,
                                const QString &keyField, const Variant &rootValue,
                                XmlTreeNode &tree)
{
    tree.children.clear();
    tree.values.clear();
    tree.parent = nullptr;
    // Both fields are looked up before any node is made; if both are absent, the message names the
    // parent field.
    const int parentColumn = rs.fieldIndex(parentField);
    const int keyColumn = rs.fieldIndex(keyField);
    if (parentColumn < 0 || keyColumn < 0)
        return Result<void>::failure(QStringLiteral("Tree data has no field \"%1\"")
                                         .arg(parentColumn < 0 ? parentField : keyField));
    const pz::RowStore &store = rs.store();
    const int n = store.rowCount();
    std::vector<std::unique_ptr<XmlTreeNode>> nodes(static_cast<size_t>(n));
    std::vector<QString> names;
    for (int c = 0; c < store.columnCount(); ++c)
        names.push_back(store.field(c).name.toLower());
    std::unordered_map<Variant, XmlTreeNode *, VariantHash> byKey;
    for (int r = 0; r < n; ++r) {
        auto node = std::make_unique<XmlTreeNode>();
        for (int c = 0; c < store.columnCount(); ++c) {
            // Names are lower-cased, so columns that differ only in case share one entry and the
            // leftmost column supplies its value.
            if (!node->values.contains(names[size_t(c)]))
                node->values.insert(names[size_t(c)], store.value(c, r));
        }
        byKey.emplace(store.value(keyColumn, r), node.get()); // the first record of a key wins
        nodes[size_t(r)] = std::move(node);
    }
    // Link each record under its parent unless that would close a cycle; the rest hang at the top.
    std::vector<XmlTreeNode *> parentOf(static_cast<size_t>(n), &tree);
    for (int r = 0; r < n; ++r) {
        XmlTreeNode *node = nodes[size_t(r)].get();
        const Variant parentKey = store.value(parentColumn, r);
        if (parentKey == rootValue)
            continue;
        const auto it = byKey.find(parentKey);
        if (it == byKey.end() || it->second == node)
            continue;
        bool cycle = false;
        // Climbs from the proposed parent through the links made so far, which are themselves free
        // of cycles, so the walk ends. If A names B as parent and B names A, A is linked under B
        // first; then B finds itself above A and stays at the top.
        for (XmlTreeNode *up = it->second; up && up != &tree; up = up->parent) {
            if (up == node) {
                cycle = true;
                break;
            }
        }
        if (!cycle) {
            node->parent = it->second;
            parentOf[size_t(r)] = it->second;
        }
    }
    // Ownership moves in a second pass because the linking pass still reads nodes by record
    // number. Moving a unique_ptr leaves the node's address unchanged, so the parent pointers
    // hold. Siblings end up in record order. Top-level nodes point at the caller's tree object, so
    // that object must stay where it is while they are used.
    for (int r = 0; r < n; ++r) {
        XmlTreeNode *parent = parentOf[size_t(r)];
        nodes[size_t(r)]->parent = parent;
        parent->children.push_back(std::move(nodes[size_t(r)]));
    }
    return success();
}

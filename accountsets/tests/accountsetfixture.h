#pragma once

// Account-set trees for tests: the host's account-set list as record-set XML, stored values
// of the default-selection store, trees built by hand and a readable outline of a tree.

#include "accountsets/core/porttreemodel.h"
#include "service/tests/rowsetfixture.h"

#include <QStringList>

/** One account set of the host's list: id, name, parent (0 at the top), kind. */
struct FixtureAccountSet
{
    int id;
    QString name;
    int parent;
    int kind;
};

inline QString accountSetsXml(const QList<FixtureAccountSet> &sets)
{
    QList<QStringList> rows;
    for (const FixtureAccountSet &s : sets)
        rows << QStringList{QString::number(s.id), s.name, QString::number(s.parent),
                            QString::number(s.kind)};
    return rowsetXml({{QStringLiteral("L_ID"), QStringLiteral("int")},
                      {QStringLiteral("VC_NAME"), QStringLiteral("string")},
                      {QStringLiteral("L_SJZT"), QStringLiteral("int")},
                      {QStringLiteral("VC_ZTLX"), QStringLiteral("string")}},
                     rows);
}

/** The records "UserDefaultGet" returns for a key, one a value. */
inline QString storedValues(const QStringList &values)
{
    QList<QStringList> rows;
    for (int i = 0; i < values.size(); ++i)
        rows << QStringList{QString::number(i + 1), values.at(i)};
    return rowsetXml({{QStringLiteral("l_id"), QStringLiteral("int")},
                      {QStringLiteral("vc_value"), QStringLiteral("string")}},
                     rows);
}

/** Adds a node by hand. */
inline TpzPortNode *addNode(TPortTreeModel &tree, TpzPortNode *parent, quint8 kind, qint32 id,
                            const QString &text, TCheckState state = csUnchecked)
{
    auto node = std::make_unique<TpzPortNode>();
    node->PortType = kind;
    node->PortID = id;
    node->Text = text;
    TpzPortNode *added = tree.AddChild(parent, std::move(node));
    tree.SetNodeState(added, state);
    return added;
}

/** The tree in index order, one line a node: two blanks a level, caption, "=" state. */
inline QStringList outline(const TPortTreeModel &tree)
{
    QStringList lines;
    tree.ForEach([&](TpzPortNode *node) {
        int depth = 0;
        for (const TpzPortNode *up = node->parent(); up; up = up->parent())
            ++depth;
        lines << QString(depth * 2, u' ') + node->Text + u'=' + QString::number(node->state());
    });
    return lines;
}

/** The first node in index order with the caption. */
inline TpzPortNode *findNode(const TPortTreeModel &tree, const QString &text)
{
    for (TpzPortNode *n = tree.First(); n; n = TPortTreeModel::Next(n)) {
        if (n->Text == text)
            return n;
    }
    return nullptr;
}

/** Builds a tree from outline lines "kind:id:caption=state", two blanks a level; kind "C" is a
    category (id -1). */
inline void buildTree(TPortTreeModel &tree, const QStringList &lines)
{
    QList<TpzPortNode *> open; // the last node at each level
    for (const QString &line : lines) {
        const int depth = int(line.size() - line.trimmed().size()) / 2;
        const QStringList parts = line.trimmed().split(u':');
        const QStringList captionState = parts.at(2).split(u'=');
        const bool category = parts.at(0) == u"C";
        TpzPortNode *parent = depth > 0 ? open.at(depth - 1) : nullptr;
        TpzPortNode *node
            = addNode(tree, parent, category ? kCategoryKind : quint8(parts.at(0).toInt()),
                      category ? -1 : parts.at(1).toInt(), captionState.at(0),
                      ToCheckState(captionState.value(1, QStringLiteral("1")).toInt()));
        open.resize(depth);
        open << node;
    }
}

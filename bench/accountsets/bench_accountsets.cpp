// Two waits of the account-set settings dialog, each against the plainest tree model doing the
// same work in the same process:
//  - loading 5,000 account sets (100 containers, 3,900 account sets, 1,000 share classes) with
//    100 categories of 50 members each, copies included, against parsing the same answer with
//    bare pugixml and building the same nodes into a QStandardItemModel (the baseline leaves out
//    the calls for the stored categories: their members are read from the fixture);
//  - ticking a category of 5,000 members with the "全选" box updated after every single change,
//    against the tight form: the members' check states in a plain vector, set in one loop, the
//    ticked ones counted for the box, one change signal over the rows to a tree view showing
//    them; it leaves out the copies of the same account set elsewhere in the tree. The
//    QStandardItemModel (one signal per item) is printed beside it.

#include "bench/core/benchutil.h"

#include "accountsets/core/accountsetloader.h"
#include "accountsets/core/defaultstore.h"
#include "accountsets/core/treecascades.h"
#include "accountsets/ui/selectallbox.h"
#include "accountsets/ui/tpzchecktreeview.h"
#include "platform/core/business.h"
#include "platform/core/recordset.h"
#include "platform/core/xmlrecordset.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHash>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTreeView>

#include <pugixml.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace {

// On Linux ru_maxrss is in KiB. It is the high-water mark of the whole process, so it covers the
// account-set trees and the plain models together.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Fixture
{
    QString accountSets; // record-set XML of the account-set list
    QStringList categoryNames;
    // A hash has no order of its own; the order of the categories comes from categoryNames.
    QHash<QString, QString> members; // category name -> comma list
};

// Each row holds id, name, parent id and type, in the order of the attributes below. The values go
// in unescaped, which works because makeFixture builds them from digits and plain captions; a
// quote or an ampersand would break the XML.
QString rowsetOf(const QList<std::array<QString, 4>> &rows)
{
    QString xml = QStringLiteral(
        "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" "
        "xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\" "
        "xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\">"
        "<s:Schema id=\"RowsetSchema\"><s:ElementType name=\"row\" content=\"eltOnly\">"
        "<s:AttributeType name=\"L_ID\" rs:number=\"1\"><s:datatype "
        "dt:type=\"int\"/></s:AttributeType>"
        "<s:AttributeType name=\"VC_NAME\" rs:number=\"2\"><s:datatype "
        "dt:type=\"string\"/></s:AttributeType>"
        "<s:AttributeType name=\"L_SJZT\" rs:number=\"3\"><s:datatype "
        "dt:type=\"int\"/></s:AttributeType>"
        "<s:AttributeType name=\"VC_ZTLX\" rs:number=\"4\"><s:datatype "
        "dt:type=\"string\"/></s:AttributeType>"
        "<s:extends type=\"rs:rowbase\"/></s:ElementType></s:Schema><rs:data>");
    for (const auto &r : rows)
        xml += QStringLiteral("<z:row L_ID=\"%1\" VC_NAME=\"%2\" L_SJZT=\"%3\" VC_ZTLX=\"%4\"/>")
                   .arg(r[0], r[1], r[2], r[3]);
    return xml + QStringLiteral("</rs:data></xml>");
}

QString valuesOf(const QString &value)
{
    QString xml = QStringLiteral(
        "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" "
        "xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\" "
        "xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\">"
        "<s:Schema id=\"RowsetSchema\"><s:ElementType name=\"row\" content=\"eltOnly\">"
        "<s:AttributeType name=\"vc_value\" rs:number=\"1\"><s:datatype dt:type=\"string\"/>"
        "</s:AttributeType><s:extends type=\"rs:rowbase\"/></s:ElementType></s:Schema><rs:data>");
    // A null string gives a record set without rows, while an empty string that is not null still
    // gives one row with an empty value.
    if (!value.isNull())
        xml += QStringLiteral("<z:row vc_value=\"%1\"/>").arg(value.toHtmlEscaped());
    return xml + QStringLiteral("</rs:data></xml>");
}

// Ids come from separate ranges. At full size the containers are 1 to 100, the account sets 1000
// to 4899 (the last is 1000 + 99 * 39 + 38) and the share classes start at 100000. That makes 100
// + 3,900 + 1,000 = 5,000 rows. With 1,000 or more containers the first two ranges would collide.
Fixture makeFixture(int containers, int perContainer, int shareClasses, int categories,
                    int perCategory)
{
    Fixture f;
    QList<std::array<QString, 4>> rows;
    QList<int> accountSets;
    for (int c = 1; c <= containers; ++c) {
        rows.append({QString::number(c), QStringLiteral("产品组%1").arg(c), QStringLiteral("0"),
                     QStringLiteral("3")});
        for (int k = 0; k < perContainer; ++k) {
            const int id = 1000 + (c - 1) * perContainer + k;
            accountSets << id;
            rows.append({QString::number(id), QStringLiteral("账套%1").arg(id), QString::number(c),
                         QStringLiteral("1")});
        }
    }
    for (int s = 0; s < shareClasses; ++s) {
        // Share classes go round the account sets in turn; at full size the 1,000 share classes
        // land on the first 1,000 account sets, one each.
        const int parent = accountSets.at(s % accountSets.size());
        rows.append({QString::number(100000 + s), QStringLiteral("份额%1").arg(s),
                     QString::number(parent), QStringLiteral("2")});
    }
    f.accountSets = rowsetOf(rows);
    for (int c = 0; c < categories; ++c) {
        const QString name = QStringLiteral("分类%1").arg(c);
        f.categoryNames << name;
        QStringList ids;
        // Steps of 11 keep the members of one category distinct: 50 members span 49 * 11 = 539
        // positions out of 3,900. Categories do overlap: position 407, id 1407, is member 37 of
        // category 0 and member 0 of category 11, so the same account set is needed in several
        // places.
        for (int m = 0; m < perCategory; ++m)
            ids << QString::number(accountSets.at((c * 37 + m * 11) % accountSets.size()));
        f.members.insert(name, ids.join(u','));
    }
    return f;
}

/** The host's service as the loader meets it: the account-set list and the stored values. */
class FixtureService : public IBusinessService
{
public:
    // The answers are turned into XML here, once, so the loads measured later do not pay for
    // building it. The fixture is held by reference and must outlive the service.
    explicit FixtureService(const Fixture &f) : m_f(f)
    {
        m_answers.insert(QStringLiteral("GroupOrder"), valuesOf(f.categoryNames.join(u',')));
        for (auto it = f.members.cbegin(); it != f.members.cend(); ++it)
            m_answers.insert(it.key(), valuesOf(it.value()));
    }
    int Call(const QString &method, const QString &params, QVariant &result, QString &) override
    {
        if (method == u"Account_List_Valuate") {
            result = m_f.accountSets;
            return 0;
        }
        // Any other method is taken as a read of a stored value, and the key is cut out of the
        // parameter text: key="GroupOrder" yields GroupOrder. An unknown key is answered with a
        // record set without rows.
        static const QRegularExpression key(QStringLiteral("key=\"([^\"]*)\""));
        result = m_answers.value(key.match(params).captured(1), valuesOf(QString()));
        return 0;
    }

private:
    const Fixture &m_f;
    QHash<QString, QString> m_answers;
};

/** The baseline load: the answer parsed by bare pugixml straight into standard items,
    categories with copies of their members first, then the complete tree. */
int plainLoad(const Fixture &f, QStandardItemModel &model)
{
    model.clear();
    const QByteArray utf8 = f.accountSets.toUtf8();
    pugi::xml_document doc;
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size())))
        return -1;
    QHash<qint64, QStandardItem *> byId;
    QHash<qint64, QString> names;
    QStandardItem *root = model.invisibleRootItem();
    for (const QString &name : f.categoryNames)
        root->appendRow(new QStandardItem(name));
    std::vector<std::pair<qint64, QStandardItem *>> order;
    for (const pugi::xml_node row : doc.child("xml").child("rs:data").children("z:row")) {
        const qint64 id = row.attribute("L_ID").as_llong();
        auto *item = new QStandardItem(QString::fromUtf8(row.attribute("VC_NAME").value()));
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
        byId.insert(id, item);
        names.insert(id, item->text());
        order.push_back({row.attribute("L_SJZT").as_llong(), item});
    }
    for (const auto &[parent, item] : order) {
        QStandardItem *holder = byId.value(parent, root);
        holder->appendRow(item);
    }
    for (int i = 0; i < f.categoryNames.size(); ++i) {
        QStandardItem *category = root->child(i);
        for (const QString &id : f.members.value(f.categoryNames.at(i)).split(u',')) {
            auto *copy = new QStandardItem(names.value(id.toLongLong()));
            copy->setCheckable(true);
            copy->setCheckState(Qt::Unchecked);
            category->appendRow(copy);
        }
    }
    return model.rowCount();
}

/** The tight form of a tick: names and check states in plain vectors, one change signal over
    every row whatever changed. */
class PlainCheckModel : public QAbstractListModel
{
public:
    explicit PlainCheckModel(int rows) : m_names(size_t(rows)), m_checked(size_t(rows), 0)
    {
        for (int i = 0; i < rows; ++i)
            m_names[size_t(i)] = QStringLiteral("账套%1").arg(i);
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_names.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return m_names[size_t(index.row())];
        if (role == Qt::CheckStateRole)
            return m_checked[size_t(index.row())] ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex &) const override
    {
        return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    }
    /** Every row ticked or unticked; the number ticked afterwards (what the box shows). */
    int setAll(bool on)
    {
        std::fill(m_checked.begin(), m_checked.end(), char(on));
        const int ticked = int(std::count(m_checked.begin(), m_checked.end(), char(1)));
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
        return ticked;
    }

private:
    std::vector<QString> m_names;
    std::vector<char> m_checked;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool smoke = bench::smoke(argc, argv);
    const int runs = smoke ? 1 : 5;
    const SelectionScope scope{DefaultSelectionStore(QStringLiteral("ckyw_1")), true};
    bool met = true;

    // --- loading ---
    const Fixture f = smoke ? makeFixture(4, 5, 5, 3, 4) : makeFixture(100, 39, 1000, 100, 50);
    FixtureService service(f);
    SetBusinessService(&service);
    TPortTreeModel tree;
    int loadedNodes = 0;
    const double product = bench::best(runs, [&] {
        tree.Clear();
        LoadAccountSets(tree, scope);
        loadedNodes = tree.Count();
    });
    QStandardItemModel plain;
    const double baseline = bench::best(runs, [&] { plainLoad(f, plain); });
    std::printf("loaded %d nodes: %.1f ms, plain tree model %.1f ms\n", loadedNodes, product * 1e3,
                baseline * 1e3);
    met &= bench::report("load 5,000 account sets, 100 categories of 50 / plain",
                         product / baseline, 3.0, true);

    // --- ticking a category of 5,000 members ---
    const int members = smoke ? 50 : 5000;
    TpzCheckTreeView view;
    TSelectAllBox box;
    TPortTreeModel &model = *view.Tree();
    view.resize(400, 600);
    view.show();
    box.SetTree(&model);
    auto category = std::make_unique<TpzPortNode>();
    category->PortType = kCategoryKind;
    category->PortID = -1;
    category->Text = QStringLiteral("大分类");
    TpzPortNode *big = model.AddChild(nullptr, std::move(category));
    for (int i = 0; i < members; ++i) {
        auto node = std::make_unique<TpzPortNode>();
        node->PortType = 1;
        node->PortID = 1000 + i;
        node->Text = QStringLiteral("账套%1").arg(i);
        model.SetNodeState(model.AddChild(i % 2 ? big : nullptr, std::move(node)), csUnchecked);
    }
    for (int i = 0; i < members / 2; ++i) { // the category's other half: copies
        auto node = std::make_unique<TpzPortNode>();
        node->PortType = 1;
        node->PortID = 1000 + i * 2;
        node->Text = QStringLiteral("账套%1").arg(i * 2);
        model.SetNodeState(model.AddChild(big, std::move(node)), csUnchecked);
    }
    RefreshCategoryStates(model);
    model.OnBeforeNodeState = [&](TpzPortNode *n, TCheckState &s) { SettingsCascade(model, n, s); };
    model.OnNodeStateChange = [&](TpzPortNode *, TCheckState) { box.UpdateSelectAll(); };
    view.expandAll();
    app.processEvents();
    const double tickProduct = bench::best(
        runs,
        [&] {
            model.ToggleNode(big);
            app.processEvents();
        },
        [&] {
            if (big->state() == csChecked)
                model.ToggleNode(big);
            app.processEvents();
        });
    const bool allTicked = big->state() == csChecked && model.CheckedCount() >= members + 1;

    PlainCheckModel plainStates(members);
    QTreeView plainView;
    plainView.setModel(&plainStates);
    plainView.setUniformRowHeights(true); // as the product's view
    plainView.resize(400, 600);
    plainView.show();
    app.processEvents();
    int plainTicked = 0;
    const double tickBaseline = bench::best(
        runs,
        [&] {
            plainTicked = plainStates.setAll(true);
            app.processEvents();
        },
        [&] {
            plainStates.setAll(false);
            app.processEvents();
        });

    // Beside it, not a goal: a standard item model, one signal per item.
    QStandardItemModel itemStates;
    QTreeView itemView;
    itemView.setModel(&itemStates);
    itemView.resize(400, 600);
    itemView.show();
    QList<QStandardItem *> items;
    for (int i = 0; i < members; ++i) {
        auto *item = new QStandardItem(QStringLiteral("账套%1").arg(i));
        item->setCheckable(true);
        itemStates.appendRow(item);
        items << item;
    }
    app.processEvents();
    const double tickItems = bench::best(
        runs,
        [&] {
            for (QStandardItem *item : std::as_const(items))
                item->setCheckState(Qt::Checked);
            app.processEvents();
        },
        [&] {
            for (QStandardItem *item : std::as_const(items))
                item->setCheckState(Qt::Unchecked);
            app.processEvents();
        });
    std::printf("ticked a category of %d members%s: %.2f ms, plain vector and one signal %.2f ms "
                "(%d ticked), standard items one signal each %.2f ms\n",
                members, allTicked ? "" : " (NOT ALL TICKED)", tickProduct * 1e3,
                tickBaseline * 1e3, plainTicked, tickItems * 1e3);
    met &= bench::report("tick a category of 5,000 with the box kept up to date / plain",
                         tickProduct / tickBaseline, 3.0, true);
    std::printf("peak memory: %.1f MiB\n", double(peakKiB()) / 1024.0);
    SetBusinessService(nullptr);
    return allTicked ? 0 : 1;
}

/*
 * Draws a GraphOptionsTree as a tree widget and passes the user's clicks and label edits back to
 * it. The tree object holds the state; the items carry a node key and a copy of the node's text
 * and icon, which refresh writes again after a click or an edit. rebuild has to run first, since
 * refresh updates existing items and creates none. m_updating is raised around the view's own
 * writes so that itemEdited does not mistake them for typing.
 */
#include "shell/ui/options/graph_options_tree_view.h"

#include "shell/options/graph_options_tree.h"

#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QTimer>

namespace kalvix {

namespace {
constexpr int kKeyRole = Qt::UserRole + 1;
}

GraphOptionsTreeView::GraphOptionsTreeView(GraphOptionsTree& tree, QWidget* parent) : QTreeWidget(parent), m_tree(tree)
{
    setObjectName(QStringLiteral("TreeView1"));
    setColumnCount(1);
    header()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);   // edits start only when the program says
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        clickNode(item->data(0, kKeyRole).toString());
    });
    connect(this, &QTreeWidget::itemChanged, this, &GraphOptionsTreeView::itemEdited);
    // An edit that ends without a changed text: Escape gives it up (the label as it was); any
    // other end takes the text shown, which may be a refused text given back to be mended.
    connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                // Qt commits the editor's text before closing it, so itemEdited may already have
                // dealt with this edit; an empty key means there is nothing left to take or give
                // up.
                const QString key = m_tree.editKey();
                if (key.isEmpty())
                    return;
                if (hint == QAbstractItemDelegate::RevertModelCache) {
                    m_tree.cancelEdit();
                    refresh();
                } else if (QTreeWidgetItem* item = itemForKey(key)) {
                    takeEdit(item);
                }
            });
}

QIcon GraphOptionsTreeView::stateIcon(const QString& state)
{
    if (state.isEmpty())
        return {};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(Qt::white);
    // The prefix picks the shape and the suffix the mark: a state that starts with "opt" and ends
    // with "on" is a ring with a dot, both centred on (8, 8); without the prefix it is a box with
    // a tick.
    const bool on = state.endsWith(QLatin1String("on"));
    if (state.startsWith(QLatin1String("opt"))) {
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        if (on) {
            p.setBrush(QColor(20, 90, 200));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
        }
    } else {
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        if (on) {
            p.setPen(QPen(QColor(20, 120, 40), 2));
            p.drawLine(QPointF(4.5, 8), QPointF(7, 11));
            p.drawLine(QPointF(7, 11), QPointF(12, 4.5));
        }
    }
    return QIcon(pixmap);
}

void GraphOptionsTreeView::rebuild()
{
    m_updating = true;
    clear();
    QHash<QString, QTreeWidgetItem*> items;
    for (const GraphOptionsTree::Node& node : m_tree.nodes()) {
        // A parent has to come before its children in nodes(): a key not yet in the hash gives
        // null, and the node lands at the top level.
        QTreeWidgetItem* parentItem = items.value(node.parentKey);
        auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(this);
        item->setData(0, kKeyRole, node.key);
        items.insert(node.key, item);
    }
    m_updating = false;
    // Called after the flag is lowered, because refresh raises and lowers the same flag itself and
    // does not restore an earlier value.
    refresh();
    expandAll();
}

QTreeWidgetItem* GraphOptionsTreeView::itemForKey(const QString& key) const
{
    for (QTreeWidgetItemIterator it(const_cast<GraphOptionsTreeView*>(this)); *it; ++it)
        if ((*it)->data(0, kKeyRole).toString() == key)
            return *it;
    return nullptr;
}

void GraphOptionsTreeView::refresh()
{
    // setText, setIcon and setFlags can each emit itemChanged, which would otherwise reach
    // itemEdited while an edit is open.
    m_updating = true;
    for (const GraphOptionsTree::Node& node : m_tree.nodes()) {
        if (QTreeWidgetItem* item = itemForKey(node.key)) {
            item->setText(0, node.text);
            item->setIcon(0, stateIcon(node.state));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        }
    }
    m_updating = false;
}

void GraphOptionsTreeView::clickNode(const QString& key)
{
    const GraphOptionsTree::ClickResult result = m_tree.nodeClick(key);
    refresh();
    if (result != GraphOptionsTree::ClickResult::StartEdit)
        return;
    if (QTreeWidgetItem* item = itemForKey(key)) {
        m_updating = true;
        // This has to follow refresh, which strips the editable flag; editItem opens no editor on
        // an item without it.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        m_updating = false;
        editItem(item, 0);
    }
}

void GraphOptionsTreeView::itemEdited(QTreeWidgetItem* item, int column)
{
    if (m_updating || column != 0 || m_tree.editKey().isEmpty())
        return;
    if (item->data(0, kKeyRole).toString() != m_tree.editKey())
        return;
    takeEdit(item);
}

void GraphOptionsTreeView::takeEdit(QTreeWidgetItem* item)
{
    const QString key = m_tree.editKey();
    // Copied before refresh puts the node's own text over it; a refused text is needed again
    // below.
    const QString typed = item->text(0);
    const bool taken = m_tree.afterLabelEdit(typed);
    refresh();
    if (taken)
        return;
    // The refusal said what is wrong: the typed text comes back in the editor to be mended
    // (once the editor that ended has gone), and Escape gives the old value back.
    QTimer::singleShot(0, this, [this, key, typed] {
        // Looked up again by key because a rebuild in the meantime deletes the old items, which
        // would leave a captured pointer dangling.
        QTreeWidgetItem* again = itemForKey(key);
        if (!again)
            return;
        m_tree.resumeEdit(key);
        m_updating = true;
        again->setText(0, typed);
        again->setFlags(again->flags() | Qt::ItemIsEditable);
        m_updating = false;
        editItem(again, 0);
    });
}

} // namespace kalvix

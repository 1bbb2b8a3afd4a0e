#pragma once

#include <QTreeWidget>

namespace kalvix {

class GraphOptionsTree;

// The tree view TreeView1 of the options dialog's Graph page: shows the nodes of a
// GraphOptionsTree, forwards clicks and label edits to it and follows its changes.
class GraphOptionsTreeView : public QTreeWidget {
    Q_OBJECT
public:
    GraphOptionsTreeView(GraphOptionsTree& tree, QWidget* parent = nullptr);

    // Builds the items again from the nodes (after Load_Graph_Options_Tree).
    void rebuild();
    // Takes the texts and states of the nodes.
    void refresh();
    QTreeWidgetItem* itemForKey(const QString& key) const;
    // A click on the node of that key, as the mouse gives it.
    void clickNode(const QString& key);

    static QIcon stateIcon(const QString& state);

private:
    void itemEdited(QTreeWidgetItem* item, int column);
    // The edited node's text handed to the tree; a refused one comes back to be mended.
    void takeEdit(QTreeWidgetItem* item);

    GraphOptionsTree& m_tree;
    bool m_updating = false;
};

} // namespace kalvix

#pragma once

#include "reportgraph/logger_info_tree.h"

#include <QWidget>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kalvix::reportgraph {

// frmGraph_Info: the information tree of the logger whose report graph is open, filled once
// when it opens.
class LoggerInfoWindow : public QWidget {
    Q_OBJECT
public:
    explicit LoggerInfoWindow(QWidget* parent = nullptr);
    ~LoggerInfoWindow() override;

    QTreeWidget* tree() const { return m_tree; }
    // The tree view's item of a node key, or nullptr.
    QTreeWidgetItem* item(const QString& key) const;
    const LoggerInfoTree& content() const { return m_content; }

    // Prints an image of the window on the default printer (failures ignored).
    void printWindow();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void fill(const LoggerInfoTree& content);

    LoggerInfoTree m_content;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_close = nullptr;
};

// Shows the window (one at a time) over the main window, 70 % of its size and centred.
LoggerInfoWindow* Show_Logger_Information(QWidget* mainWindow = nullptr);

} // namespace kalvix::reportgraph

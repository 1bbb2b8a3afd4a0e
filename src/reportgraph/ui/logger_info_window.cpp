/*
 * Shows the current logger's information as a tree with Print and Close buttons, in a window that
 * exists at most once when opened through Show_Logger_Information. The constructor builds the
 * content from TAG_SETUP and the program state, and fill() turns its flat node list into tree
 * items that carry their keys. Closing deletes the window, so the next opening reads the logger
 * afresh, and the destructor maximises the report graph again.
 */
#include "reportgraph/ui/logger_info_window.h"

#include "reportgraph/report_graph_view.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/window_print.h"

#include <QHash>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>

#include <algorithm>

namespace kalvix::reportgraph {

LoggerInfoWindow::LoggerInfoWindow(QWidget* parent) : QWidget(parent)
{
    // Show_Logger_Information finds an open window by this object name, so the two strings must
    // stay the same.
    setObjectName(QStringLiteral("frmGraph_Info"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("trvInfo"));
    m_tree->setHeaderHidden(true);
    m_print = new QPushButton(text(1634, "Print"), this);
    m_print->setObjectName(QStringLiteral("cmdPrint"));
    m_close = new QPushButton(text(1635, "Close"), this);
    m_close->setObjectName(QStringLiteral("cmdClose"));
    connect(m_print, &QPushButton::clicked, this, &LoggerInfoWindow::printWindow);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    m_content = Build_Logger_Info_Tree(TAG_SETUP, LoggerInfoInputs::fromProgramState());
    fill(m_content);
    setMinimumSize(320, 240);
}

LoggerInfoWindow::~LoggerInfoWindow()
{
    // Leaving the information gives the report graph the whole frame again.
    if (QWidget* graph = Find_Loaded_Form(QStringLiteral("frmGraphRpt"))) {
        // A graph inside a frame is maximised through its parent widget, a free-standing one
        // directly. The top-level window this widget belongs to is left alone.
        if (QWidget* frame = graph->isWindow() ? graph : graph->parentWidget())
            if (frame != window())
                frame->showMaximized();
    }
}

void LoggerInfoWindow::fill(const LoggerInfoTree& content)
{
    setWindowTitle(content.caption);
    m_tree->clear();
    QHash<QString, QTreeWidgetItem*> items;
    // A parent must come before its children in the list: a node whose parent key is not yet known
    // is dropped, and so are the nodes below it. If a key occurs twice, later children go under
    // the newer item.
    for (const InfoNode& node : content.nodes) {
        QTreeWidgetItem* item = nullptr;
        if (node.parent.isEmpty()) {
            item = new QTreeWidgetItem(m_tree, {node.text});
        } else if (QTreeWidgetItem* parent = items.value(node.parent)) {
            item = new QTreeWidgetItem(parent, {node.text});
        } else {
            continue;
        }
        item->setData(0, Qt::UserRole, node.key);
        items.insert(node.key, item);
    }
    for (const QString& key : content.expanded)
        if (QTreeWidgetItem* item = items.value(key))
            item->setExpanded(true);
}

QTreeWidgetItem* LoggerInfoWindow::item(const QString& key) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key)
            return *it;
    return nullptr;
}

void LoggerInfoWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int w = width(), h = height();
    const int bh = m_print->sizeHint().height();
    const int bw = std::max(m_print->sizeHint().width(), m_close->sizeHint().width());
    // No layout manages the children, so their places are worked out here. With a 700 x 500 window
    // and 80 x 25 buttons the tree gets 692 x 445, Close starts at x 596 and Print at 500, both at
    // y 455.
    m_tree->setGeometry(0, 0, std::max(10, w - 8), std::max(10, h - int(2.2 * bh)));
    const int closeLeft = m_tree->x() + m_tree->width() - int(1.2 * bw);
    const int top = m_tree->y() + m_tree->height() + int(0.6 * bh) - int(0.01 * h);
    m_close->setGeometry(closeLeft, top, bw, bh);
    m_print->setGeometry(closeLeft - int(1.2 * bw), top, bw, bh);
}

void LoggerInfoWindow::printWindow()
{
    QPrinter printer;
    Print_Window_Image(*this, printer);
}

LoggerInfoWindow* Show_Logger_Information(QWidget* mainWindow)
{
    // An open window is only brought to the front; its tree keeps the content it was filled with.
    if (auto* open = qobject_cast<LoggerInfoWindow*>(Find_Loaded_Form(QStringLiteral("frmGraph_Info")))) {
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* w = new LoggerInfoWindow(mainWindow);
    // An ordinary dialog of the main window: its own title bar, and above the maximised graph.
    w->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                      Qt::WindowCloseButtonHint);
    // Multiplying before dividing keeps the integer arithmetic right: 1280 x 800 gives 896 x 560,
    // whereas 7 / 10 alone would be 0.
    if (mainWindow)
        w->resize(mainWindow->width() * 7 / 10, mainWindow->height() * 7 / 10);
    else
        w->resize(640, 480);
    Centre_Child_Form(w, mainWindow);
    w->show();
    return w;
}

} // namespace kalvix::reportgraph

// What the report graph window does on command: zoom, snap, unzoom, popups and the axis dialog.
#include "reportgraph/ui/report_graph_window.h"

#include "reportgraph/axis_settings.h"
#include "reportgraph/ui/logger_info_window.h"
#include "reportgraph/ui/report_graph_window_internal.h"
#include "shell/command_states.h"
#include "shell/ui/main_window.h"
#include "shell/msgbox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace kalvix::reportgraph {

// Carries out what the user asks of the report graph: zooming and unzooming, snapping to a
// reading, the read-out under the mouse, and typed axis limits. The window's methods change the
// shared view m_view through helpers such as applyZoom and clickPlot, then redraw and, where the
// case needs it, recalculate the statistics and set the unzoom commands. Statistics come before
// the redraw, since the plot's header shows them. The axis dialog works on the same view: it
// checks each box as it is left, but writes to the view only in accept, after which showAxisDialog
// does the redraw.
void ReportGraphWindow::showValueAxisPopup(const QPoint& globalPos)
{
    // The menu belongs to the main window, so it is looked for among the top-level widgets; if no
    // main window has it, nothing is shown. popup() returns at once and does not wait for a
    // choice.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<MainWindow*>(w))
            if (QMenu* popup = frame->popupMenu(QStringLiteral("mnuPopUP_Yaxis"))) {
                popup->popup(globalPos);
                return;
            }
}

// Resets both axes at once, whichever was zoomed. The commands are updated last because they are
// set from the view's full-range flags.
void ReportGraphWindow::unzoom()
{
    resetTimeWindow(m_view, m_data);
    resetValueWindow(m_view, m_data);
    recalculateStats();
    refreshAll();
    updateUnzoomCommands();
}

void ReportGraphWindow::updateUnzoomCommands()
{
    CommandHost* host = commandHost();
    if (!host)
        return;
    // Nothing to undo while either axis still shows its whole range.
    const bool zoomed = !(m_view.X_Full_Range || m_view.Y_Full_Range);
    // The toolbar button, the menu item and the popup item carry the same state. A change to this
    // group belongs in snapFromTable and showAxisDialog too, which switch the same three on
    // directly.
    host->applyCommand({Toolbar_Button_Control(7), zoomed, std::nullopt});
    host->applyCommand({QStringLiteral("mnuUnZoom_Graph"), zoomed, zoomed});
    host->applyCommand({QStringLiteral("mnuPOP_UNZOOM"), zoomed, std::nullopt});
}

void ReportGraphWindow::clearSnapPointsAndRedraw()
{
    clearSnapPoints(m_view);
    updateLabels();
    refreshAll();
}

void ReportGraphWindow::zoomTo(const QRect& rect)
{
    // The band in the value area's rows (the plot's header holds no readings).
    const int top = plotHeaderNow().height;
    // With a header 40 pixels high, a band from y 60 to 200 becomes 20 to 160, and one that starts
    // inside the header is cut off at 0. The extra pixel each way keeps a band edge that lies
    // exactly on the plot's width or height.
    const QRect band = rect.translated(0, -top).intersected(QRect(0, 0, m_plot->width() + 1, m_plot->height() - top + 1));
    if (!applyZoom(m_view, band, m_plot->width(), m_plot->height() - top, m_data))
        return;
    recalculateStats();
    refreshAll();
    updateUnzoomCommands();
}

void ReportGraphWindow::clickAt(int x, bool shift)
{
    if (clickPlot(m_view, m_data, x, m_plot->width(), shift)) {
        // Page 2 of the strip is brought forward only when the click was taken; the labels and the
        // redraw below follow in either case.
        m_strip->setCurrentIndex(2);
        // Select the table row of the snapped reading.
        const auto& r = *m_data.readings;
        // The binary search needs the readings in ascending Reading_Time. It finds the first
        // reading not earlier than the snap, so the equality test below is needed to tell a real
        // match from a mere neighbour.
        const auto at = std::lower_bound(r.begin(), r.end(), m_view.Snap_Time,
                                         [](const Tag_Reading& a, double t) { return a.Reading_Time < t; });
        const int i = int(at - r.begin());
        if (at != r.end() && at->Reading_Time == m_view.Snap_Time && i < m_table->rowCount()) {
            // Blocked so that the table does not report this selection as if the user had made it
            // there.
            const QSignalBlocker block(m_table);
            m_table->selectRow(i);
            m_table->scrollToItem(m_table->item(i, 0));
        }
        m_cursorText->setText(m_view.Snap2_Set ? text(973, "CURSOR POSITIONS DISPLAYED ABOVE")
                                               : snapCursorText(m_view, m_data));
    }
    updateLabels();
    refreshAll();
    updateUnzoomCommands();
}

void ReportGraphWindow::updateReadout(int x, int y)
{
    // Cleared first, so that the early return below leaves no tooltip from an earlier mouse
    // position.
    m_plot->setToolTip(QString());
    if (m_view.Snap2_Set) {
        m_cursorText->setText(text(272, "CURSOR POSITIONS DISPLAYED ABOVE"));
        return;
    }
    const int top = plotHeaderNow().height;
    // The read-out counts y from the top of the value area, as zoomTo does, so the header's height
    // comes off both the position and the height.
    const ReadoutTexts texts = readoutTexts(m_view, m_data, x, y - top, m_plot->width(), m_plot->height() - top);
    m_cursorText->setText(texts.cursor);
    m_plot->setToolTip(texts.tooltip);
}

void ReportGraphWindow::snapFromTable(int row)
{
    const bool moved = snapToTableRow(m_view, m_data, row);
    // The unzoom commands are switched on only if the snap moved the window; otherwise they keep
    // their state. The statistics and the redraw follow either way.
    if (CommandHost* host = commandHost(); host && moved) {
        host->applyCommand({Toolbar_Button_Control(7), true, std::nullopt});
        host->applyCommand({QStringLiteral("mnuUnZoom_Graph"), true, true});
        host->applyCommand({QStringLiteral("mnuPOP_UNZOOM"), true, std::nullopt});
    }
    recalculateStats();
    m_cursorText->setText(snapCursorText(m_view, m_data));
    m_strip->setCurrentIndex(2);
    refreshAll();
}

void ReportGraphWindow::showAxisDialog()
{
    AxisDialog dialog(this);
    // Place_Axis_Dialog: just inside the plot's left edge (100 twips), its top half the
    // plot's height above the plot's top, measured in the graph area.
    if (QWidget* area = m_plot->parentWidget()) {
        const QPoint plotInArea = m_plot->mapTo(area, QPoint(0, 0));
        const QPoint areaOnScreen = area->mapToGlobal(QPoint(0, 0));
        // 100 twips are 100/1440 inch, which is 6.67 pixels at 96 dpi, hence 7.
        dialog.move(areaOnScreen.x() + plotInArea.x() + 7,
                    areaOnScreen.y() + std::abs((plotInArea.y() - m_plot->height()) / 2));
    }
    // By now the dialog's accept has already written the entries into the view, so only the
    // statistics, the drawing and the commands are left to do. Cancel skips all three.
    if (dialog.exec() == QDialog::Accepted) {
        recalculateStats();
        refreshAll();
        // A typed window can always be undone.
        if (CommandHost* host = commandHost()) {
            host->applyCommand({Toolbar_Button_Control(7), true, std::nullopt});
            host->applyCommand({QStringLiteral("mnuUnZoom_Graph"), true, true});
            host->applyCommand({QStringLiteral("mnuPOP_UNZOOM"), true, std::nullopt});
        }
    }
}

// ---------------------------------------------------------------- axis dialog

AxisDialog::AxisDialog(ReportGraphWindow* owner) : QDialog(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("frmYaxis_Change"));
    setWindowTitle(text(1851, "Axis Settings"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const AxisEntries e = axisEntriesFor(owner->view(), owner->data());
    // Kept for the dialog's whole life: each check of a box is made against these loaded values,
    // not against the view.
    m_loaded = axisLoadedFor(owner->view(), owner->data());
    auto* grid = new QGridLayout(this);
    auto box = [this](const char* name, const QString& value) {
        auto* b = new QLineEdit(value, this);
        b->setObjectName(QLatin1String(name));
        b->setAlignment(Qt::AlignCenter);
        b->installEventFilter(this);
        return b;
    };
    auto title = [this](const char* name, const QString& caption) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    start = box("txtTimeStart", e.start);
    end = box("txtTimeEnd", e.end);
    maximum = box("txtMax", e.maximum);
    minimum = box("txtMin", e.minimum);
    const QString unit = axisUnitText(owner->data());
    for (int i = 0; i < 2; ++i) {
        lblUnits[i] = title(i == 0 ? "lblUnits_0" : "lblUnits_1", unit);
    }
    grid->addWidget(title("lblStartTitle", text(1585, "Start")), 0, 0);
    grid->addWidget(start, 0, 1);
    grid->addWidget(title("lblEndTitle", text(1586, "End")), 1, 0);
    grid->addWidget(end, 1, 1);
    grid->addWidget(title("lblMAxTitle", text(1588, "Max")), 2, 0);
    grid->addWidget(maximum, 2, 1);
    grid->addWidget(lblUnits[0], 2, 2);
    grid->addWidget(title("lblMinTitle", text(1587, "Min")), 3, 0);
    grid->addWidget(minimum, 3, 1);
    grid->addWidget(lblUnits[1], 3, 2);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = buttons->addButton(text(963, "Cancel"), QDialogButtonBox::RejectRole);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &AxisDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AxisDialog::reject);
    grid->addWidget(buttons, 4, 0, 1, 3);
    // Wide enough for its title in every language (the title bar adds its icon and buttons).
    grid->addItem(new QSpacerItem(fontMetrics().horizontalAdvance(windowTitle()) + 120, 0), 5, 0, 1, 3);
    // The layout holds the dialog at its size hint, so the user cannot resize it and the spacer in
    // row 5 sets its least width.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

bool AxisDialog::leaveBox(QLineEdit* box, bool focusOnRefusal)
{
    // A check that arrives while a refusal is being handled counts as accepted, so one bad entry
    // cannot raise a second warning.
    if (m_checking)
        return true;
    const AxisBox which = box == maximum ? AxisBox::Maximum
                          : box == minimum ? AxisBox::Minimum
                          : box == start   ? AxisBox::Start
                                           : AxisBox::End;
    // All four texts go in, whichever box is being left, so the check can set the box against the
    // others as they now stand.
    const AxisBoxCheck check =
        checkAxisBox(which, {maximum->text(), minimum->text(), start->text(), end->text()}, m_loaded);
    if (check.accepted)
        return true;
    // The warning takes the focus for a moment: its own focus changes must not check again.
    m_checking = true;
    showProgramMessage(check.message, PromptIcon::Exclamation);
    box->setText(check.restored);
    // Left for another box, the focus stays where the user sent it: the message has said which
    // box and why. OK shows the box to mend.
    if (focusOnRefusal) {
        box->setFocus();
        box->selectAll();
    }
    // Cleared only after setFocus, because the box that loses the focus to this one would
    // otherwise be checked in its turn.
    m_checking = false;
    return false;
}

bool AxisDialog::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && event->type() == QEvent::FocusIn) {
        // After the click that gave the focus has placed the caret.
        QTimer::singleShot(0, box, &QLineEdit::selectAll);
    } else if (box && event->type() == QEvent::FocusOut && !m_checking) {
        // Leaving for Cancel, or for another window, is no entry to check.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Qt has already moved its focus widget when FocusOut arrives, so this is the widget being
        // entered, not the box being left.
        QWidget* next = QApplication::focusWidget();
        // The check waits for the event loop, so that the focus change is complete before a
        // warning can appear. The QPointer covers a box deleted in the meantime, and a timer bound
        // to the dialog dies with it.
        if (next != cmdCancel && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            QTimer::singleShot(0, this, [this, p = QPointer<QLineEdit>(box)] {
                if (p)
                    leaveBox(p, false);
            });
    }
    return QDialog::eventFilter(watched, event);
}

void AxisDialog::accept()
{
    // The first refused box ends the loop with the focus in it, so the user mends one entry at a
    // time and the view stays untouched.
    for (QLineEdit* box : {start, end, maximum, minimum})
        if (!leaveBox(box, true))
            return;
    const QString message =
        applyAxisEntries(m_owner->view(), {maximum->text(), minimum->text(), start->text(), end->text()}, m_owner->data());
    // A message means the entries were refused as a set; the dialog stays open with the texts as
    // typed.
    if (!message.isEmpty()) {
        showProgramMessage(message, PromptIcon::Exclamation);
        return;
    }
    QDialog::accept();
}

void ReportGraphWindow::showLoggerInformation()
{
    // Inside the main window's frame window() is the main window; on its own it is this window.
    Show_Logger_Information(window());
}

} // namespace kalvix::reportgraph

/*
 * Lets the user add, edit, move and clear the comments and horizontal lines of the graph window,
 * and change its subtitle. registerGraphAnnotations ties the dialogs to their menu items and has
 * loaded prepare the window when a graph is loaded. The dialogs write to the document's data set
 * and the graph is then drawn again from it, so a position changed on the plot has to pass through
 * keepCommentPositions before a redraw. Moving a comment is spread over a click, a popup menu
 * choice and later mouse events, which share one MoveState. Values and flags that the list dialogs
 * need back are kept in the rows themselves.
 */
#include "graphs/ui/comment_dialogs.h"

#include "datafiles/model/logger_collection.h"
#include "graphs/annotations/graph_comments.h"
#include "graphs/channel_rows.h"
#include "graphs/ui/new_graph_window.h"
#include "platform/prompt.h"
#include "platform/ui/chart/plot_widget.h"
#include "shell/config.h"
#include "shell/dispatcher.h"
#include "shell/dispatcher_hooks.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/word_join.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <initializer_list>

namespace kalvix::graphs {

using namespace annotations;

namespace {

// Returned by reference, so that setAnnotationDialogRunner replaces the same object that run
// reads. As long as it tests false, run shows the dialogs itself.
AnnotationDialogRunner& runner()
{
    static AnnotationDialogRunner r;
    return r;
}

// Call this once the dialog has its widgets and layout, since the size is settled first. It
// returns nothing: callers read d.result() afterwards, which works the same whether a runner or
// exec showed the dialog.
void run(QDialog& d)
{
    Keep_Contents_Size(&d);
    if (runner())
        runner()(d);
    else
        d.exec();
}

QString comments(const char* key) { return Language_Text(QStringLiteral("GRAPH_COMMENTS"), QLatin1String(key)); }
QString lines(const char* key) { return Language_Text(QStringLiteral("GRAPH_HORZLINE"), QLatin1String(key)); }

// A list's yes-or-no column: the word in the interface language, the flag itself in the row's
// data, where the dialogs read it back.
void setFlagColumn(QTreeWidgetItem* item, int column, bool flag)
{
    item->setText(column, flag ? Language_Text_Or("GRAPH_COMMENTS", "TRUE", "True")
                               : Language_Text_Or("GRAPH_COMMENTS", "FALSE", "False"));
    item->setData(column, Qt::UserRole, flag);
}

// A cell without stored data reads as false.
bool flagColumn(const QTreeWidgetItem* item, int column) { return item->data(column, Qt::UserRole).toBool(); }

// Any answer but Ok counts as no, so closing the question deletes nothing.
bool confirmDelete()
{
    return showProgramMessage(Language_Text_Or("GRAPH_COMMENTS", "CONFIRM_DELETE", "Confirm Delete"), PromptIcon::Question,
                              PromptButtons::OkCancel)
           == PromptResult::Ok;
}

// A setting other than 1 counts as 0. The lists are filled and the edits written back with this
// same scale, so a value the user leaves alone is sent back in the scale it was read in.
int scale() { return appConfig().Temperature_Scale == 1 ? 1 : 0; }

// Whether the position box starts ticked; on until the user has saved something else, as the
// default is "1". The section is GRAPH_COMMENTS or GRAPH_HORZLINE, so the two add dialogs remember
// their choice apart.
bool positionMark(const QString& section)
{
    return Get_User_Setting(kAppTitle, section, QStringLiteral("POSITION_MARK"), QStringLiteral("1")).toString()
           == QLatin1String("1");
}
void setPositionMark(const QString& section, bool on)
{
    Save_User_Setting(kAppTitle, section, QStringLiteral("POSITION_MARK"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

// Counts whole days from 30 December 1899 and adds the time as a fraction of a day: 1 January 1900
// at 18:00 is 2 days plus 64800000 / 86400000, so 2.75. The edited time of a comment goes back to
// the data set in this form.
double dayOf(const QDateTime& t)
{
    return double(QDate(1899, 12, 30).daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

// A value as the dialogs show it: the interface's decimal character, the decimals it has.
QString numberText(double v) { return formNumberText(v, 4); }

// A stored Single as its own text, in the forms' number form: 2,65 in German, not the
// 2.650000095 of the double it widens to; a box filled with it reads back the same single.
QString singleText(double v) { return shortestSingleText(float(v)); }

// Wide enough for `chars` characters of the dialog's font, and for its hint.
void widen(QWidget* field, int chars, const QString& hint = QString())
{
    // The larger of the two widths wins, so a translated hint longer than the field's character
    // count is still shown whole; the 16 pixels leave room for the frame and margins.
    const QFontMetrics fm(field->font());
    field->setMinimumWidth(std::max(fm.averageCharWidth() * chars, fm.horizontalAdvance(hint)) + 16);
}

// A typed value by the forms' one rule: a point is a decimal character in the comma languages
// too, never a thousands separator; the value is kept as a single.
std::optional<double> numberOf(const QString& text)
{
    // nullopt means the text is no number, and the dialogs then refuse it and stay open. A number
    // comes back as a single widened to double, so converting it to float again loses nothing.
    const std::optional<float> v = parseSingleNumber(text);
    return v ? std::optional<double>(*v) : std::nullopt;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // In a QDialog, Qt makes push buttons auto-default, and Enter pressed in a text field would
    // then click one of them. Turned off, Enter in a field neither accepts nor closes the dialog.
    b->setAutoDefault(false);
    return b;
}

// A swatch that opens the colour dialog.
class ColourButton : public QPushButton {
public:
    ColourButton(QWidget* parent, qint32 bgr) : QPushButton(parent)
    {
        setObjectName(QStringLiteral("ColorPal1"));
        setAutoDefault(false);
        // Sets the member and the swatch together; change the colour through setColour alone, or
        // the button shows one colour while colour() returns another.
        setColour(bgr);
        connect(this, &QPushButton::clicked, this, [this] {
            const QColor c = QColorDialog::getColor(colourOf(m_bgr), this);
            // An invalid colour means the colour dialog was cancelled; the swatch then keeps what
            // it had.
            if (c.isValid())
                setColour(bgrOf(c));
        });
    }
    qint32 colour() const { return m_bgr; }
    void setColour(qint32 bgr)
    {
        m_bgr = bgr;
        setStyleSheet(QStringLiteral("background-color: %1").arg(colourOf(bgr).name()));
    }

private:
    // Replaced at once by the constructor's argument.
    qint32 m_bgr = 198;
};

// A list whose column c is as wide as a run of zRuns[c] "z" characters (room for the row's
// check box in the first), and never narrower than its heading.
QTreeWidget* listView(QWidget* parent, const QStringList& headings, const std::vector<int>& zRuns)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("ListView1"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels(headings);
    const QFontMetrics fm(list->font());
    int total = 0;
    for (int c = 0; c < headings.size(); ++c) {
        // A column without an entry in zRuns gets a run of 10, so a list with more headings than
        // runs still has usable widths.
        const int run = c < int(zRuns.size()) ? zRuns[std::size_t(c)] : 10;
        int width = std::max(fm.horizontalAdvance(QString(run, QLatin1Char('z'))), fm.horizontalAdvance(headings[c]) + 12);
        if (c == 0)
            width += list->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8;
        list->setColumnWidth(c, width);
        total += width;
    }
    // The list asks for its columns plus 24 pixels, but for no more than 1000: columns adding up
    // to 990 would need 1014 and get 1000, and the list scrolls sideways from there.
    list->setMinimumWidth(std::min(total + 24, 1000));
    return list;
}

// After a fill: a column whose texts are longer than its set width grows to show them whole.
void fitColumns(QTreeWidget* list)
{
    for (int c = 0; c < list->columnCount(); ++c)
        if (!list->isColumnHidden(c)) {
            // resizeColumnToContents can also shrink a column, so the width from before is put
            // back when the new one is smaller. Over repeated fills a column therefore grows or
            // stays. Hidden columns are skipped, since they hold data for the code and not for the
            // user.
            const int set = list->columnWidth(c);
            list->resizeColumnToContents(c);
            if (list->columnWidth(c) < set)
                list->setColumnWidth(c, set);
        }
}

// The pointers belong to the list and die when it is cleared. They may be used until the next
// fill, which is why actOnTickedRows refills after act has returned and not during it.
std::vector<QTreeWidgetItem*> tickedRows(QTreeWidget* list)
{
    std::vector<QTreeWidgetItem*> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
            out.push_back(list->topLevelItem(i));
    return out;
}

// The list dialogs' Edit and Delete: act runs on the ticked rows with both buttons off (false:
// the dialog has gone); nothing ticked is said, otherwise refill (if any) shows the new list.
void actOnTickedRows(QTreeWidget* list, QPushButton* edit, QPushButton* del,
                     const std::function<bool(const std::vector<QTreeWidgetItem*>&)>& act,
                     const std::function<void()>& refill)
{
    // Both buttons are off while act runs, which for Edit lasts through one dialog per ticked row,
    // so that no second run can start on the same rows.
    edit->setEnabled(false);
    del->setEnabled(false);
    const auto rows = tickedRows(list);
    // act is called even with nothing ticked; its loop then does nothing and it returns true. On
    // false the dialog has been rejected, so neither the list nor the buttons are touched again.
    if (!act(rows))
        return;
    if (rows.empty())
        showProgramMessage(comments("NO_COMMENT_SELECTED"), PromptIcon::Exclamation);
    else if (refill)
        refill();
    // With nothing ticked both buttons simply come back on. Otherwise they come back only if rows
    // are left: after deleting all three rows of a list of three, both stay off.
    const bool any = rows.empty() || list->topLevelItemCount() > 0;
    edit->setEnabled(any);
    del->setEnabled(any);
}

// The dialogs' buttons in a row at the bottom right.
QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

// The list dialogs' frame: the list above, Edit, Delete and Close at the bottom right.
void layOutListDialog(QDialog& d, QTreeWidget* list, QPushButton* edit, QPushButton* del, QPushButton* close)
{
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(list);
    layout->addLayout(buttonRow({edit, del, close}));
}

// A stored download whose annotations the user has touched: the bar's save item now saves them.
void annotationsTouched(NewGraphWindow& w)
{
    // Both flags are needed, the same pair for which loaded enables the annotations of a reopened
    // file. In other cases the call changes nothing.
    const App_Config& c = appConfig();
    if (c.Data_From_File && c.Annotations_Changed) {
        w.annotationsEdited();
        w.showSavedState(Language_Text(QStringLiteral("GRAPH_BUTTON_BAR"), QStringLiteral("SAVE_CHANGES")));
    }
}

// The graph drawn again from the data set; changed tells whether the user changed anything (a
// dialog left with Close or Escape changed nothing, and leaves no save to be asked for).
void redrawComments(NewGraphWindow& w, bool changed = true)
{
    Update_Comments(w.document());
    w.plot()->apply();
    if (changed)
        annotationsTouched(w);
}

// The counterpart of redrawComments for lines. Edits made in the data set show up on the plot only
// after this update and apply.
void redrawLines(NewGraphWindow& w, bool changed = true)
{
    Update_Horizontal_Lines(w.document());
    w.plot()->apply();
    if (changed)
        annotationsTouched(w);
}

// ---- moving a comment

struct MoveState {
    // 99 lies outside the slots 0 to 17 that a click is accepted for, so it stands for no comment.
    // Resetting the whole struct to its defaults is how a move ends or is dropped.
    int underEdit = 99;             // CommentUnderEdit
    // Set from the click on a comment until the move is finished or the popup closes without a
    // choice; finishMove does nothing without it.
    bool pending = false;           // Comment_Move_Pending
    bool followsPointer = false;    // Comment_Follows_Pointer
    // Set by the click and cleared by the two move commands of the menu. If it is still set when a
    // later mouse release arrives, no choice was made.
    bool popupShowing = false;      // CommentPopUPShowing
    bool clickRelease = false;      // the release of the click that opened the popup is to come
    QString preMoveText;
};
// One state for the whole program, because the menu commands and the plot's mouse handlers must
// see the same move. loaded resets it for each newly loaded graph.
MoveState& moveState()
{
    static MoveState s;
    return s;
}

// Ends a move, whether by dragging or by following the pointer. The positions are kept first,
// because redrawComments draws from the data set and would otherwise put the comment back where it
// was. The state is cleared before the redraw, so a further mouse event for the same move finds
// nothing pending. Drag zoom, which the menu commands turned off, is switched on again here.
void finishMove(NewGraphWindow& w)
{
    MoveState& s = moveState();
    if (!s.pending)
        return;
    keepCommentPositions(w.document());
    s = MoveState();
    w.plot()->model().setDragZoomEnabled(true);
    redrawComments(w);
}

// Connects the plot's events to the shared move state. The window is the context object of each
// connection, so Qt drops the handlers, which hold a reference to it, when the window is
// destroyed.
void connectWindow(NewGraphWindow& w)
{
    chart::PlotWidget* plot = w.plot();
    QObject::connect(plot, &chart::PlotWidget::annotationClicked, &w, [&w](int k) {
        // Slots are numbered from 0 with two for each channel, so 0 to 17 covers channels 1 to 9;
        // other annotations of the plot are ignored, as is a click while annotations are not
        // enabled.
        if (k < 0 || k > 17 || !w.document().annotationsEnabled)
            return;
        MoveState& s = moveState();
        // While the popup is still showing, a click may start over with another comment; once a
        // way of moving has been chosen, further clicks must not reset the move.
        if (s.pending && !s.popupShowing)
            return;   // the move chosen from the popup is under way
        s.underEdit = k;
        s.followsPointer = false;
        s.preMoveText = w.plot()->model().annotation(k).text;
        s.pending = true;
        s.popupShowing = true;
        // The mouse button is still down at this point. Its release must be passed over, or the
        // release handler would see popupShowing and drop the move before the user could choose.
        s.clickRelease = true;
        // popup returns at once, unlike exec. The choice arrives later through the
        // mnuCommentMoveText or mnuCommentMovePointer command, which is why the state has to
        // outlive this handler.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* frame = qobject_cast<MainWindow*>(top))
                if (QMenu* menu = frame->popupMenu(QStringLiteral("mnuPopGraphCommentMove")))
                    menu->popup(QCursor::pos());
    });
    // The end of a move by dragging. A report that comes with no move pending is ignored by
    // finishMove.
    QObject::connect(plot, &chart::PlotWidget::annotationMoved, &w, [&w](int) { finishMove(w); });
    QObject::connect(plot, &chart::PlotWidget::mouseMoved, &w, [&w](Qt::MouseButtons, Qt::KeyboardModifiers, QPointF pos) {
        MoveState& s = moveState();
        if (!s.pending || !s.followsPointer)
            return;
        chart::PlotModel& m = w.plot()->model();
        chart::Annotation& an = m.annotation(s.underEdit);
        // Two slots share a channel: slots 0 and 1 give channel 1, slots 6 and 7 give channel 4.
        const int channel = (s.underEdit / 2) + 1;
        const int subset = w.document().subsetOfChannel(channel);
        const int points = m.pointsPerSubset();
        // The channel is not on the graph or there are no readings to follow; the comment stays
        // where it is.
        if (subset < 0 || points == 0)
            return;
        const double x = w.plot()->pixelToData(an.axis, pos).x();
        // The channel's reading at the mouse's time (times rise with the index).
        int lo = 0, hi = points - 1;
        // Halves the range until it holds the first reading at or after the pointer's time. With
        // times 1, 2, 3, 4 and the pointer at 2.5, mid 1 (time 2) moves lo to 2, mid 2 (time 3)
        // moves hi to 2, and the comment lands on time 3. A pointer beyond the last reading ends
        // on the last one, as hi starts there. At least one point is needed, which the test above
        // ensures.
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (m.x(subset, mid) < x)
                lo = mid + 1;
            else
                hi = mid;
        }
        // The comment sits on an actual reading, not under the pointer. Only the plot's annotation
        // changes here; the data set gets the position in finishMove.
        an.x = m.x(subset, lo);
        an.y = double(m.y(subset, lo));
        w.plot()->apply();
    });
    QObject::connect(plot, &chart::PlotWidget::mouseReleased, &w, [&w](Qt::MouseButton, Qt::KeyboardModifiers, QPointF) {
        MoveState& s = moveState();
        // This test has to come first: on the opening click's release popupShowing is set too, and
        // the next branch would cancel the move.
        if (s.clickRelease) {
            s.clickRelease = false;
            return;
        }
        if (s.popupShowing) {
            // The popup closed without a choice: the comment stays as it was.
            if (s.underEdit >= 0 && s.underEdit < chart::PlotModel::kAnnotations)
                w.plot()->model().annotation(s.underEdit).text = s.preMoveText;
            s = MoveState();
            w.plot()->model().setDragZoomEnabled(true);
            return;
        }
        // In pointer mode the next release sets the comment down. In drag mode nothing is done
        // here, as annotationMoved ends that move.
        if (s.pending && s.followsPointer)
            finishMove(w);
    });
}

void loaded(NewGraphWindow& w)
{
    // A move still pending from an earlier graph would refer to a comment that no longer belongs
    // to what is shown.
    moveState() = MoveState();
    const App_Config& c = appConfig();
    // A download reopened from its data file with its comment row: its annotations may be
    // edited and saved back alone (the save item offers that once they are touched).
    if (c.Data_From_File && c.Annotations_Changed)
        w.document().annotationsEnabled = true;
    // The subtitle lives in the configuration and is copied to the plot here; mnuGraphSubTitle
    // therefore changes both.
    w.plot()->model().subtitle = c.Graph_Title.trimmed();
    Update_Comments(w.document());
    Update_Horizontal_Lines(w.document());
    w.plot()->apply();
    connectWindow(w);
}

// Wraps a function on the graph window as a menu command. The window is looked up when the command
// runs, not when the menu list is made, so the list can be registered before a graph exists and a
// command without a graph does nothing.
template <typename F>
std::function<void()> onGraph(F f)
{
    return [f] {
        if (NewGraphWindow* w = NewGraphWindow::instance())
            f(*w);
    };
}

} // namespace

// Applies to dialogs shown from now on; handing over a runner that tests false brings back the
// plain exec.
void setAnnotationDialogRunner(AnnotationDialogRunner r) { runner() = std::move(r); }

// ---- comments

void runAddCommentDialog(NewGraphWindow& w)
{
    DataSet* ds = w.document().dataSet();
    if (!ds)
        return;
    // The redraw at the end happens after Cancel as well and starts from the data set, so
    // positions changed on the plot must be stored there before the dialog opens.
    keepCommentPositions(w.document());
    QDialog d(&w);
    d.setObjectName(QStringLiteral("frmGraphComments"));
    d.setWindowTitle(comments("ADD_COMMENT"));
    auto* channelList = new QComboBox(&d);
    channelList->setObjectName(QStringLiteral("cboSelectChannel"));
    auto* text = new QLineEdit(&d);
    text->setObjectName(QStringLiteral("txtNewComment"));
    Set_Field_Limit(text, 32);
    text->setText(Language_Text_Or("GRAPH_COMMENTS", "PLEASE_SELECT_CHANNEL", "Please Select Channel"));
    // The disabled box carries the hint until a channel is chosen. The Add button also checks
    // isEnabled, so the hint itself cannot be added as a comment.
    text->setEnabled(false);
    widen(text, 32, text->text());
    auto* show = new QCheckBox(Language_Text_Or("GRAPH_COMMENTS", "SHOW_POSITION", "Show Position"), &d);
    show->setObjectName(QStringLiteral("chkShowPosition"));
    show->setChecked(positionMark(QStringLiteral("GRAPH_COMMENTS")));
    auto* add = button(&d, "cmdAddComment", comments("ADD_COMMENT"));
    add->setEnabled(false);
    auto* close = button(&d, "cmdClose", comments("CLOSE"));
    // Channels with no free slot are not offered. The channel number travels as item data, since
    // the caption is in the interface language.
    for (int n : channelsWithFreeSlot(*ds))
        channelList->addItem(comments("CHANNEL") + QLatin1Char(' ') + QString::number(n), n);
    // A combo box selects its first item as soon as one is added. Going back to no selection makes
    // the user's choice of even the first channel a change, which is what enables the text box. It
    // is done before the signal is connected.
    channelList->setCurrentIndex(-1);
    widen(channelList, 20);

    auto* form = new QFormLayout;
    form->addRow(comments("SELECT_CHANNEL"), channelList);
    form->addRow(comments("COMMENT"), text);
    form->addRow(QString(), show);
    auto* layout = new QVBoxLayout(&d);
    layout->addLayout(form);
    layout->addLayout(buttonRow({add, close}));

    QObject::connect(channelList, &QComboBox::currentIndexChanged, &d, [&, channelList, text](int i) {
        if (i < 0)
            return;
        text->setEnabled(true);
        text->clear();
        // The comment is typed in its channel's colour. Black stands in when the channel is not on
        // the graph or its colour is white, which could not be read on a white field.
        QColor c = Qt::black;
        const int subset = w.document().subsetOfChannel(channelList->itemData(i).toInt());
        if (subset >= 0)
            c = w.plot()->model().subsetColour(subset);
        if (c == QColor(Qt::white))
            c = Qt::black;
        QPalette p = text->palette();
        p.setColor(QPalette::Text, c);
        text->setPalette(p);
    });
    QObject::connect(text, &QLineEdit::textChanged, &d,
                     [add, text] { add->setEnabled(text->isEnabled() && !text->text().trimmed().isEmpty()); });
    QObject::connect(show, &QCheckBox::toggled, &d,
                     [](bool on) { setPositionMark(QStringLiteral("GRAPH_COMMENTS"), on); });
    QObject::connect(close, &QPushButton::clicked, &d, &QDialog::reject);
    QObject::connect(add, &QPushButton::clicked, &d, [&, channelList, text, show] {
        setPositionMark(QStringLiteral("GRAPH_COMMENTS"), show->isChecked());
        const int channel = channelList->currentData().toInt();
        if (text->text().trimmed().isEmpty())
            return;
        // On success the dialog closes with Accepted, which the redraw below takes as a change.
        // Without room on the channel it stays open with the text kept.
        if (addComment(*ds, channel, text->text(), show->isChecked()))
            d.accept();
        else
            showProgramMessage(Language_Text_Or("GRAPH_COMMENTS", "NO_SPACE", "No space for new comment on this channel.")
                                   + QStringLiteral("\n\n")
                                   + Language_Text_Or("GRAPH_COMMENTS", "PLEASE_REMOVE",
                                                      "Please remove a comment before proceeding"),
                               PromptIcon::Exclamation);
    });
    run(d);
    // The graph window may have gone or been replaced while the dialog was open; its address is
    // compared before anything is done with it. A cancelled dialog still redraws, but asks for no
    // save.
    if (NewGraphWindow::instance() == &w)
        redrawComments(w, d.result() == QDialog::Accepted);
}

namespace {

// frmEditComment2: one comment; false when closed without Ok (the comment stays as it was).
struct CommentEdit {
    QString text;
    double x = 0;
    double value = 0;
    bool show = false;
};

// e carries the starting values in and the edited ones out. It is written just before accept,
// after the checks have passed, so a dialog closed in any other way leaves it untouched.
bool editOneComment(NewGraphWindow& w, int axis, CommentEdit& e)
{
    chart::PlotModel& m = w.plot()->model();
    const chart::ValueRange xr = m.fullXRange();
    // An axis number outside those shown is moved to the nearest one: with two axes, -1 becomes 0
    // and 5 becomes 1. Without any axis the index is 0.
    const chart::ValueRange yr = m.yRange(std::clamp(axis, 0, std::max(0, m.axisCount() - 1)));
    QDialog d(&w);
    d.setObjectName(QStringLiteral("frmEditComment2"));
    d.setWindowTitle(comments("COMMENT"));   // "Comment" in the interface language
    auto* text = new QLineEdit(e.text, &d);
    text->setObjectName(QStringLiteral("txtLegend"));
    widen(text, 32);
    auto* when = new QDateTimeEdit(chart::dayValueToDateTime(e.x), &d);
    when->setObjectName(QStringLiteral("txtDateTime"));
    // The date as the range beside it writes it, in the interface language's form.
    const DateLocaleFacts dates = currentDateLocaleFacts();
    when->setLocale(dates.locale);
    when->setDisplayFormat(Entry_Date_Time_Picture(dates));
    // The editor itself holds the time within the graph's full range, which is why the Ok handler
    // checks the value and not the date. A stored time outside the range is moved to the nearer
    // end when the dialog opens.
    when->setDateTimeRange(chart::dayValueToDateTime(xr.min), chart::dayValueToDateTime(xr.max));
    auto* value = new QLineEdit(singleText(e.value), &d);
    value->setObjectName(QStringLiteral("txtValue"));
    auto* show = new QCheckBox(comments("SHOW_VALUES"), &d);
    show->setObjectName(QStringLiteral("chkValue"));
    show->setChecked(e.show);
    const LanguageTexts texts = currentLanguageTexts();
    const QString dateInfo = rangeText(texts, Display_Date_Time_Text(chart::dayValueToDateTime(xr.min), DateForm::Entry, dates),
                                       QStringLiteral("\n") + Display_Date_Time_Text(chart::dayValueToDateTime(xr.max), DateForm::Entry, dates));
    // This text is rounded to 3 decimals, while the Ok handler compares with the unrounded limits:
    // a maximum of 10.0004 is shown as 10, and 10.0003 is still accepted.
    const QString yInfo = rangeText(texts, numberText(roundHalfEven(yr.min, 3)), numberText(roundHalfEven(yr.max, 3)));
    auto* ok = button(&d, "cmdOk", comments("OK"));
    auto* form = new QFormLayout(&d);
    form->addRow(comments("COMMENT"), text);
    form->addRow(comments("DATETIME"), when);
    form->addRow(QString(), new QLabel(dateInfo, &d));
    form->addRow(comments("VALUE"), value);
    form->addRow(QString(), new QLabel(yInfo, &d));
    form->addRow(QString(), show);
    form->addRow(QString(), ok);
    QObject::connect(ok, &QPushButton::clicked, &d, [&, value] {
        const auto v = numberOf(value->text());
        if (!v) {
            // A text that is no number stays in the box, selected, for the user to correct.
            showProgramMessage(formNumberRefusal(comments("VALUE"), value->text()), PromptIcon::Exclamation);
            value->setFocus();
            value->selectAll();
            return;
        }
        if (*v < yr.min || *v > yr.max) {
            showProgramMessage(Language_Text_Or("GRAPH_COMMENTS", "VALUE_OUT_OF_RANGE", "Value out of range.")
                                   + QStringLiteral("\n\n") + Language_Text_Or("GRAPH_COMMENTS", "RANGE_IS", "Range is:")
                                   + QLatin1Char(' ') + yInfo,
                               PromptIcon::Exclamation);
            // A number out of range is replaced by the middle of the range as a proposal: for 20
            // to 80 the box shows 50. The dialog stays open, and nothing is stored until Ok is
            // pressed again.
            value->setText(numberText(roundHalfEven(yr.min + (yr.max - yr.min) / 2, 4)));
            value->setFocus();
            return;
        }
        e.text = text->text();
        e.x = dayOf(when->dateTime());
        e.value = *v;
        e.show = show->isChecked();
        d.accept();
    });
    run(d);
    return d.result() == QDialog::Accepted;
}

// The edit and delete handlers read rows back by column number: 0 the id, 1 the channel, 3 the
// text, 4 the time, 5 the value and 6 the flag. Moving a column means changing them too. clear
// deletes the old items, so item pointers from before a fill must not be used after it.
void fillCommentList(QTreeWidget* list, const DataSet& ds)
{
    list->clear();
    for (const CommentRow& r : commentRows(ds, scale())) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, QString::number(r.id));
        item->setCheckState(0, Qt::Unchecked);
        item->setText(1, QString::number(r.channel));
        item->setText(2, QString::number(r.slot));
        item->setText(3, r.comment);
        item->setText(4, Local_Date_Text(r.x, true));
        // Time and value are also kept as numbers, because their texts are written for the reader,
        // and parsing them back could lose precision or depend on the language.
        item->setData(4, Qt::UserRole, r.x);
        item->setText(5, singleText(r.value));
        item->setData(5, Qt::UserRole, r.value);
        setFlagColumn(item, 6, r.show);
    }
    fitColumns(list);
}

} // namespace

void runEditCommentsDialog(NewGraphWindow& w)
{
    DataSet* ds = w.document().dataSet();
    if (!ds)
        return;
    // Stored before the list is filled, so that it shows comments where they now stand on the
    // plot, and so that the final redraw does not undo a move.
    keepCommentPositions(w.document());
    QDialog d(&w);
    d.setObjectName(QStringLiteral("frmEditComment"));
    d.setWindowTitle(comments("EDIT_COMMENTS"));
    d.resize(760, 320);
    QTreeWidget* list = listView(&d,
                                 {comments("ID"), comments("CHANNEL"), comments("INDEX"), comments("COMMENT"),
                                  comments("DATETIME"), comments("VALUE"),
                                  Language_Text_Or("GRAPH_COMMENTS", "SHOW", "Show")},
                                 {8, 10, 9, 30, 30, 10, 10});
    auto* edit = button(&d, "cmdEditSelected", comments("EDIT_SELECTED"));
    auto* del = button(&d, "cmdDeleteSelected", comments("DELETED_SELECTED"));
    auto* close = button(&d, "cmdCancel", comments("CLOSE"));
    layOutListDialog(d, list, edit, del, close);
    fillCommentList(list, *ds);
    // Delete starts off on an empty list; Edit stays on and answers that nothing is selected.
    del->setEnabled(list->topLevelItemCount() > 0);

    const auto refill = [list, ds] { fillCommentList(list, *ds); };
    bool changed = false;
    QObject::connect(edit, &QPushButton::clicked, &d, [&, list, edit, del] {
        actOnTickedRows(list, edit, del, [&](const std::vector<QTreeWidgetItem*>& rows) {
            for (QTreeWidgetItem* row : rows) {
                const int channel = row->text(1).toInt();
                // YaxisIndex counts from 1 and the plot's axes from 0, so 3 becomes axis 2. A
                // channel without graph information falls back to axis 0.
                const Graph_Information* g = graphInfo(*ds).find(channelKey(channel));
                CommentEdit e{row->text(3), row->data(4, Qt::UserRole).toDouble(), row->data(5, Qt::UserRole).toDouble(),
                              flagColumn(row, 6)};
                // Ticked comments are edited one dialog after another. Closing one without Ok
                // skips that comment and goes on to the next; those already confirmed stay
                // changed.
                if (editOneComment(w, g ? int(g->YaxisIndex) - 1 : 0, e)) {
                    editComment(*ds, row->text(0).toInt(), e.text, e.x, e.value, e.show, scale());
                    changed = true;
                }
            }
            return true;
        }, refill);
    });
    // Deletes by the id in each row and without a question, unlike the menu's clear commands,
    // which ask through confirmDelete.
    QObject::connect(del, &QPushButton::clicked, &d, [&, list, edit, del] {
        actOnTickedRows(list, edit, del, [&](const std::vector<QTreeWidgetItem*>& rows) {
            for (QTreeWidgetItem* row : rows) {
                deleteComment(*ds, row->text(0).toInt());
                changed = true;
            }
            return true;
        }, refill);
    });
    QObject::connect(close, &QPushButton::clicked, &d, &QDialog::reject);
    run(d);
    if (NewGraphWindow::instance() == &w)
        redrawComments(w, changed);
}

// ---- horizontal lines

void runAddLineDialog(NewGraphWindow& w)
{
    DataSet* ds = w.document().dataSet();
    if (!ds)
        return;
    // Only the axes the graph shows: a line on another would never be seen.
    const chart::PlotModel& m = w.plot()->model();
    std::vector<int> axes;
    for (int k : axesWithFreeLine(*ds)) {
        // The list entry k is a record number, while the axis it belongs to comes from its
        // YaxisIndex, counted from 1. An index of 0 gives -1 and is left out, as is an axis beyond
        // those on the plot.
        const int a = int(horzLineInfo(*ds).item(k).YaxisIndex) - 1;
        if (a >= 0 && a < m.axisCount())
            axes.push_back(k);
    }
    // No shown axis has room for another line, so the user is told and no dialog opens.
    if (axes.empty()) {
        showProgramMessage(lines("MAX_HORZ_LINES_ON_GRAPH"), PromptIcon::Exclamation);
        return;
    }
    QDialog d(&w);
    d.setObjectName(QStringLiteral("frmGraphHorzLine"));
    d.setWindowTitle(lines("ADD_HORZ_LINE"));
    auto* axisList = new QComboBox(&d);
    axisList->setObjectName(QStringLiteral("cboSelectAxis"));
    for (int k : axes) {
        const QString title = m.axis(int(horzLineInfo(*ds).item(k).YaxisIndex) - 1).title.trimmed();
        const QString number = QStringLiteral("[%1 %2]").arg(lines("AXIS")).arg(k);
        // The record number is kept as item data and later passed to addHorizontalLine; the title
        // is just for reading and may be empty, in which case the number alone is shown.
        axisList->addItem(title.isEmpty() ? number : title + QLatin1Char(' ') + number, k);
    }
    axisList->setCurrentIndex(-1);
    axisList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const QString hint = lines("PLEASE_SELECT_AXIS");
    // The hint fills both boxes until an axis is chosen; a value is at most 16 characters, but
    // the hint is shown whole.
    auto* value = new QLineEdit(hint, &d);
    value->setObjectName(QStringLiteral("txtEnterValue"));
    value->setEnabled(false);
    auto* comment = new QLineEdit(hint, &d);
    comment->setObjectName(QStringLiteral("txtNewComment"));
    Set_Field_Limit(comment, 64);
    comment->setEnabled(false);
    for (QWidget* field : {static_cast<QWidget*>(axisList), static_cast<QWidget*>(value), static_cast<QWidget*>(comment)})
        widen(field, 40, hint);
    auto* colour = new ColourButton(&d, lineColourSetting());
    auto* show = new QCheckBox(lines("SHOW_VALUE"), &d);
    show->setObjectName(QStringLiteral("chkShowPosition"));
    show->setChecked(positionMark(QStringLiteral("GRAPH_HORZLINE")));
    auto* add = button(&d, "cmdAddHorzLine", lines("ADD_LINE"));
    auto* close = button(&d, "cmdClose", comments("CLOSE"));
    auto* form = new QFormLayout;
    form->addRow(lines("SELECT_AXIS"), axisList);
    form->addRow(lines("ENTER VALUE"), value);
    form->addRow(lines("ENTER_COMMENT"), comment);
    form->addRow(lines("SELECT_COLOR"), colour);
    form->addRow(QString(), show);
    auto* layout = new QVBoxLayout(&d);
    layout->addLayout(form);
    layout->addLayout(buttonRow({add, close}));

    QObject::connect(axisList, &QComboBox::currentIndexChanged, &d, [value, comment](int i) {
        if (i < 0)
            return;
        value->setEnabled(true);
        value->clear();
        // Limited only now that the hint, which can be longer than 16 characters, has been
        // cleared.
        Set_Field_Limit(value, 16);
        comment->setEnabled(true);
        comment->clear();
    });
    QObject::connect(show, &QCheckBox::toggled, &d, [](bool on) { setPositionMark(QStringLiteral("GRAPH_HORZLINE"), on); });
    QObject::connect(close, &QPushButton::clicked, &d, &QDialog::reject);
    QObject::connect(add, &QPushButton::clicked, &d, [&, axisList, value, comment, colour, show] {
        // Add is enabled from the start here, unlike in the comment dialog, so the missing axis is
        // reported first. Otherwise the hint still in the value box would be refused as a number,
        // which would not tell the user what to do.
        if (axisList->currentIndex() < 0) {
            showProgramMessage(lines("PLEASE_SELECT_AXIS"), PromptIcon::Exclamation);
            axisList->setFocus();
            return;
        }
        const auto v = numberOf(value->text());
        if (!v) {
            showProgramMessage(lines("Y_AXIS_MUST_BE_NUMERIC") + QLatin1Char('\n') + formNumberRefusal(value->text()),
                               PromptIcon::Exclamation);
            value->setFocus();
            value->selectAll();
            return;
        }
        // Stored before the line is tried, so the choice is remembered even when there turns out
        // to be no space.
        setPositionMark(QStringLiteral("GRAPH_HORZLINE"), show->isChecked());
        if (!addHorizontalLine(*ds, axisList->currentData().toInt(), float(*v), comment->text(), colour->colour(),
                               show->isChecked(), scale())) {
            showProgramMessage(lines("NO_SPACE") + QStringLiteral("\n\n") + lines("PLEASE_REMOVE"),
                               PromptIcon::Exclamation);
            return;
        }
        // The colour becomes the next dialog's starting colour only once a line has been added
        // with it.
        setLineColourSetting(colour->colour());
        d.accept();
    });
    run(d);
    if (NewGraphWindow::instance() == &w)
        redrawLines(w, d.result() == QDialog::Accepted);
}

namespace {

// Holds a line's values on the way into editOneLine and back out. The caller fills all four from
// the list row, so these defaults do not reach the dialog.
struct LineEdit {
    double value = 0;
    QString comment;
    qint32 colour = 198;
    bool showValue = true;
};

// Works like editOneComment, with e written only on Ok, but checks just that the value is a
// number: a line may be given a value outside the axis's present range.
bool editOneLine(NewGraphWindow& w, LineEdit& e)
{
    QDialog d(&w);
    d.setObjectName(QStringLiteral("frmEditHorzLine2"));
    d.setWindowTitle(lines("EDIT_HORZLINES"));
    auto* value = new QLineEdit(singleText(e.value), &d);
    value->setObjectName(QStringLiteral("txtValue"));
    Set_Field_Limit(value, 16);
    auto* comment = new QLineEdit(e.comment.trimmed(), &d);
    comment->setObjectName(QStringLiteral("txtComment"));
    Set_Field_Limit(comment, 64);
    widen(comment, 40);
    auto* show = new QCheckBox(lines("SHOW_VALUES"), &d);
    show->setObjectName(QStringLiteral("chkValue"));
    show->setChecked(e.showValue);
    auto* colour = new ColourButton(&d, e.colour);
    auto* ok = button(&d, "cmdOk", comments("OK"));
    auto* form = new QFormLayout(&d);
    form->addRow(lines("ENTER VALUE"), value);
    form->addRow(lines("ENTER_COMMENT"), comment);
    form->addRow(QString(), show);
    form->addRow(lines("SELECT_COLOR"), colour);
    form->addRow(QString(), ok);
    QObject::connect(ok, &QPushButton::clicked, &d, [&, value] {
        const auto v = numberOf(value->text());
        if (!v) {
            // The text stays for the user to mend; the words say what is wrong with it.
            showProgramMessage(lines("Y_AXIS_MUST_BE_NUMERIC") + QLatin1Char('\n') + formNumberRefusal(value->text()),
                               PromptIcon::Exclamation);
            value->setFocus();
            value->selectAll();
            return;
        }
        e.value = double(float(*v));
        e.comment = comment->text().trimmed();
        e.colour = colour->colour();
        e.showValue = show->isChecked();
        d.accept();
    });
    run(d);
    return d.result() == QDialog::Accepted;
}

// Column texts are read back here too. lineOfRow finds the line from the axis text in column 1 and
// from column 2, where "2" stands for true and "1" for false, so both have to keep their form.
void fillLineList(NewGraphWindow& w, QTreeWidget* list, const DataSet& ds)
{
    list->clear();
    const chart::PlotModel& m = w.plot()->model();
    // An axis that is not on the plot gets an empty title, so its lines are still listed.
    const auto title = [&](int k) {
        const int a = k - 1;
        return a >= 0 && a < m.axisCount() ? m.axis(a).title : QString();
    };
    for (const LineRow& r : lineRows(ds, scale(), lines("AXIS"), title)) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, QString::number(r.id));
        item->setCheckState(0, Qt::Unchecked);
        item->setText(1, r.axisText);
        item->setText(2, r.line.b ? QStringLiteral("2") : QStringLiteral("1"));
        item->setText(3, singleText(r.value));
        item->setData(3, Qt::UserRole, r.value);
        item->setText(4, r.comment);
        setFlagColumn(item, 5, r.showValue);
        item->setText(6, QString::number(r.colour));
    }
    fitColumns(list);
}

} // namespace

void runEditLinesDialog(NewGraphWindow& w)
{
    DataSet* ds = w.document().dataSet();
    if (!ds)
        return;
    QDialog d(&w);
    d.setObjectName(QStringLiteral("frmEditHorzLine"));
    d.setWindowTitle(lines("EDIT_HORZLINES"));
    d.resize(700, 300);
    QTreeWidget* list = listView(&d,
                                 {lines("ID"), lines("AXIS"), lines("INDEX"), lines("VALUE"), lines("COMMENT"),
                                  lines("SHOW_VALUE"), QString()},
                                 {6, 26, 8, 10, 26, 12, 1});
    // Column 6 carries each line's colour as a decimal number for the edit handler and has no
    // meaning for the user.
    list->setColumnHidden(6, true);
    auto* edit = button(&d, "cmdEditSelected", lines("EDIT_SELECTED"));
    auto* del = button(&d, "cmdDeleteSelected", lines("DELETED_SELECTED"));
    auto* close = button(&d, "cmdCancel", comments("CLOSE"));
    layOutListDialog(d, list, edit, del, close);
    fillLineList(w, list, *ds);
    del->setEnabled(list->topLevelItemCount() > 0);

    // Turns a row back into the line it stands for. The word passed for the axis must be the one
    // fillLineList used, or the text cannot be read. On failure the dialog is closed, and callers
    // must return false so that actOnTickedRows leaves it alone.
    const auto lineOfRow = [&d](QTreeWidgetItem* row) -> std::optional<LineRef> {
        const auto k = recordOfAxisText(row->text(1), lines("AXIS"));
        if (!k) {
            showProgramMessage(Language_Text_Or("GRAPH_HORZLINE", "NO_AXIS_INFO", "No axis info"), PromptIcon::Exclamation);
            d.reject();
            return std::nullopt;
        }
        return LineRef{*k, row->text(2) != QLatin1String("1")};
    };
    // An edited line's row is rewritten in place; the list is made again only after deletes.
    bool changed = false;
    QObject::connect(edit, &QPushButton::clicked, &d, [&, list, edit, del] {
        actOnTickedRows(list, edit, del, [&](const std::vector<QTreeWidgetItem*>& rows) {
            for (QTreeWidgetItem* row : rows) {
                const auto line = lineOfRow(row);
                // Lines edited earlier in the same run stay edited, and changed stays true for
                // them, so the redraw after the dialog still counts them.
                if (!line)
                    return false;
                LineEdit e{row->data(3, Qt::UserRole).toDouble(), row->text(4), row->text(6).toInt(),
                           flagColumn(row, 5)};
                if (!editOneLine(w, e))
                    continue;
                // The row is brought up to date along with the data set, because no refill
                // follows: a second Edit of the same row starts from these cells.
                row->setText(3, singleText(e.value));
                row->setData(3, Qt::UserRole, e.value);
                row->setText(4, e.comment);
                setFlagColumn(row, 5, e.showValue);
                row->setText(6, QString::number(e.colour));
                editHorizontalLine(*ds, *line, float(e.value), e.comment, e.colour, e.showValue, scale());
                changed = true;
            }
            return true;
        }, {});
    });
    QObject::connect(del, &QPushButton::clicked, &d, [&, list, edit, del] {
        actOnTickedRows(list, edit, del, [&](const std::vector<QTreeWidgetItem*>& rows) {
            for (QTreeWidgetItem* row : rows) {
                const auto line = lineOfRow(row);
                if (!line)
                    return false;
                deleteHorizontalLine(*ds, *line);
                changed = true;
            }
            // The list is filled again after the whole loop, since a fill would delete the rows
            // still to be handled.
            return true;
        }, [&w, list, ds] { fillLineList(w, list, *ds); });
    });
    QObject::connect(close, &QPushButton::clicked, &d, &QDialog::reject);
    run(d);
    if (NewGraphWindow::instance() == &w)
        redrawLines(w, changed);
}

// ---- wiring

MenuCommandList registerGraphAnnotations()
{
    // Stored under the name "comments", so that loaded runs for the window whenever a graph has
    // been loaded.
    NewGraphWindow::setLoadedAction(QStringLiteral("comments"), &loaded);
    // Lets the shell have comment positions stored without knowing the graph window; with no
    // window open it does nothing.
    shellHooks().keepNewGraphCommentPositions = [] {
        if (NewGraphWindow* w = NewGraphWindow::instance())
            keepCommentPositions(w->document());
    };
    MenuCommandList list;
    list.append({QStringLiteral("mnuCommentSettings"), onGraph(&runAddCommentDialog)});
    list.append({QStringLiteral("mnuEditComment"), onGraph(&runEditCommentsDialog)});
    list.append({QStringLiteral("mnuClearAllComments"), onGraph([](NewGraphWindow& w) {
                     // The question comes first and the data set is looked up after it, so the
                     // pointer is not held while the message is open.
                     if (!confirmDelete() || !w.document().dataSet())
                         return;
                     clearAllComments(*w.document().dataSet());
                     redrawComments(w);
                 })});
    list.append({QStringLiteral("mnuGraphSubTitle"), onGraph([](NewGraphWindow& w) {
                     InputRequest r;
                     r.title = kAppTitle;
                     r.prompt = comments("EDIT_DESCRIPTOR");
                     r.defaultText = appConfig().Graph_Title.trimmed();
                     const std::optional<QString> answer = prompts().input(r);
                     // An empty answer is not a Cancel: it is stored and clears the title.
                     if (!answer)
                         return;   // Cancel keeps the title
                     appConfig().Graph_Title = answer->trimmed();
                     w.plot()->model().subtitle = appConfig().Graph_Title;
                     w.plot()->apply();
                     annotationsTouched(w);
                 })});
    list.append({QStringLiteral("mnuAddHorzLine"), onGraph(&runAddLineDialog)});
    list.append({QStringLiteral("mnuEditHorzLine"), onGraph(&runEditLinesDialog)});
    list.append({QStringLiteral("mnuClearHorzLine"), onGraph([](NewGraphWindow& w) {
                     if (!confirmDelete() || !w.document().dataSet())
                         return;
                     clearHorizontalLines(*w.document().dataSet());
                     redrawLines(w);
                 })});
    list.append({QStringLiteral("mnuCommentMoveText"), onGraph([](NewGraphWindow& w) {
                     // The comment is to be dragged by its text. Drag zoom is off so that the drag
                     // does not zoom the graph; finishMove turns it on again after
                     // annotationMoved.
                     MoveState& s = moveState();
                     s.pending = true;
                     s.followsPointer = false;
                     s.popupShowing = false;
                     s.clickRelease = false;
                     w.plot()->model().setDragZoomEnabled(false);
                 })});
    list.append({QStringLiteral("mnuCommentMovePointer"), onGraph([](NewGraphWindow& w) {
                     // From here the comment follows the mouse along its channel's readings until
                     // a release. clickRelease has to be cleared: if the opening click's release
                     // never reached the plot, the flag would swallow the release meant to set the
                     // comment down.
                     MoveState& s = moveState();
                     s.pending = true;
                     s.followsPointer = true;
                     s.popupShowing = false;
                     s.clickRelease = false;
                     w.plot()->model().setDragZoomEnabled(false);
                 })});
    return list;
}

} // namespace kalvix::graphs

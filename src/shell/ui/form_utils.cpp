/*
 * Looks up the program's open windows by object name and places, sizes and dresses them.
 * Find_Loaded_Form is the lookup beneath Is_Form_Loaded and colourPickerAnchor. Centre_Child_Form
 * works out a position inside the main window and hands a window of its own to
 * Centre_Over_Main_Window. Show_Colour_Picker asks colourPickerAnchor for a place first, then
 * converts the colour on its way into the dialog and out again. Nothing is kept between calls, and
 * as the code works on widgets it belongs on the GUI thread.
 */
#include "shell/ui/form_utils.h"

#include "shell/helpers/number_texts.h"
#include "shell/language_text.h"
#include "shell/platform_routines.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

namespace kalvix {

namespace {

// Counts a top-level window, a child-window frame, or the widget directly inside such a frame.
// Visibility is not tested, so a hidden window still counts as open.
bool isOpenWindow(QWidget* w)
{
    if (w->isWindow())
        return true;
    QWidget* parent = w->parentWidget();
    return qobject_cast<QMdiSubWindow*>(w) != nullptr || (parent && qobject_cast<QMdiSubWindow*>(parent));
}

QMainWindow* applicationMainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* mw = qobject_cast<QMainWindow*>(w))
            return mw;
    }
    return nullptr;
}

} // namespace

QWidget* Find_Loaded_Form(const QString& name)
{
    // Widgets without an object name have an empty one, so an empty search would match the first
    // unnamed window.
    if (name.isEmpty())
        return nullptr;
    // allWidgets is needed because a window inside a child-window frame is not top-level.
    // isOpenWindow then rules out a mere control that has the same name.
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->objectName() == name && isOpenWindow(w))
            return w;
    }
    return nullptr;
}

bool Is_Form_Loaded(const QString& name) { return Find_Loaded_Form(name) != nullptr; }

void Centre_Child_Form(QWidget* child, QWidget* mainWindow)
{
    if (!child)
        return;
    QWidget* frame = child;
    // A child inside a frame is moved by moving the frame; moving the child itself would only
    // shift it within its frame.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget()))
        frame = sub;
    if (frame->isWindow()) {
        // Its position is on the screen, not in the main window's client area; not yet shown,
        // it takes the size showing would give it first.
        if (!frame->isVisible() && !frame->testAttribute(Qt::WA_Resized))
            frame->adjustSize();
        Centre_Over_Main_Window(frame, mainWindow);
        return;
    }
    QWidget* main = mainWindow ? mainWindow : applicationMainWindow();
    if (!main) {
        frame->move(0, 0);
        return;
    }
    int toolbarHeight = 0;
    int statusHeight = 0;
    if (auto* mw = qobject_cast<QMainWindow*>(main)) {
        // Only visible toolbars docked at the top take height from the area; several of them add
        // up.
        for (QToolBar* tb : mw->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
            if (tb->isVisible() && mw->toolBarArea(tb) == Qt::TopToolBarArea)
                toolbarHeight += tb->height();
        }
        if (mw->statusBar() && mw->statusBar()->isVisible())
            statusHeight = mw->statusBar()->height();
    }
    const QPoint pos = centredChildPosition(main->size(), toolbarHeight, statusHeight, frame->size());
    frame->move(pos);
}

void Centre_Over_Main_Window(QWidget* window, QWidget* mainWindow)
{
    if (!window)
        return;
    QWidget* main = mainWindow ? mainWindow->window() : applicationMainWindow();
    QRect area;
    if (main && main->isVisible())
        area = main->frameGeometry();
    else if (QScreen* screen = window->screen())
        area = screen->availableGeometry();
    if (!area.isValid())
        return;
    // The window's frame is not known before it is shown: its client size stands for it.
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    // For a main window at (0, 0) of 1024 by 720 the centre is (511, 359), so a window of 400 by
    // 300 goes to (311, 209).
    window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void Set_Form_Icon(QWidget* window)
{
    if (window)
        window->setWindowIcon(QApplication::windowIcon());
}

void Keep_Contents_Size(QWidget* window)
{
    if (window && window->layout())
        window->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Measure_Lists_As_Shown(QWidget* window)
{
    if (!window)
        return;
    for (QComboBox* box : window->findChildren<QComboBox*>()) {
        // Changing the policy forgets the width measured; it is measured again when next asked.
        const QComboBox::SizeAdjustPolicy policy = box->sizeAdjustPolicy();
        // Setting the policy a box already has would change nothing, so it is switched to a
        // different one and back; the box ends with the policy it had.
        box->setSizeAdjustPolicy(policy == QComboBox::AdjustToContents ? QComboBox::AdjustToContentsOnFirstShow
                                                                       : QComboBox::AdjustToContents);
        box->setSizeAdjustPolicy(policy);
    }
}

int Numeric_Key_Filter(int keyCode, QLineEdit* box, double minimum, double maximum, bool decimalAllowed)
{
    if (!box)
        return 0;
    NumericBoxState state;
    state.text = box->text();
    // Without a selection selectionStart() is -1, so the cursor position is used and the length
    // keeps its default.
    if (box->hasSelectedText()) {
        state.selectionStart = box->selectionStart();
        state.selectionLength = static_cast<int>(box->selectedText().size());
    } else {
        state.selectionStart = box->cursorPosition();
    }
    const int result = Numeric_Key_Filter(keyCode, state, minimum, maximum, decimalAllowed, formDecimalChar());
    // setText moves the cursor to the end and drops the undo history, so it is called only when
    // the filter changed the text.
    if (state.text != box->text())
        box->setText(state.text);
    return result;
}

QString Field_Limit_Tip(int maxLength)
{
    return Language_Text_Or("FIELD_LIMITS", "MAX_CHARACTERS", "At most %1 characters.").arg(maxLength);
}

void Set_Field_Limit(QLineEdit* box, int maxLength, const QString& more)
{
    if (!box)
        return;
    box->setMaxLength(maxLength);
    const QString tip = Field_Limit_Tip(maxLength);
    box->setToolTip(more.isEmpty() ? tip : tip + QLatin1Char(' ') + more);
}

// Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is ignored.
QColor colourFromBgr(quint32 bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

quint32 colourToBgr(const QColor& colour)
{
    return quint32(colour.red()) | (quint32(colour.green()) << 8) | (quint32(colour.blue()) << 16);
}

// The first open window in the chain decides, even when the control looked for in it is missing;
// the window itself then serves as anchor. Both output pointers may be null. When nothing is found
// they receive (0, 0) and false.
bool colourPickerAnchor(QPoint* globalPos, bool* useGivenColour)
{
    QPoint p;
    bool given = false;
    bool found = false;
    if (QWidget* graph = Find_Loaded_Form(QStringLiteral("frmGraphRpt"))) {
        QWidget* area = graph->findChild<QWidget*>(QStringLiteral("picGraph_Area"));
        QWidget* target = area ? area : graph;
        p = target->mapToGlobal(target->rect().center());
        found = true;
    } else if (QWidget* config = Find_Loaded_Form(QStringLiteral("frmConfig"))) {
        QWidget* box = config->findChild<QWidget*>(QStringLiteral("picProbeColour"));
        p = config->mapToGlobal(QPoint(0, box ? box->geometry().top() : 0));
        found = true;
    } else if (QWidget* multi = Find_Loaded_Form(QStringLiteral("frmNewGraph"))) {
        auto* tree = multi->findChild<QAbstractItemView*>(QStringLiteral("vbalColumnTreeView1"));
        int rowTop = 0;
        if (tree && tree->currentIndex().isValid())
            rowTop = tree->visualRect(tree->currentIndex()).top();
        p = tree ? tree->mapToGlobal(QPoint(10, rowTop)) : multi->mapToGlobal(QPoint(10, 0));
        given = true;
        found = true;
    } else if (QWidget* overlay = Find_Loaded_Form(QStringLiteral("frmOverlayGraph"))) {
        auto* grid = overlay->findChild<QAbstractItemView*>(QStringLiteral("Grid1"));
        QPoint cell;
        if (grid && grid->currentIndex().isValid())
            cell = grid->visualRect(grid->currentIndex()).topLeft();
        p = grid ? grid->mapToGlobal(cell) : overlay->mapToGlobal(QPoint());
        given = true;
        found = true;
    }
    if (globalPos)
        *globalPos = p;
    if (useGivenColour)
        *useGivenColour = given;
    return found;
}

void Show_Colour_Picker(quint32 colour, quint32 traceColour, std::function<void(quint32)> onChosen)
{
    QPoint where;
    bool useGiven = false;
    if (!colourPickerAnchor(&where, &useGiven))
        return;
    auto* dialog = new QColorDialog(colourFromBgr(useGiven ? colour : traceColour));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->move(where);
    // The dialog is not modal, so onChosen is copied into the handler and runs after this function
    // has returned: whatever it refers to must still exist then. Cancelling does not call it.
    QObject::connect(dialog, &QColorDialog::colorSelected, dialog, [onChosen](const QColor& c) {
        if (onChosen)
            onChosen(colourToBgr(c));
    });
    dialog->show();
}

} // namespace kalvix

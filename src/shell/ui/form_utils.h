#pragma once

#include <QColor>
#include <QPoint>
#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

// Services of the program's windows: is a window open, centring a child window, the program
// icon and the colour picker.
namespace kalvix {

// True when an open window (a top-level window, or the window inside a child-window frame)
// has exactly this object name.
bool Is_Form_Loaded(const QString& name);
// The open window of that name, or nullptr.
QWidget* Find_Loaded_Form(const QString& name);

// Centres a child window in the main window's client area (by centredChildPosition); does
// nothing when the window is not open. mainWindow nullptr: the application's main window.
// A window of its own on the screen (a dialog, a progress window) is centred over the main
// window instead (Centre_Over_Main_Window), at the size it will be shown at.
void Centre_Child_Form(QWidget* child, QWidget* mainWindow = nullptr);

// Places a top-level window (a progress window, a dialog) over the middle of the main window,
// in screen coordinates; over the screen's middle when there is no main window.
void Centre_Over_Main_Window(QWidget* window, QWidget* mainWindow = nullptr);

// Gives the window the program icon.
void Set_Form_Icon(QWidget* window);

// The window keeps the size its contents need, following them as they change: a window
// manager gives a resizable window a resize handle, which draws a stray line along the bottom
// of a small dialog. Call once its layout is set.
void Keep_Contents_Size(QWidget* window);

// A list (combo box) measures itself once, when first asked, and again only when its window is
// first shown: one filled while its window was hidden still has the width it had empty. Each of
// the window's lists measures itself again from the items it holds, so that the window can
// take, before it is shown, the size showing would give it.
void Measure_Lists_As_Shown(QWidget* window);

// Numeric_Key_Filter on a line edit's text and selection, with App_Config's decimal character
// (Decimal_Char); call from the key-press handler and drop the key when it returns 0.
int Numeric_Key_Filter(int keyCode, QLineEdit* box, double minimum, double maximum, bool decimalAllowed);

// A text box that holds at most maxLength characters takes no more while typing, and its tool
// tip says so (with `more` after it when the box changes what is typed, e.g. to capitals).
void Set_Field_Limit(QLineEdit* box, int maxLength, const QString& more = QString());
// The tool tip text of a field of at most maxLength characters (for boxes without a QLineEdit's
// own limit, such as a multi-line box that cuts what is typed).
QString Field_Limit_Tip(int maxLength);

// Colours are 0x00BBGGRR numbers as the settings keep them.
QColor colourFromBgr(quint32 bgr);
quint32 colourToBgr(const QColor& colour);

// Where the colour picker opens: next to the window that asked (report graph's plot centre,
// the options dialog's probe colour box, the multi-channel graph's current tree row, the
// overlay graph's current cell), in that order; nullopt-like (false) when none is open.
bool colourPickerAnchor(QPoint* globalPos, bool* useGivenColour);

// Opens the colour picker (not modal) at the anchor with the trace colour (or the given
// colour for the multi-channel and overlay graphs); onChosen receives the chosen colour.
// Does nothing when no window that uses the picker is open.
void Show_Colour_Picker(quint32 colour, quint32 traceColour, std::function<void(quint32)> onChosen);

} // namespace kalvix

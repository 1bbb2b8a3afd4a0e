#pragma once

#include "platform/prompt.h"

#include <QString>

// The program's own message boxes, all shown through kalvix::prompts().
namespace kalvix {

// The program's title, the caption of every box given no title.
inline const QString kApplicationTitle = QStringLiteral("Kalvix4");

// The windows' plain message: a box under the program's title (or the given one, where not
// empty) with the icon, OK alone unless other buttons are asked for.
PromptResult showProgramMessage(const QString& text, PromptIcon icon, PromptButtons buttons = PromptButtons::Ok);
PromptResult showProgramMessage(const QString& title, const QString& text, PromptIcon icon,
                                PromptButtons buttons = PromptButtons::Ok);

// Time-outs outside 1..30 seconds become 5; the value is changed in place and returned.
int Normalise_MsgBox_Timeout(int& timeoutSeconds);

// A box that closes itself after timeoutSeconds (normalised as above) with the result 0.
// The text is shown followed by ten blanks, under the program's title. In an Abort/Retry/
// Ignore box the three buttons read "Select..", "Begin" and "Skip".
// Result: 1 OK, 4 "Select..", 3 "Begin", 2 "Skip", 0 for the time-out or any other button.
int Timed_MsgBox(const QString& text, PromptButtons buttons, PromptIcon icon, int timeoutSeconds);

// The result of a box mapped as Timed_MsgBox reports it.
int Timed_MsgBox_Result(PromptResult result);

// The request Timed_MsgBox hands to the prompt service (shared with the tests).
MessageRequest Timed_MsgBox_Request(const QString& text, PromptButtons buttons, PromptIcon icon, int timeoutSeconds);

// A box showing one of the program's own icons, by its resource id (0: none, the box then
// shows the given standard icon). An empty title gives the program's title.
PromptResult MsgBox_With_Icon(const QString& text, PromptButtons buttons, PromptIcon icon, const QString& title,
                              int iconResourceId);

// The device-error box: OK alone, an icon of the program (e.g. 112, the empty battery).
void MsgBox_With_App_Icon(const QString& text, PromptButtons buttons, const QString& title, int iconResourceId);

// Path of the picture of an icon resource id: resourcesDir()/icons/<id>.png ("" when missing).
QString App_Icon_Path(int iconResourceId);

// The text of the message panel for a serial transaction's error text: the text itself, or
// resource text 1113 ("Error") of the current language when it is blank.
QString Message_Panel_Text(const QString& errorText);

// The text of the please-wait window: [MULTI_GRAPH_LOADING] PLEASE_WAIT of the current language.
QString Please_Wait_Text();

// The few faults the calculations meet and say in a box, by the numbers the boxes give them.
enum class RuntimeFault { Overflow = 6, SubscriptOutOfRange = 9, DivisionByZero = 11 };
// Its words in the interface language: "Overflow".
QString Runtime_Fault_Text(RuntimeFault fault);
// The words and the number, as the boxes show them: "Overflow - 6".
QString Runtime_Fault_Message(RuntimeFault fault);
// The name of a calculation that titles its fault's box ([GENERIC_ERRORS] key), in the
// interface language.
QString Calculation_Title(const char* key, const char* english);

} // namespace kalvix

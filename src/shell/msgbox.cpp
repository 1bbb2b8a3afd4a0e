/*
 * Builds the requests for the program's message boxes and hands them to prompts(), which shows
 * them and returns the pressed button. The timed box goes through Timed_MsgBox_Request and
 * Timed_MsgBox_Result, so its time-out, labels and result numbers can be checked without a box on
 * the screen. The remaining functions supply texts in the interface language for boxes and panels.
 */
#include "shell/msgbox.h"

#include "platform/paths.h"
#include "shell/language_text.h"
#include "shell/strings.h"

#include <QFileInfo>

namespace kalvix {

PromptResult showProgramMessage(const QString& text, PromptIcon icon, PromptButtons buttons)
{
    return showProgramMessage(kApplicationTitle, text, icon, buttons);
}

PromptResult showProgramMessage(const QString& title, const QString& text, PromptIcon icon, PromptButtons buttons)
{
    MessageRequest r;
    r.title = title.isEmpty() ? kApplicationTitle : title;
    r.text = text;
    r.icon = icon;
    r.buttons = buttons;
    return prompts().message(r);
}

int Normalise_MsgBox_Timeout(int& timeoutSeconds)
{
    // 30 stays 30 and 31 becomes 5; 0 and negative numbers also become 5, so a caller cannot use
    // them to ask for a box without a time-out.
    if (timeoutSeconds > 30 || timeoutSeconds <= 0)
        timeoutSeconds = 5;
    return timeoutSeconds;
}

int Timed_MsgBox_Result(PromptResult result)
{
    // The numbers do not follow the order of the buttons: Abort, the first, gives 4 and Ignore,
    // the last, gives 2. Callers rely on these values, as documented in the header.
    switch (result) {
    case PromptResult::Ok: return 1;
    case PromptResult::Abort: return 4;
    case PromptResult::Retry: return 3;
    case PromptResult::Ignore: return 2;
    default: return 0;
    }
}

MessageRequest Timed_MsgBox_Request(const QString& text, PromptButtons buttons, PromptIcon icon, int timeoutSeconds)
{
    MessageRequest r;
    r.title = kApplicationTitle;
    r.text = text + QString(10, QLatin1Char(' '));
    r.buttons = buttons;
    r.icon = icon;
    r.defaultButton = 1;
    // The parameter is a copy, so the normalised time reaches the request but not the caller's
    // variable.
    r.timeoutSeconds = Normalise_MsgBox_Timeout(timeoutSeconds);
    // The labels stand in the order Abort, Retry, Ignore and change the wording alone: a press on
    // "Begin" still comes back as Retry, which Timed_MsgBox_Result turns into 3.
    if (buttons == PromptButtons::AbortRetryIgnore)
        r.buttonLabels = {QStringLiteral("Select.."), QStringLiteral("Begin"), QStringLiteral("Skip")};
    return r;
}

int Timed_MsgBox(const QString& text, PromptButtons buttons, PromptIcon icon, int timeoutSeconds)
{
    return Timed_MsgBox_Result(prompts().message(Timed_MsgBox_Request(text, buttons, icon, timeoutSeconds)));
}

QString App_Icon_Path(int iconResourceId)
{
    if (iconResourceId <= 0)
        return {};
    const QString path = paths::resourcesDir() + QStringLiteral("/icons/") + QString::number(iconResourceId)
        + QStringLiteral(".png");
    return QFileInfo::exists(path) ? path : QString();
}

PromptResult MsgBox_With_Icon(const QString& text, PromptButtons buttons, PromptIcon icon, const QString& title,
                              int iconResourceId)
{
    MessageRequest r;
    r.title = title.isEmpty() ? kApplicationTitle : title;
    r.text = text;
    r.buttons = buttons;
    r.icon = icon;
    // A resource id above 0 overrides the icon passed in. When its picture is missing,
    // App_Icon_Path gives an empty path while the icon stays Application.
    if (iconResourceId > 0) {
        r.icon = PromptIcon::Application;
        r.iconPath = App_Icon_Path(iconResourceId);
    }
    return prompts().message(r);
}

void MsgBox_With_App_Icon(const QString& text, PromptButtons buttons, const QString& title, int iconResourceId)
{
    MsgBox_With_Icon(text, buttons, PromptIcon::None, title, iconResourceId);
}

QString Message_Panel_Text(const QString& errorText)
{
    if (errorText.trimmed().isEmpty())
        return resText(1113);
    return errorText;
}

QString Please_Wait_Text() { return Language_Text(QStringLiteral("MULTI_GRAPH_LOADING"), QStringLiteral("PLEASE_WAIT"), 255); }

QString Runtime_Fault_Text(RuntimeFault fault)
{
    switch (fault) {
    case RuntimeFault::Overflow:
        return Language_Text_Or("GENERIC_ERRORS", "OVERFLOW", "Overflow");
    case RuntimeFault::SubscriptOutOfRange:
        return Language_Text_Or("GENERIC_ERRORS", "SUBSCRIPT_OUT_OF_RANGE", "Subscript out of range");
    case RuntimeFault::DivisionByZero:
        return Language_Text_Or("GENERIC_ERRORS", "DIVISION_BY_ZERO", "Division by zero");
    }
    // Reached by a number cast to RuntimeFault that is none of its three values.
    return QString();
}

QString Runtime_Fault_Message(RuntimeFault fault)
{
    return Runtime_Fault_Text(fault) + QStringLiteral(" - ") + QString::number(int(fault));
}

QString Calculation_Title(const char* key, const char* english) { return Language_Text_Or("GENERIC_ERRORS", key, english); }

} // namespace kalvix

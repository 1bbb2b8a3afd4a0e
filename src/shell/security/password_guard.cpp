/*
 * Decides whether a guarded action needs the software password, and has the user enter or set one.
 * Password_Allows compares the action with the stored level and opens the password window only
 * when needed. That window is the installed handler or, without one, a loop of input prompts
 * driving a SoftwarePasswordScreen. Both report through Password_Accepted in App_Config, which
 * Show_Software_Password reads once the window has closed.
 */
#include "shell/security/password_guard.h"

#include "platform/prompt.h"
#include "shell/msgbox.h"
#include "shell/options/resource_text.h"
#include "shell/security/password_screen.h"
#include "shell/security/software_password.h"
#include "shell/types/app_config.h"

namespace kalvix {

namespace {

PasswordWindowHandler g_handler;

// The password window's behaviour on plain input prompts.
void promptPasswordWindow(int screenType)
{
    SoftwarePasswordScreen screen(screenType);
    InputRequest request;
    request.title = options::Resource_Text(1558);
    request.masked = true;
    request.maxLength = kPasswordMaxLength;
    // Each pass asks from the start: after two entries that differ, the new password is asked for
    // again, not just its repetition. The loop ends on a cancelled prompt or when the screen
    // answers Close.
    for (;;) {
        if (screenType == SoftwarePasswordScreen::NewPassword) {
            request.prompt = options::Resource_Text(125);
            const std::optional<QString> first = prompts().input(request);
            if (!first) {
                screen.cancel();
                return;
            }
            if (!screen.leaveBox(*first))
                continue;
            request.prompt = options::Resource_Text(1540);
            const std::optional<QString> second = prompts().input(request);
            if (!second) {
                screen.cancel();
                return;
            }
            if (screen.next(*first, *second) == SoftwarePasswordScreen::NextOutcome::Close)
                return;
        } else {
            request.prompt = options::Resource_Text(171) + QLatin1Char('\n') + options::Resource_Text(172);
            const std::optional<QString> entry = prompts().input(request);
            if (!entry) {
                screen.cancel();
                return;
            }
            if (screen.next(QString(), *entry) == SoftwarePasswordScreen::NextOutcome::Close)
                return;
        }
    }
}

} // namespace

// The two configuration actions and the issuing of a logger depend on the level; the rest ask at
// every level. The return after the switch makes a value outside the enumeration ask as well.
bool Password_Required(GuardedAction action, int securityLevel)
{
    switch (action) {
    case GuardedAction::Options:
    case GuardedAction::NetworkConfiguration:
        return securityLevel >= kSecurityLevelConfiguration;
    case GuardedAction::IssueLogger:
        return securityLevel >= kSecurityLevelIssue;
    case GuardedAction::SecuritySettings:
    case GuardedAction::FastRateLimit:
    case GuardedAction::NetworkUserCalibration:
        return true;
    }
    return true;
}

bool Password_Required(GuardedAction action) { return Password_Required(action, Read_Security_Level()); }

void setPasswordWindowHandler(PasswordWindowHandler handler) { g_handler = std::move(handler); }

// With the prompts, saving a new password leaves Password_Accepted as it was, so a caller that
// wants a meaningful result for screen type 2 sets it to true first, as Run_First_Password_Setup
// does.
bool Show_Software_Password(int screenType)
{
    if (g_handler)
        g_handler(screenType);
    else
        promptPasswordWindow(screenType);
    return appConfig().Password_Accepted;
}

bool Password_Allows(GuardedAction action)
{
    if (!Password_Required(action)) {
        // Set here too, so that code reading the flag later sees the same answer as the caller,
        // not one left by an earlier refusal.
        appConfig().Password_Accepted = true;
        return true;
    }
    return Show_Software_Password(SoftwarePasswordScreen::Enter);
}

bool Run_First_Password_Setup()
{
    if (!Security_First_Run_Needed())
        return false;
    // The level is stored after the password, so a set-up that ends without a password
    // leaves the file without any security record and the next start asks again.
    appConfig().Password_Accepted = true;
    Show_Software_Password(SoftwarePasswordScreen::NewPassword);
    // Both checks count: the flag turns false on Cancel or a failed save, and the stored password
    // shows that one was really written.
    if (Read_Software_Password().isEmpty() || !appConfig().Password_Accepted)
        return false;
    if (!Save_Security_Level(kSecurityLevelNone)) {
        showProgramMessage(Password_Save_Failed_Text(), PromptIcon::Critical);
        return false;
    }
    return true;
}

} // namespace kalvix

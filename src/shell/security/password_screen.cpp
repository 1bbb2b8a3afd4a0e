/*
 * Holds the rules of the password window apart from its widgets. A window calls leaveBox as a box
 * is left, then next, which checks the texts and answers whether to close, or else cancel. The
 * outcome travels through Password_Accepted in App_Config, while the cancelled mark stays in the
 * object.
 */
#include "shell/security/password_screen.h"

#include "shell/msgbox.h"
#include "shell/options/resource_text.h"
#include "shell/security/software_password.h"
#include "shell/types/app_config.h"

namespace kalvix {

using options::Resource_Text;

QString Password_Save_Failed_Text()
{
    return QStringLiteral("The password could not be saved: the settings file cannot be written.");
}

// Any number other than NewPassword becomes Enter, so an unknown screen type starts with the flag
// cleared.
SoftwarePasswordScreen::SoftwarePasswordScreen(int screenType) : m_screenType(screenType == NewPassword ? NewPassword : Enter)
{
    if (m_screenType == Enter)
        appConfig().Password_Accepted = false;
}

bool SoftwarePasswordScreen::Next_Enabled_On_Key(int screenType, int newPasswordLength, int passwordLength, bool backspace)
{
    // The lengths are those before the key: in the new-password box a typed character takes 5 to
    // 6, and Backspace takes 7 to 6.
    if (screenType == NewPassword)
        return newPasswordLength >= (backspace ? 7 : 5) && passwordLength >= 5;
    return passwordLength >= 5;
}

bool SoftwarePasswordScreen::leaveBox(const QString& text)
{
    if (m_cancelled)
        return true;
    if (text.trimmed().size() >= kPasswordMinLength)
        return true;
    showProgramMessage(Resource_Text(128), PromptIcon::Exclamation);
    return false;
}

SoftwarePasswordScreen::NextOutcome SoftwarePasswordScreen::next(const QString& newPassword, const QString& password)
{
    if (m_screenType == NewPassword) {
        // Trimmed before comparing and saving, so spaces around either entry neither cause a
        // mismatch nor get stored.
        const QString first = newPassword.trimmed();
        const QString second = password.trimmed();
        if (first != second) {
            showProgramMessage(Resource_Text(129) + QStringLiteral("\r\n\r\n") + Resource_Text(130),
                               PromptIcon::Exclamation);
            return NextOutcome::Stay;
        }
        // leaveBox tests only the minimum and lets everything pass after Cancel, so both limits
        // are checked here before anything is saved.
        if (first.size() < kPasswordMinLength || first.size() > kPasswordMaxLength) {
            showProgramMessage(Resource_Text(128), PromptIcon::Exclamation);
            return NextOutcome::Stay;
        }
        if (!Save_Software_Password(first)) {
            showProgramMessage(Password_Save_Failed_Text(), PromptIcon::Critical);
            appConfig().Password_Accepted = false;
            // A failed save closes the window instead of asking again; the cleared flag tells the
            // caller that it failed.
            return NextOutcome::Close;
        }
        showProgramMessage(Resource_Text(131), PromptIcon::Information);
        return NextOutcome::Close;
    }

    if (Check_Software_Password(password)) {
        appConfig().Password_Accepted = true;
        return NextOutcome::Close;
    }
    showProgramMessage(Resource_Text(173), PromptIcon::Exclamation);
    appConfig().Password_Accepted = false;
    return NextOutcome::Stay;
}

void SoftwarePasswordScreen::cancel()
{
    // From now on leaveBox accepts any text, so a short entry cannot hold the focus in a window
    // being cancelled.
    m_cancelled = true;
    appConfig().Password_Accepted = false;
}

} // namespace kalvix

#pragma once

#include <QString>

namespace kalvix {

// The behaviour of the password window frmSoftware_Password without its widgets: the window
// (and the prompt-based stand-in used when no window is installed) forwards its events here.
// Messages go through the prompt service. Password_Accepted of App_Config carries the result.
class SoftwarePasswordScreen {
public:
    enum ScreenType { Enter = 1, NewPassword = 2 };
    enum class NextOutcome { Stay, Close };

    // The window's Load: the Enter screen clears Password_Accepted.
    explicit SoftwarePasswordScreen(int screenType);

    int screenType() const { return m_screenType; }
    bool cancelled() const { return m_cancelled; }

    // Whether Next is enabled after a key typed into a box, from the trimmed lengths of the
    // two boxes as they were before the key took effect.
    static bool Next_Enabled_On_Key(int screenType, int newPasswordLength, int passwordLength, bool backspace);

    // Focus leaves a box holding text: false (after the warning) when the text is too short
    // and focus must stay. Nothing is checked once Cancel was pressed.
    bool leaveBox(const QString& text);

    // Next pressed with the texts of the new-password box and the password box.
    NextOutcome next(const QString& newPassword, const QString& password);

    // Cancel pressed.
    void cancel();

private:
    int m_screenType;
    bool m_cancelled = false;
};

// The message shown when a new password could not be written to the settings file.
QString Password_Save_Failed_Text();

} // namespace kalvix

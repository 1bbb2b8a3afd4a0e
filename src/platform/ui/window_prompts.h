#pragma once

#include "platform/prompt.h"

class QFont;
class QString;
class QWidget;

namespace kalvix {

// The prompt service of the running program: message boxes (QMessageBox) and input boxes
// (QInputDialog), owned by the active window. A message with a time-out closes itself with
// PromptResult::TimedOut when the user has not answered in time; given button labels replace
// the standard ones in the order of the box's buttons (OK; OK Cancel; Abort Retry Ignore;
// Yes No Cancel; Yes No; Retry Cancel).
class WindowPrompts final : public PromptService {
public:
    PromptResult message(const MessageRequest& request) override;
    std::optional<QString> input(const InputRequest& request) override;

    // Length of one time-out second in milliseconds (1000); tests shorten it.
    void setSecondLengthMs(int ms) { m_secondMs = ms; }

private:
    static QWidget* owner();
    int m_secondMs = 1000;
};

// The least width of a message box whose title bar shows title whole in font.
int Title_Fitting_Width(const QString& title, const QFont& font);

// Installs one WindowPrompts for the whole program (main() calls this once the application
// object exists) and returns it.
WindowPrompts& installWindowPrompts();

} // namespace kalvix

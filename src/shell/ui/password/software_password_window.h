#pragma once

#include "shell/security/password_screen.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;

namespace kalvix {

// The password window: enter the password (Screen_Type 1) or set a new one (Screen_Type 2).
// Its behaviour lives in SoftwarePasswordScreen; this is the widget half.
class frmSoftware_Password : public QDialog {
    Q_OBJECT
public:
    explicit frmSoftware_Password(int screenType, QWidget* parent = nullptr);
    ~frmSoftware_Password() override;

    int Screen_Type() const { return m_screen->screenType(); }
    bool CancelNow() const { return m_screen->cancelled(); }

    QLineEdit* txtNew_Password = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdNExt = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblPrompt0 = nullptr;
    QLabel* lblPrompt1 = nullptr;

    void nextClicked();
    void cancelClicked();
    // Escape: Cancel where Cancel is offered, nothing otherwise.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<SoftwarePasswordScreen> m_screen;
    QGroupBox* m_newFrame = nullptr;
    QGroupBox* m_passwordFrame = nullptr;
    // A warning is up or focus is on its way back to the refused box: the focus changes this
    // causes are not the user leaving a box.
    bool m_checkingBox = false;
};

// Makes the password checks of the whole program use this window (modal, over the active
// window). The main window calls it once at start-up.
void Install_Software_Password_Window();

} // namespace kalvix

/*
 * Drives the password window with Qt key and focus events and checks its boxes, buttons, focus and
 * result. The constructor argument picks the screen: 2 sets a new password, 1 asks for the
 * existing one. Settings go to a temporary data root and messages to scripted prompts, so no test
 * waits for a user. Typed keys matter for the Next button, which is judged from the lengths before
 * the key; setText then puts an exact text into a box.
 */
#include <gtest/gtest.h>

#include "shell/security/software_password.h"
#include "shell/types/app_config.h"
#include "shell/ui/password/software_password_window.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kalvix {
namespace {

// Types one key into a box the way the keyboard does: the key event, then the text.
void typeKey(QLineEdit* box, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
    // sendEvent delivers at once, so the window has handled the key before the next line runs.
    QApplication::sendEvent(box, &press);
}

void typeText(QLineEdit* box, const QString& text)
{
    for (QChar c : text)
        typeKey(box, c);
}

class PasswordWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(QFileInfo(Main_Ini_Path()).path());
        Set_Password_Hash_Cost(1, 8 * 1024);
    }
    // Saves a picture only when KALVIX_SCREENSHOTS names a folder; an ordinary run writes none.
    void shot(QWidget* w, const QString& name)
    {
        const QString folder = qEnvironmentVariable("KALVIX_SCREENSHOTS");
        if (!folder.isEmpty())
            w->grab().save(folder + "/" + name + ".png");
    }
    test::TempDataRoot m_root;
    // Each test gets a new fixture object, so its list of messages starts empty.
    test::ScriptedPrompts prompts;
};

TEST_F(PasswordWindowTest, NewPasswordScreenCannotBeDeclined)
{
    frmSoftware_Password w(2);
    w.show();
    EXPECT_FALSE(w.cmdCancel->isEnabled());
    EXPECT_FALSE(w.cmdNExt->isEnabled());
    EXPECT_TRUE(w.txtNew_Password->isEnabled());
    EXPECT_EQ(w.txtNew_Password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.txtPassword->maxLength(), 12);
    EXPECT_EQ(w.lblPrompt0->text(), "Enter a new security password twice. Password must be at least 6 characters in length.");
    w.reject();   // Escape does nothing here
    EXPECT_TRUE(w.isVisible());

    w.txtNew_Password->setText("Sesame42");
    w.txtPassword->setText("Sesam");
    typeKey(w.txtPassword, '4');   // lengths before the key: 8 and 5
    EXPECT_TRUE(w.cmdNExt->isEnabled());
    // Sets the full password, whatever the single key above left in the box.
    w.txtPassword->setText("Sesame42");
    shot(&w, "password_new");
    w.nextClicked();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(Check_Software_Password("Sesame42"));
    EXPECT_EQ(prompts.messageTexts(), QStringList({"Password Set"}));
}

TEST_F(PasswordWindowTest, EnterScreenEnablesNextFromTheFifthCharacter)
{
    ASSERT_TRUE(Save_Software_Password("Sesame42"));
    appConfig().Password_Accepted = true;
    frmSoftware_Password w(1);
    w.show();
    EXPECT_FALSE(appConfig().Password_Accepted);
    EXPECT_FALSE(w.txtNew_Password->isEnabled());
    EXPECT_TRUE(w.cmdCancel->isEnabled());
    EXPECT_EQ(w.lblPrompt1->text(), "(Password is case sensitive)");

    const QString typed = "Sesame";
    for (int i = 0; i < typed.size(); ++i) {
        // Key number i arrives while the box holds i characters. At i = 4 Next stays off; at i = 5
        // the key makes six and switches it on. The setText after it fixes the length for the next
        // round.
        typeKey(w.txtPassword, typed[i]);
        w.txtPassword->setText(typed.left(i + 1));
        EXPECT_EQ(w.cmdNExt->isEnabled(), i >= 5) << i;
    }
    shot(&w, "password_enter");

    w.txtPassword->setText("Wrong123");
    w.nextClicked();
    EXPECT_TRUE(w.isVisible());
    // A wrong entry empties the box but keeps the window open, and Next goes off again because
    // there is nothing left to check.
    EXPECT_TRUE(w.txtPassword->text().isEmpty());
    EXPECT_FALSE(w.cmdNExt->isEnabled());
    EXPECT_EQ(prompts.messageTexts(), QStringList({"Incorrect software password entered."}));

    typeText(w.txtPassword, "Sesame42");
    w.txtPassword->setText("Sesame42");
    w.nextClicked();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(appConfig().Password_Accepted);
}

TEST_F(PasswordWindowTest, LeavingAShortBoxWarnsOnceAndKeepsTheFocusThere)
{
    frmSoftware_Password w(2);
    w.show();
    w.txtNew_Password->setText("abc");
    // Tab to the second box: one warning. The box taking the focus for the warning, and the
    // focus coming back to the first box, are no further leaving.
    QFocusEvent tabbedAway(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w.txtNew_Password, &tabbedAway);
    QFocusEvent warningUp(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(w.txtPassword, &warningUp);
    QFocusEvent refocused(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(w.txtPassword, &refocused);
    // Lets pending events run, so that a focus change the window has posted is done before it is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.messageTexts(), QStringList({"Password to Short ( Minimum 6 characters )"}));
    EXPECT_EQ(w.focusWidget(), w.txtNew_Password);

    // Once the focus is back, leaving the empty second box by the user warns again.
    QFocusEvent clickedAway(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(w.txtPassword, &clickedAway);
    EXPECT_EQ(prompts.messageTexts().size(), 2);
}

TEST_F(PasswordWindowTest, AfterAMismatchBothBoxesAreTypedAgainFromTheFirst)
{
    frmSoftware_Password w(2);
    w.show();
    w.txtNew_Password->setText("Sesame42");
    // Same length as the first entry, so only the differing last character can cause the refusal.
    w.txtPassword->setText("Sesame43");
    w.nextClicked();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(prompts.messageTexts(), QStringList({"Passwords must match.\r\n\r\nPlease re-enter."}));
    EXPECT_TRUE(w.txtNew_Password->text().isEmpty());
    EXPECT_TRUE(w.txtPassword->text().isEmpty());
    EXPECT_EQ(w.focusWidget(), w.txtNew_Password);
    EXPECT_FALSE(w.cmdNExt->isEnabled());
}

TEST_F(PasswordWindowTest, CancelLeavesThePasswordRefused)
{
    ASSERT_TRUE(Save_Software_Password("Sesame42"));
    frmSoftware_Password w(1);
    w.show();
    // The right password is in the box on purpose: Cancel must refuse without looking at it.
    w.txtPassword->setText("Sesame42");
    w.cmdCancel->click();
    EXPECT_TRUE(w.CancelNow());
    EXPECT_FALSE(appConfig().Password_Accepted);
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

} // namespace
} // namespace kalvix

/*
 * Drives the real Qt dialogs behind WindowPrompts and checks their results, labels, sizes, echo
 * mode and parent. message() and input() block until the box closes, so a test that has to act on
 * a box arms whenModal() first; its timer then fires while the call is still waiting. The action
 * copies what it sees into locals of the test and closes the dialog, and the expectations read
 * those locals after the call has returned.
 */
#include "platform/ui/window_prompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace kalvix;

namespace {

// Runs action on the modal dialog as soon as it is shown (polling the event loop, so the test
// never depends on how fast the dialog appears).
void whenModal(std::function<void(QWidget*)> action)
{
    // Serves one dialog only: arm it again before each blocking call. The timer has no parent, so
    // it frees itself once it has found a dialog.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before the action runs, so events handled during a click cannot start the
            // action twice. deleteLater() rather than delete, because this lambda belongs to the
            // timer and is still running.
            poll->stop();
            poll->deleteLater();
            action(w);
        }
    });
    poll->start();
}

// Button texts from left to right, as the user sees them.
QStringList buttonTexts(QMessageBox* box)
{
    QList<QAbstractButton*> buttons = box->buttons();
    // The order of buttons() need not be the order on screen, so the left edge in screen
    // coordinates decides; the box must already be laid out.
    std::sort(buttons.begin(), buttons.end(),
              [](QAbstractButton* a, QAbstractButton* b) { return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x(); });
    QStringList texts;
    for (QAbstractButton* b : buttons)
        texts << b->text();
    return texts;
}

void clickButton(QWidget* w, const QString& text)
{
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == text) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    // Closes the box after a failed search; otherwise the blocked message() call would never
    // return.
    box->reject();
}

} // namespace

TEST(WindowPrompts, TimedBoxClosesItselfWithTimedOut)
{
    WindowPrompts prompts;
    // With a second of 20 ms, the 2-second timeout ends after about 40 ms, without a click.
    prompts.setSecondLengthMs(20);
    MessageRequest r{.title = "T", .text = "saved", .icon = PromptIcon::Information, .timeoutSeconds = 2};
    EXPECT_EQ(prompts.message(r), PromptResult::TimedOut);
}

TEST(WindowPrompts, AnswerBeforeTheTimeOutGivesTheButton)
{
    WindowPrompts prompts;
    // 30 seconds of 60000 ms each make half an hour, so the click always comes before the timeout.
    prompts.setSecondLengthMs(60000);
    whenModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click(); });
    MessageRequest r{.text = "saved", .timeoutSeconds = 30};
    EXPECT_EQ(prompts.message(r), PromptResult::Ok);
}

TEST(WindowPrompts, RelabelledButtonsReportTheirStandardResults)
{
    WindowPrompts prompts;
    const struct {
        const char* press;
        PromptResult expected;
    } cases[] = {{"Select..", PromptResult::Abort}, {"Begin", PromptResult::Retry}, {"Skip", PromptResult::Ignore}};
    for (const auto& c : cases) {
        QStringList seen;
        QString title;
        // Capturing by reference is sound because message() returns only after the box has closed,
        // while these locals still exist.
        whenModal([&](QWidget* w) {
            seen = buttonTexts(qobject_cast<QMessageBox*>(w));
            title = w->windowTitle();
            clickButton(w, c.press);
        });
        MessageRequest r{.text = "choose",
                         .buttons = PromptButtons::AbortRetryIgnore,
                         .buttonLabels = {"Select..", "Begin", "Skip"}};
        EXPECT_EQ(prompts.message(r), c.expected) << c.press;
        EXPECT_EQ(seen, (QStringList{"Select..", "Begin", "Skip"}));
        // The request sets no title, yet the box must show one.
        EXPECT_FALSE(title.isEmpty());
    }
}

TEST(WindowPrompts, MaskedInputEchoesBulletsAndKeepsTheLengthLimit)
{
    WindowPrompts prompts;
    // The starting values differ from the expected ones, so the checks fail if the action never
    // gets that far.
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    int maxLength = 0;
    bool fixedSize = false;
    whenModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        auto* edit = dlg->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        echo = edit->echoMode();
        maxLength = edit->maxLength();
        // The box cannot be resized, so the window manager draws no resize handle under it.
        fixedSize = dlg->minimumSize() == dlg->maximumSize();
        // QLineEdit cuts the 12 characters to its limit of 9, which leaves "123456789".
        edit->setText("123456789012");
        dlg->accept();
    });
    const auto answer = prompts.input({.prompt = "Pass-code", .masked = true, .maxLength = 9});
    EXPECT_EQ(echo, QLineEdit::Password);
    EXPECT_EQ(maxLength, 9);
    EXPECT_TRUE(fixedSize);
    EXPECT_EQ(answer, QString("123456789"));

    // Cancelling must give no value at all, not the default text "x".
    whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(prompts.input({.prompt = "Name", .defaultText = "x"}).has_value());
}

TEST(WindowPrompts, ShortMessageBoxIsWideEnoughForItsTitle)
{
    WindowPrompts prompts;
    int width = 0;
    int needed = 0;
    whenModal([&](QWidget* w) {
        width = w->width();
        // Measured while the dialog is open, with its own title and font.
        needed = Title_Fitting_Width(w->windowTitle(), w->font());
        qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
    });
    MessageRequest r{.title = "Kalvix4 - Configuration of the logger reader", .text = "OK"};
    prompts.message(r);
    EXPECT_GE(width, needed);

    // An input box as well: a short prompt under a long title ("Code d'acc\u00e8s de l'enregistreur").
    whenModal([&](QWidget* w) {
        width = w->width();
        needed = Title_Fitting_Width(w->windowTitle(), w->font());
        qobject_cast<QDialog*>(w)->reject();
    });
    prompts.input({.title = QString::fromUtf8("Code d'acc\xC3\xA8s de l'enregistreur - Kalvix4 - programmation"),
                   .prompt = "Code", .masked = true});
    EXPECT_GE(width, needed);
}

// A box raised while a progress notice is the active window (the alarm summary during the
// analysis of a download) belongs to the window under the notice, as an ordinary framed dialog.
TEST(WindowPrompts, ABoxOverAProgressNoticeBelongsToTheWindowUnderIt)
{
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.show();
    const Qt::WindowFlags notices[] = {Qt::Tool | Qt::FramelessWindowHint, Qt::WindowFlags(Qt::Tool), Qt::Window | Qt::FramelessWindowHint};
    for (const Qt::WindowFlags noticeFlags : notices) {
        auto* notice = new QWidget(&main, noticeFlags);
        notice->show();
        notice->activateWindow();
        // Lets the activation take effect; the case means nothing unless the notice is the active
        // window when the box opens.
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), notice);
        QWidget* parent = notice;
        Qt::WindowFlags boxFlags;
        whenModal([&](QWidget* w) {
            parent = w->parentWidget();
            boxFlags = w->windowFlags();
            qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
        });
        WindowPrompts prompts;
        EXPECT_EQ(prompts.message(MessageRequest{.text = "High Alarm Triggered"}), PromptResult::Ok);
        EXPECT_EQ(parent, &main);
        // Compares the whole masked type, since the bits of Qt::Tool include those of Qt::Dialog
        // and testFlag() would accept a tool window too.
        EXPECT_EQ(boxFlags & Qt::WindowType_Mask, Qt::Dialog);
        EXPECT_TRUE(boxFlags.testFlag(Qt::WindowTitleHint));
        EXPECT_FALSE(boxFlags.testFlag(Qt::FramelessWindowHint));
        delete notice;
    }
}

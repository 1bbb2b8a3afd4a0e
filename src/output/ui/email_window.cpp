/*
 * Runs the modal dialog that composes an e-mail and passes it to the desktop's mail backend. The
 * constructor builds the widgets, writes a fresh CSV into the Res folder and starts a short timer;
 * when it fires, signOn() checks for a mail client and fills in the subject and text. send() then
 * checks the fields, builds the message from the boxes and the Res folder, and reports what the
 * backend did with it. The Close button works only after a successful sign-on.
 */
#include "output/ui/email_window.h"

#include "output/email_message.h"
#include "platform/mail/mail.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "shell/config.h"
#include "shell/helpers/word_join.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/strings.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kalvix::output {

namespace {

// The CSV written by the constructor and the attachments gathered in send() both go through this
// folder, so the two must keep using the same path.
QString resFolder()
{
    return QDir(paths::programDir()).filePath(QStringLiteral("Res"));
}

// Falls back to the English text when the string is missing and also when it is present but empty,
// so a message box is not shown blank. The fallback is read as Latin-1, so keep it within that
// character set.
QString text(int id, const char* english)
{
    const std::optional<QString> t = resString(id);
    return t && !t->isEmpty() ? *t : QString::fromLatin1(english);
}

} // namespace

// With no attachments the result is the bare first sentence. One path gives the singular heading
// and two or more the plural, after a blank line, then each path on its own line with the
// platform's separators so it can be copied into a file dialog.
QString noMailProgramText(const QStringList& attachments)
{
    QString text = Language_Text_Or("MESSAGES", "NO_MAIL_PROGRAM",
                                    "No mail program is set up on this computer, so the message was not sent.");
    if (!attachments.isEmpty()) {
        text += QStringLiteral("\n\n")
                + (attachments.size() == 1 ? Language_Text_Or("MESSAGES", "ATTACHMENT_IS", "The attachment is:")
                                           : Language_Text_Or("MESSAGES", "ATTACHMENTS_ARE", "The attachments are:"));
        for (const QString& path : attachments)
            text += QLatin1Char('\n') + QDir::toNativeSeparators(path);
    }
    return text;
}

EmailWindow::EmailWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEmail"));
    setWindowTitle(QStringLiteral("Send Email"));
    // Only the title bar is asked for, without a system menu or close button, so disabling m_close
    // also governs closing by mouse.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* addressTitle = new QLabel(QStringLiteral("Please Enter an Email address"), this);
    addressTitle->setObjectName(QStringLiteral("lblEmail_Address_Title"));
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("txtEmail_Address"));
    // No address book: the desktop offers a program no address dialog to open, so the address
    // is typed here.
    auto* book = new QPushButton(QStringLiteral("Address Book"), this);
    book->setObjectName(QStringLiteral("cmdSelect_Address"));
    book->hide();
    auto* subjectTitle = new QLabel(QStringLiteral("Email Subject"), this);
    subjectTitle->setObjectName(QStringLiteral("lblSubject_Title"));
    m_subject = new QLineEdit(this);
    m_subject->setObjectName(QStringLiteral("txtSubject"));
    Set_Field_Limit(m_subject, 64);
    auto* textTitle = new QLabel(QStringLiteral("Text"), this);
    textTitle->setObjectName(QStringLiteral("lblTextBody_Title"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("txtEmail_Text"));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setMinimumSize(420, 260);
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    options->setObjectName(QStringLiteral("fraOptions"));
    m_attachCsv = new QCheckBox(QStringLiteral("Attach CSV Data File"), options);
    m_attachCsv->setObjectName(QStringLiteral("chkAttach_CSV_Data"));
    (new QVBoxLayout(options))->addWidget(m_attachCsv);
    // The group is hidden but its check box stays live: send() reads it regardless, so ticking it
    // through attachCsvBox() still requests the CSV.
    options->hide();
    m_send = new QPushButton(QStringLiteral("Send"), this);
    m_send->setObjectName(QStringLiteral("cmdSend"));
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("cmdClose"));
    // Stays disabled until signOn() succeeds; without a mail client the window closes itself
    // instead.
    m_close->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(addressTitle);
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(m_address, 1);
    addressRow->addWidget(book);
    layout->addLayout(addressRow);
    layout->addWidget(subjectTitle);
    layout->addWidget(m_subject);
    layout->addWidget(textTitle);
    layout->addWidget(m_text, 1);
    layout->addWidget(options);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    // Must follow the filling of the layout, because the size hint is computed from the widgets in
    // it.
    setFixedSize(sizeHint());

    connect(m_send, &QPushButton::clicked, this, &EmailWindow::send);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    // The timer needs a running event loop, so under showModal() the sign-on comes once exec()
    // runs, with the window already up to own any message.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(150);
    connect(m_timer, &QTimer::timeout, this, &EmailWindow::signOn);
    m_timer->start();

    // The CSV is written anew for every window; a failure only leaves it out.
    QDir().mkpath(resFolder());
    // Removed before writing, so that a failed write cannot leave an earlier window's data to be
    // attached.
    QFile::remove(emailCsvFile(resFolder()));
    Write_Email_CSV(emailCsvFile(resFolder()));
}

// May be called directly or by the timer. Stopping the timer and testing m_signedOn make a second
// call harmless after a success; without them the body would be added twice. When no client is
// found the flag stays false.
void EmailWindow::signOn()
{
    m_timer->stop();
    if (m_signedOn)
        return;
    if (!mail::mailBackend().available()) {
        showProgramMessage(Language_Text_Or("MESSAGES", "NO_EMAIL_CLIENT", "Unable to locate email client"), PromptIcon::Exclamation);
        // Queued rather than called at once: a reject() before exec() has started would be lost,
        // since exec() shows the window again.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    m_signedOn = true;
    m_address->clear();
    m_subject->setText(Language_Text_Or("MESSAGES", "EMAIL_SUBJECT", "Kalvix Graph"));
    // The summary goes behind whatever the box already holds, so text entered before the sign-on
    // is kept, while the address is cleared and the subject replaced.
    m_text->setPlainText(m_text->toPlainText() + Compose_Email_Body());
    m_close->setEnabled(true);
}

// Ends in one of four ways: a field error or a missing mail program returns to the open window,
// while a handed-over message or another failure leads to the question whether to close it.
void EmailWindow::send()
{
    // Both buttons are off while message boxes and the backend run, so a second click cannot start
    // another send or close the window in the middle of this one.
    m_send->setEnabled(false);
    m_close->setEnabled(false);
    // Each way out of send() has to call this, or the window is left with both buttons dead.
    const auto enable = [this] {
        m_send->setEnabled(true);
        m_close->setEnabled(true);
    };
    switch (checkEmailFields(m_address->text(), m_subject->text())) {
    case EmailCheck::NoAddress:
        showProgramMessage(asSentence(Language_Text_Or("MESSAGES", "NO_EMAIL_ADDRESS", "You must enter an email address")),
                           PromptIcon::Exclamation);
        enable();
        m_address->setFocus();
        return;
    case EmailCheck::NoSubject:
        showProgramMessage(asSentence(Language_Text_Or("MESSAGES", "NO_EMAIL_SUBJECT", "You must enter a subject")),
                           PromptIcon::Exclamation);
        enable();
        m_subject->setFocus();
        return;
    case EmailCheck::Ok:
        break;
    }
    // Kept in a variable because the attachment list is needed again if there turns out to be no
    // mail program.
    const mail::MailMessage message =
        emailMessage(m_address->text(), m_subject->text(), m_text->toPlainText(), m_attachCsv->isChecked(), resFolder());
    const mail::MailOutcome outcome = mail::mailBackend().send(message);
    if (outcome.handedOver) {
        // The mail client has the message; sending it is up to the user there.
        showProgramMessage(Language_Text_Or("MESSAGES", "EMAIL_HANDED_OVER", "Message handed to the mail client"), PromptIcon::Information);
    } else if (outcome.noMailProgram) {
        // Trying again cannot help: one message with what the user needs to send it another way,
        // and the window stays open so its text can still be copied.
        showProgramMessage(noMailProgramText(message.attachments), PromptIcon::Exclamation);
        enable();
        return;
    } else {
        showProgramMessage(outcome.error, PromptIcon::Exclamation);
        showProgramMessage(text(1184, "Message not sent!"), PromptIcon::Information);
    }
    // Enabled before the question, so that answering No leaves a usable window for another try.
    enable();
    if (showProgramMessage(text(1183, "Close email window?"), PromptIcon::Question, PromptButtons::YesNo) == PromptResult::Yes)
        accept();
}

// The window lives on the stack and is gone when exec() returns. The form strings are requested by
// the object name set in the constructor, so they are loaded after it and before the window is
// shown.
void EmailWindow::showModal(QWidget* parent)
{
    EmailWindow window(parent);
    Load_Form_Strings(QStringLiteral("frmEmail"));
    window.exec();
}

} // namespace kalvix::output

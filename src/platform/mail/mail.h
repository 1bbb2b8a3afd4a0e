#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Handing an e-mail to the desktop's mail client. The program never sends mail itself: the
// message, with its attachments, is given to the user's mail client, which shows it for the
// user to send. Addresses and subjects come from the user and are passed as single arguments,
// never through a shell.
namespace kalvix::mail {

struct MailMessage {
    QStringList recipients;
    QString subject;
    QString body;
    QStringList attachments;   // full paths of files the program wrote
};

struct MailOutcome {
    bool handedOver = false;
    QString error;
    // The desktop has no mail program to hand the message to (xdg-email's "required tool not
    // found"): nothing the user can mend in this window.
    bool noMailProgram = false;
};

class MailBackend {
public:
    virtual ~MailBackend() = default;
    // True when a mail client can be reached at all (the window closes otherwise).
    virtual bool available() const = 0;
    virtual MailOutcome send(const MailMessage& message) = 0;
};

// The arguments for xdg-email: the subject, body and each attachment as their own option
// values, then the recipients. A recipient that could be read as an option (begins with "-")
// is refused, so user text never changes what the command does.
std::optional<QStringList> xdgEmailArguments(const MailMessage& message, QString* error = nullptr);

// Starts `program` (normally "xdg-email", found on the PATH) with an argument list.
class XdgEmailBackend : public MailBackend {
public:
    explicit XdgEmailBackend(QString program = QStringLiteral("xdg-email"));
    bool available() const override;
    MailOutcome send(const MailMessage& message) override;
    // Runs the program and waits for it; replaced by tests to see the argument list. Gives the
    // program's exit code (0 when handed over, -1 when it could not run or crashed).
    std::function<int(const QString& program, const QStringList& arguments, QString* error)> start;

    // xdg-email's exit code when no mail program is set up on the desktop.
    static constexpr int kNoMailProgramExitCode = 3;

private:
    QString program_;
};

// Writes each message to a file instead of sending it (tests, and a machine without a mail
// client when asked for): "To:", "Subject:", "Attach:" lines, an empty line and the body.
class FileMailBackend : public MailBackend {
public:
    explicit FileMailBackend(QString path);
    bool available() const override { return true; }
    MailOutcome send(const MailMessage& message) override;
    QString path() const { return path_; }

private:
    QString path_;
};

// The backend the program uses; by default xdg-email. Tests install their own.
MailBackend& mailBackend();
void setMailBackend(std::unique_ptr<MailBackend> backend);

} // namespace kalvix::mail

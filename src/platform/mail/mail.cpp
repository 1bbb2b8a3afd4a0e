/*
 * Turns a message into a command line for a desktop mail program, or into text appended to a file,
 * behind one exchangeable backend. Both backends run a message through xdgEmailArguments first, so
 * they refuse the same recipients, and both report through MailOutcome. Callers reach the shared
 * backend through mailBackend(), which creates the xdg-email one on demand unless another was
 * installed.
 */
#include "platform/mail/mail.h"

#include "platform/system_error_text.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace kalvix::mail {

std::optional<QStringList> xdgEmailArguments(const MailMessage& message, QString* error)
{
    QStringList args;
    args << QStringLiteral("--utf8");
    if (!message.subject.isEmpty())
        args << QStringLiteral("--subject") << message.subject;
    if (!message.body.isEmpty())
        args << QStringLiteral("--body") << message.body;
    for (const QString& path : message.attachments)
        args << QStringLiteral("--attach") << path;
    // The list already holds --utf8 here, so its size can't tell whether a recipient was added;
    // this flag does.
    bool any = false;
    for (const QString& raw : message.recipients) {
        const QString to = raw.trimmed();
        if (to.isEmpty())
            continue;
        // Tested after trimming, so " -x" is caught as "-x". One such recipient refuses the whole
        // message.
        if (to.startsWith(QLatin1Char('-'))) {
            if (error)
                *error = QStringLiteral("Recipient may not begin with '-': %1").arg(to);
            return std::nullopt;
        }
        args << to;
        any = true;
    }
    if (!any) {
        if (error)
            *error = QStringLiteral("No recipient");
        return std::nullopt;
    }
    return args;
}

XdgEmailBackend::XdgEmailBackend(QString program) : program_(std::move(program))
{
    start = [](const QString& prog, const QStringList& arguments, QString* error) {
        QProcess p;
        p.setProgram(prog);
        p.setArguments(arguments);
        p.start();
        if (!p.waitForStarted(10000)) {
            *error = p.errorString();
            return -1;
        }
        // xdg-email hands over to the mail client and returns; a client that stays open is
        // not waited for.
        if (!p.waitForFinished(30000))
            return 0;
        if (p.exitStatus() != QProcess::NormalExit) {
            *error = QStringLiteral("%1 ended abnormally").arg(prog);
            return -1;
        }
        if (p.exitCode() != 0)
            *error = QStringLiteral("%1 ended with code %2").arg(prog).arg(p.exitCode());
        return p.exitCode();
    };
}

// A name with a slash is taken as a path and only has to exist; a bare name is searched for on the
// PATH.
bool XdgEmailBackend::available() const
{
    return program_.contains(QLatin1Char('/')) ? QFile::exists(program_)
                                               : !QStandardPaths::findExecutable(program_).isEmpty();
}

MailOutcome XdgEmailBackend::send(const MailMessage& message)
{
    MailOutcome out;
    const std::optional<QStringList> args = xdgEmailArguments(message, &out.error);
    if (!args)
        return out;
    const int code = start(program_, *args, &out.error);
    out.handedOver = code == 0;
    // Exit code 3 leaves handedOver false and sets this flag, with the error text from start kept
    // beside it; -1 sets neither.
    out.noMailProgram = code == kNoMailProgramExitCode;
    return out;
}

FileMailBackend::FileMailBackend(QString path) : path_(std::move(path)) {}

MailOutcome FileMailBackend::send(const MailMessage& message)
{
    MailOutcome out;
    // Called for its checks alone; the argument list is dropped.
    if (!xdgEmailArguments(message, &out.error))
        return out;
    QFile f(path_);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        out.error = fileErrorText(f);
        return out;
    }
    QTextStream s(&f);
    s << "To: " << message.recipients.join(QStringLiteral(", ")) << '\n';
    s << "Subject: " << message.subject << '\n';
    for (const QString& a : message.attachments)
        s << "Attach: " << a << '\n';
    s << '\n' << message.body << "\n.\n";
    // The stream buffers its text, so without the flush a failed write might not yet show in
    // f.error().
    s.flush();
    out.handedOver = f.error() == QFile::NoError;
    if (!out.handedOver)
        out.error = fileErrorText(f);
    return out;
}

namespace {
std::unique_ptr<MailBackend>& slot()
{
    static std::unique_ptr<MailBackend> backend;
    return backend;
}
} // namespace

MailBackend& mailBackend()
{
    if (!slot())
        slot() = std::make_unique<XdgEmailBackend>();
    return *slot();
}

// Destroys the previous backend, so references from mailBackend() end here. A null pointer makes
// the next mailBackend() call create the xdg-email backend again.
void setMailBackend(std::unique_ptr<MailBackend> backend)
{
    slot() = std::move(backend);
}

} // namespace kalvix::mail

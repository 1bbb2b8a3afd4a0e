// Handing an e-mail to the mail client: the argument list of xdg-email, with the user's texts
// as single arguments, and the file backend the tests read back.
#include "platform/mail/mail.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace kalvix::mail {
namespace {

TEST(MailArguments, UserTextsAreSingleArgumentsAndOptionLikeRecipientsAreRefused)
{
    MailMessage m;
    m.recipients = {QStringLiteral(" ann@example.org ")};
    // The semicolon, tilde, quotes and $(id) would mean something to a shell; the list must carry
    // them as they are, line breaks included.
    m.subject = QStringLiteral("Kalvix Graph; rm -rf ~ \"q\"");
    m.body = QStringLiteral("Type: QM461\r\n$(id)");
    m.attachments = {QStringLiteral("/tmp/a b/email.bmp"), QStringLiteral("/tmp/it's \"here\"/Email.CSV")};
    const auto args = xdgEmailArguments(m);
    ASSERT_TRUE(args);
    // Options come first, each followed by its value, with --attach repeated for each file; the
    // recipient stands last, without an option and trimmed of the blanks around it.
    EXPECT_EQ(*args, (QStringList{"--utf8", "--subject", m.subject, "--body", m.body, "--attach", m.attachments[0],
                                  "--attach", m.attachments[1], "ann@example.org"}));

    struct Case {
        QStringList recipients;
        const char* why;
    } refused[] = {
        {{"--attach=/etc/passwd"}, "would be read as an option"},
        {{"-x"}, "would be read as an option"},
        {{"  "}, "no recipient"},
        {{}, "no recipient"},
    };
    // Subject, body and attachments stay as accepted above, so the recipients alone can cause the
    // refusal. The error string is new in each round, so an earlier reason cannot pass for this
    // one.
    for (const Case& c : refused) {
        m.recipients = c.recipients;
        QString error;
        EXPECT_FALSE(xdgEmailArguments(m, &error)) << c.why;
        EXPECT_FALSE(error.isEmpty());
    }
}

// A stand-in for xdg-email that writes each argument it received on a line of its own.
TEST(MailArguments, TheProgramReceivesPathsWithBlanksAndQuotesUnchanged)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    const QString program = dir.filePath(QStringLiteral("fake-xdg-email"));
    {
        // The block closes the script before it is run: Linux refuses to execute a file that is
        // still open for writing.
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Quoting "$@" keeps each argument whole. arg() replaces %1 with the output path and
        // leaves %s for the shell's printf.
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n").arg(out).toUtf8());
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    XdgEmailBackend backend(program);
    EXPECT_TRUE(backend.available());
    MailMessage m;
    m.recipients = {QStringLiteral("bob@example.org")};
    m.subject = QStringLiteral("A \"quoted\" `subject`");
    // This file is never created, so the backend must pass the path on without requiring that it
    // exists.
    m.attachments = {dir.filePath(QStringLiteral("my files/it's.bmp"))};
    // The output is read directly afterwards, so send() may not return before the program has
    // ended.
    const MailOutcome outcome = backend.send(m);
    ASSERT_TRUE(outcome.handedOver) << outcome.error.toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Without SkipEmptyParts the last line break would add an empty entry. No body was set, so no
    // --body pair is expected.
    const QStringList got = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(got, (QStringList{"--utf8", "--subject", m.subject, "--attach", m.attachments[0], "bob@example.org"}));

    EXPECT_FALSE(XdgEmailBackend(dir.filePath(QStringLiteral("missing"))).available());
}

TEST(MailArguments, AFailingMailClientIsReportedAndAMissingMailProgramToldApart)
{
    QTemporaryDir dir;
    const QString noClient = dir.filePath(QStringLiteral("xdg-email-no-client"));
    {
        QFile f(noClient);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 3\n");
    }
    QFile::setPermissions(noClient, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // /bin/false exits with 1, an ordinary failure; xdg-email's status 3 means that a required
    // tool was not found, and it alone sets noMailProgram here. Both count as not handed over and
    // carry an error text.
    const struct {
        QString program;
        bool noMailProgram;
    } cases[] = {{QStringLiteral("/bin/false"), false}, {noClient, true}};
    for (const auto& c : cases) {
        XdgEmailBackend backend(c.program);
        MailMessage m;
        m.recipients = {QStringLiteral("bob@example.org")};
        const MailOutcome outcome = backend.send(m);
        EXPECT_FALSE(outcome.handedOver) << c.program.toStdString();
        EXPECT_FALSE(outcome.error.isEmpty()) << c.program.toStdString();
        EXPECT_EQ(outcome.noMailProgram, c.noMailProgram) << c.program.toStdString();
    }
}

TEST(FileMail, WritesEachMessageForTheTestToRead)
{
    QTemporaryDir dir;
    FileMailBackend backend(dir.filePath(QStringLiteral("sent.txt")));
    MailMessage m;
    m.recipients = {QStringLiteral("c@d.org")};
    m.subject = QStringLiteral("S");
    m.body = QStringLiteral("B");
    m.attachments = {QStringLiteral("/x/email.bmp")};
    ASSERT_TRUE(backend.send(m).handedOver);
    QFile f(backend.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    // An empty line parts the headers from the body, and a line with a single dot ends the
    // message.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("To: c@d.org\nSubject: S\nAttach: /x/email.bmp\n\nB\n.\n"));
}

} // namespace
} // namespace kalvix::mail

// The e-mail of a graph: the summary of a serial logger download, the rate text, the checks
// before sending and the message handed over; the window with a file backend.
#include "output/email_message.h"
#include "output/ui/email_window.h"

#include "graphs/exports/logger_csv.h"
#include "platform/mail/mail.h"
#include "platform/paths.h"
#include "reportgraph/logger_info_tree.h"
#include "reportgraph/report_page.h"
#include "serial/download/tag_info_texts.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kalvix;
using namespace kalvix::output;

namespace {

// The number after the type is the rate in seconds. Types 3, 4, 5 and 8 climb to hours and days,
// so 86400 s reads "1 Day" for type 8. The others stop earlier: type 2 writes 5400 s as "90 mins"
// and type 14 writes a day as "24 Hours". Part units are cut, not rounded: 3599 s is 59.98 minutes
// and reads "59 mins".
TEST(EmailBody, RateTextByLoggerType)
{
    // Rates are fractions of a day, as in Sample_Rate. The seconds come back out of a
    // floating-point product, so an exact 60 or 3600 must not slip to the unit below through a
    // tiny remainder.
    const double second = 1.0 / 86400.0;
    const struct {
        int type;
        double seconds;
        const char* text;
    } cases[] = {
        {3, 30, "30 Sec(s)"},   {3, 60, "1 min"},     {3, 600, "10 mins"},  {3, 3599, "59 mins"},
        {3, 3600, "1 Hour"},    {5, 7200, "2 Hours"}, {8, 86400, "1 Day"},  {4, 3 * 86400, "3 Days"},
        {1, 30, "30 Sec(s)"},   {1, 60, "1 min"},     {2, 5400, "90 mins"}, {9, 2, "2 Sec(s)"},
        {14, 86400, "24 Hours"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serialRateText(c.type, c.seconds * second), QLatin1String(c.text)) << c.type << " " << c.seconds;
}

// The multi-channel summary's "hh:mm:ss" wraps at a day, the whole days written before it.
TEST(EmailBody, MultiChannelRateTextWrapsAtADay)
{
    // Whole days alone leave the clock part out, and any remainder brings it back in full: 108000
    // s is one day and 21600 s, "1 Day 06:00:00", and 259261 s is three days and 61 s, "3 Days
    // 00:01:01".
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {10, "00:00:10"},          {3599, "00:59:59"},          {86399, "23:59:59"},
        {86400, "1 Day"},          {2 * 86400, "2 Days"},       {86400 + 6 * 3600, "1 Day 06:00:00"},
        {3 * 86400 + 61, "3 Days 00:01:01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(multiChannelRateText(c.seconds / 86400.0), QLatin1String(c.text)) << c.seconds;
}

// The head of the summary is checked by fixed line numbers, so a line added or moved among the
// first eight must be followed here. The later blocks are found by their headings and read
// relative to them.
TEST(EmailBody, SerialLoggerSummary)
{
    test::TempDataRoot root;
    appConfig().Temperature_Readings = true;
    appConfig().Temperature_Scale = 0;
    TagSetup t;
    t.logger_type = 3;
    t.Manufacturer_Serial_No = QStringLiteral(" 12345 ");
    t.Customer_Tag_Number = 42;
    // 600 s as a part of a day, which the summary turns back into "10 mins".
    t.Sample_Rate = 600.0 / 86400.0;
    t.Start_DateTime = 45000.0;
    t.End_DateTime = 45001.0;
    // The count at which a type 3 logger is full, which adds "(FULL)" to the samples line. The
    // limit goes with the type: type 1 below is full at 1948.
    t.Temperature_log_Size = 16384;
    // The user manifests lie one after another in fields of 64 characters, so the padding matters:
    // "Shelf 4" has to begin at character 64 to be read as the second one. The blanks are trimmed
    // off in the body.
    t.User_Manifest_Text = QStringLiteral("Vaccines").leftJustified(64) + QStringLiteral("Shelf 4").leftJustified(64);
    t.Alarm_Max_Time = 1;
    t.Alarm_Max_Temperature = 8.0f;
    // A time of zero means that the alarm is not set: its level is then not printed, and "Not Set"
    // stands in its place. The high alarm above has a time of 1 and so shows its level.
    t.Alarm_Min_Time = 0;
    const QStringList lines = composeSerialLoggerBody(t).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[1], QStringLiteral("Serial Number: 12345"));
    EXPECT_EQ(lines[2], QStringLiteral("Tag Number: 42"));
    EXPECT_EQ(lines[3], QStringLiteral("Sample Rate: 10 mins"));
    EXPECT_EQ(lines[7], QStringLiteral("Samples: 16384  (FULL)"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Vaccines")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Shelf 4")));
    const qsizetype high = lines.indexOf(QStringLiteral("High Alarm Information"));
    ASSERT_GE(high, 0);
    EXPECT_TRUE(lines[high + 1].startsWith(QStringLiteral("+8.0")));
    EXPECT_EQ(lines[high + 2], QStringLiteral("Low Alarm Information"));
    EXPECT_EQ(lines[high + 3], QStringLiteral("Not Set"));

    // A type 1 logger: the two lines of its fixed manifest text; 1948 readings are full.
    t.logger_type = 1;
    t.Temperature_log_Size = 1948;
    // The older text has fields of its own widths, 35 characters for the first line and 32 for the
    // second. The User_Manifest_Text set above is still in the setup, so this also shows that type
    // 1 does not read it.
    t.manifest_text = QStringLiteral("Line one").leftJustified(35) + QStringLiteral("Line two").leftJustified(32);
    const QStringList type1 = composeSerialLoggerBody(t).split(QStringLiteral("\r\n"));
    EXPECT_EQ(type1[7], QStringLiteral("Samples: 1948  (FULL)"));
    const qsizetype manifest = type1.indexOf(QStringLiteral("Tag Manifest Text"));
    ASSERT_GE(manifest, 0);
    // The heading is followed by a blank line, hence the offset of two.
    EXPECT_EQ(type1[manifest + 2], QStringLiteral("Line one"));
    EXPECT_EQ(type1[manifest + 3], QStringLiteral("Line two"));
}

// The user manifests in the e-mail are the ones Logger Information, the printed page and table
// and the logger's CSV show, for every serial type: the four of User_Manifest_Text for the types
// that keep them (the QM34x process loggers 9 and 10 and the voltage loggers 14 to 17 among them,
// whose issue writes four and whose read decodes four), the two lines of manifest_text for the
// others.
TEST(EmailBody, TheManifestsAreTheOnesEveryOtherWindowShows)
{
    test::TempDataRoot root;
    const QString four = QStringLiteral("Line 4-20 mA").leftJustified(64) + QStringLiteral("Pump 3").leftJustified(64)
                         + QStringLiteral("Tank B").leftJustified(64) + QStringLiteral("Checked by QA");
    const QString two = QStringLiteral("Old line one").leftJustified(35) + QStringLiteral("Old line two").leftJustified(32);
    const struct {
        int type;
        QStringList shown;
    } cases[] = {
        {1, {QStringLiteral("Old line one"), QStringLiteral("Old line two")}},
        {3, {QStringLiteral("Line 4-20 mA"), QStringLiteral("Pump 3"), QStringLiteral("Tank B"), QStringLiteral("Checked by QA")}},
        {8, {QStringLiteral("Line 4-20 mA"), QStringLiteral("Pump 3"), QStringLiteral("Tank B"), QStringLiteral("Checked by QA")}},
        {9, {QStringLiteral("Line 4-20 mA"), QStringLiteral("Pump 3"), QStringLiteral("Tank B"), QStringLiteral("Checked by QA")}},
        {10, {QStringLiteral("Line 4-20 mA"), QStringLiteral("Pump 3"), QStringLiteral("Tank B"), QStringLiteral("Checked by QA")}},
        {14, {QStringLiteral("Line 4-20 mA"), QStringLiteral("Pump 3"), QStringLiteral("Tank B"), QStringLiteral("Checked by QA")}},
        {17, {QStringLiteral("Line 4-20 mA"), QStringLiteral("Pump 3"), QStringLiteral("Tank B"), QStringLiteral("Checked by QA")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TagSetup t;
        t.logger_type = c.type;
        t.User_Manifest_Text = four;
        t.manifest_text = two;
        // Set for every type, so that the types with two manifest lines have an owner text to
        // leave out. The checks at the end of the loop expect it only where four manifests are
        // kept.
        t.Owner_Manifest_Text = QStringLiteral("Kestraven QA");

        const QStringList body = composeSerialLoggerBody(t).split(QStringLiteral("\r\n"));
        const qsizetype from = body.indexOf(QStringLiteral("Tag Manifest Text"));
        ASSERT_GE(from, 0);
        QStringList mailed;
        // The manifest block runs from its heading to the next line beginning with a dash. Blank
        // lines inside it are passed over, so the comparison is of the texts and their order, not
        // of the spacing.
        for (qsizetype i = from + 1; i < body.size() && !body[i].startsWith(QLatin1Char('-')); ++i)
            if (!body[i].isEmpty())
                mailed << body[i];
        EXPECT_EQ(mailed, c.shown);

        // The tree is built from a copy, so the readers after it get the setup exactly as it was
        // filled in above.
        TagSetup copy = t;
        const reportgraph::LoggerInfoTree tree = reportgraph::Build_Logger_Info_Tree(copy, reportgraph::LoggerInfoInputs{});
        QStringList inTree;
        // A type with two lines must have no third or fourth node at all: an empty node would add
        // an empty text to the list and fail the comparison.
        for (int k = 1; k <= 4; ++k)
            if (const reportgraph::InfoNode* node = tree.find(QStringLiteral("MANIFEST_%1").arg(k)))
                inTree << node->text;
        EXPECT_EQ(inTree, c.shown);

        // The printed list may carry empty entries for unused places. They are removed before
        // comparing, so only the filled texts and their order count.
        QStringList printed = reportgraph::printedUserManifests(t);
        printed.removeAll(QString());
        EXPECT_EQ(printed, c.shown);

        // The CSV puts its user manifests on one line. Only the first text is looked for there,
        // which is enough to tell the two sources apart, as they share no line.
        const QStringList csv = graphs::loggerCsvLines(t, {}, graphs::LoggerCsvOptions{});
        const auto userLine = std::find_if(csv.begin(), csv.end(), [](const QString& l) { return l.startsWith(QLatin1String("User Manifest:")); });
        ASSERT_NE(userLine, csv.end());
        EXPECT_TRUE(userLine->contains(c.shown.first())) << userLine->toStdString();

        // The download's own window, and the owner manifest the same read gave beside them.
        serial::TagInfoInputs in;
        in.setup = t;
        EXPECT_EQ(serial::tagInfoTexts(in).manifest.split(QLatin1Char('\n')), c.shown);
        // From here to the end of the loop body this flag hides the packed text of the same name.
        // Each window has its own words for an owner manifest the type does not keep: "Not Set" in
        // the tree, "Not supported" in print and "N/A" in the download's window.
        const bool four = c.shown.size() == 4;
        const reportgraph::InfoNode* owner = tree.find(QStringLiteral("OWNER"));
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(owner->text, four ? QStringLiteral("Kestraven QA") : QStringLiteral("Not Set"));
        EXPECT_EQ(reportgraph::printedOwnerManifest(t), four ? QStringLiteral("Kestraven QA") : QStringLiteral("Not supported"));
        EXPECT_EQ(serial::tagInfoTexts(in).ownerManifest, four ? QStringLiteral("Kestraven QA") : QStringLiteral("N/A"));
    }
}

// A process logger's alarm levels in the e-mail read as Logger Information shows them, in both
// views: in the electrical view converted by the logger's scaling and written with three decimals
// and the electrical unit, in the engineering view the level's shortest text and its unit. A
// 4-20 mA logger for 0-100 bar with its alarm at 50 bar reads "12.000 mA" (never a bare "50").
TEST(EmailBody, ProcessLevelsReadAsLoggerInformationShowsThem)
{
    test::TempDataRoot root;
    const App_Config saved = appConfig();
    // The electrical figure is (level - zero) / span: (50 + 25) / 6.25 = 12.000 and (0 + 25) /
    // 6.25 = 4.000. Halves go to the even digit, so 2.3445 gives 2.344 and 0.0005 gives 0.000. In
    // the engineering view 4040566.25 reads "4040566.2", because singles of that size are 0.25
    // apart and one decimal already identifies the value.
    const struct {
        int type;
        bool electrical;
        float high, low, zero, span;
        const char *highShown, *lowShown;   // with a decimal point
    } cases[] = {
        {9, true, 50.0f, 0.0f, -25.0f, 6.25f, "12.000 mA", "4.000 mA"},
        {9, false, 50.0f, 0.0f, -25.0f, 6.25f, "50 bar", "0 bar"},
        {10, true, 26.45f, -3.3f, 0.0f, 1.0f, "26.450 mA", "-3.300 mA"},
        {10, false, 26.45f, -3.3f, 0.0f, 1.0f, "26.45 bar", "-3.3 bar"},
        {14, true, 2.3445f, 0.0005f, 0.0f, 1.0f, "2.344 V", "0.000 V"},
        {15, false, 1234.5677f, -0.0004f, 0.0f, 1.0f, "1234.5677 bar", "-0.0004 bar"},
        {16, true, 33.333f, 0.0f, -25.0f, 6.25f, "9.333 V", "4.000 V"},
        {17, false, 4040566.25f, 0.0f, 0.0f, 1.0f, "4040566.2 bar", "0 bar"},
    };
    for (const auto& c : cases) {
        for (const char decimal : {'.', ','}) {
            SCOPED_TRACE(std::to_string(c.type) + (c.electrical ? " electrical " : " engineering ") + decimal);
            appConfig().Temperature_Readings = false;
            appConfig().Electrical_Units_Shown = c.electrical;
            appConfig().Decimal_Char = decimal;
            TagSetup t;
            t.logger_type = c.type;
            // The blanks around the stored unit must go, leaving one blank between figure and
            // unit: "50 bar".
            t.Eng_Units = QStringLiteral(" bar ");
            t.Eng_Zero = c.zero;
            t.Eng_Span = c.span;
            // Both times are above zero, otherwise the block would read "Not Set" instead of a
            // level.
            t.Alarm_Max_Time = 1;
            t.Alarm_Max_Temperature = c.high;
            t.Alarm_Min_Time = 2;
            t.Alarm_Min_Temperature = c.low;
            const QStringList lines = composeSerialLoggerBody(t).split(QStringLiteral("\r\n"));
            const qsizetype high = lines.indexOf(QStringLiteral("High Alarm Information"));
            const qsizetype low = lines.indexOf(QStringLiteral("Low Alarm Information"));
            ASSERT_GE(high, 0);
            ASSERT_GE(low, 0);

            serial::TagInfoInputs info;
            info.setup = t;
            info.temperatureReadings = false;
            info.electricalUnitsView = c.electrical;
            const serial::TagInfoTexts shown = serial::tagInfoTexts(info);
            // Compared first with the other window and then with the written-out text. The first
            // check catches the two drifting apart, the second catches both changing together.
            EXPECT_EQ(lines[high + 1], shown.highSetpoint);
            EXPECT_EQ(lines[low + 1], shown.lowSetpoint);
            const auto inLanguage = [decimal](const char* text) {
                return QString::fromLatin1(text).replace(u'.', QChar::fromLatin1(decimal));
            };
            EXPECT_EQ(lines[high + 1], inLanguage(c.highShown));
            EXPECT_EQ(lines[low + 1], inLanguage(c.lowShown));
        }
    }
    appConfig() = saved;
}

// The checks look only for blank fields, the address first: "a" passes as an address, since its
// form is not examined.
TEST(EmailSend, ChecksAndMessage)
{
    EXPECT_EQ(checkEmailFields(QStringLiteral("  "), QStringLiteral("S")), EmailCheck::NoAddress);
    EXPECT_EQ(checkEmailFields(QStringLiteral("a"), QStringLiteral(" ")), EmailCheck::NoSubject);
    EXPECT_EQ(checkEmailFields(QStringLiteral("a"), QStringLiteral("S")), EmailCheck::Ok);

    // One blank and 70 letters, 71 characters in all, of which 63 letters remain. That is a cut to
    // 64 characters with the blank counted, then the trim; trimming before such a cut would leave
    // 64 letters.
    const QString longSubject = QStringLiteral(" ") + QString(70, QLatin1Char('x'));
    mail::MailMessage m = emailMessage(QStringLiteral(" ann@x.org "), longSubject, QStringLiteral("T"), false,
                                       QStringLiteral("/r/Res"));
    EXPECT_EQ(m.recipients, QStringList{QStringLiteral("ann@x.org")});
    EXPECT_EQ(m.subject, QString(63, QLatin1Char('x')));
    EXPECT_EQ(m.attachments, QStringList{QStringLiteral("/r/Res/email.bmp")});
    m = emailMessage(QStringLiteral("a"), QStringLiteral("S"), QString(), true, QStringLiteral("/r/Res"));
    // The bitmap goes with both messages, and the flag adds the CSV after it. The parentheses
    // around the list are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(m.attachments, (QStringList{QStringLiteral("/r/Res/email.bmp"), QStringLiteral("/r/Res/Email.CSV")}));
}

// Records what the window hands over.
class RecordingBackend : public mail::MailBackend {
public:
    // The list belongs to the test, since the backend itself is given away to setMailBackend and
    // cannot be asked afterwards. It must outlive the backend's use. Without an outcome given,
    // every hand-over succeeds.
    explicit RecordingBackend(bool available, QList<mail::MailMessage>* sent, mail::MailOutcome outcome = {true, {}})
        : m_available(available), m_sent(sent), m_outcome(std::move(outcome))
    {
    }
    bool available() const override { return m_available; }
    mail::MailOutcome send(const mail::MailMessage& message) override
    {
        // Recorded before the outcome is returned, so a message that is then reported as failed is
        // in the list too.
        m_sent->append(message);
        return m_outcome;
    }

private:
    bool m_available;
    QList<mail::MailMessage>* m_sent;
    mail::MailOutcome m_outcome;
};

// The subject the window proposes, the words after the hand-over and the refusal without a mail
// program, in the interface language.
TEST(EmailWindowTest, TheWindowsOwnWordsSpeakTheInterfaceLanguage)
{
    test::TempDataRoot root;
    QDir().mkpath(paths::programDir());
    // The translated words come from these files, so without them the Dutch and German cases would
    // have nothing to show.
    ASSERT_GT(Install_Language_Files(), 0);
    test::ScriptedPrompts prompts;
    const struct {
        int language;
        const char *subject, *handedOver, *noClient;
    } cases[] = {
        {kLanguageEnglish, "Kalvix Graph", "Message handed to the mail client", "Unable to locate email client"},
        {kLanguageDutch, "Kalvix-grafiek", "Bericht doorgegeven aan het e-mailprogramma", "Kan geen e-mailprogramma vinden"},
        {kLanguageGerman, "Kalvix-Diagramm", "Nachricht an das E-Mail-Programm übergeben", "E-Mail-Programm nicht gefunden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before the window is made, so that its own words and the subject it proposes are in
        // the language of the case.
        setCurrentLanguageOffset(c.language);
        QList<mail::MailMessage> sent;
        mail::setMailBackend(std::make_unique<RecordingBackend>(true, &sent));
        TAG_SETUP = {};
        TAG_SETUP.logger_type = 3;
        EmailWindow w;
        w.signOn();
        EXPECT_EQ(w.subjectBox()->text(), QString::fromUtf8(c.subject));
        w.addressBox()->setText(QStringLiteral("ann@example.org"));
        // Answers are used in the order queued: Ok for the notice of the hand-over, then No to the
        // question whether to close the window.
        prompts.answer(PromptResult::Ok);
        prompts.answer(PromptResult::No);
        w.send();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].subject, QString::fromUtf8(c.subject));
        EXPECT_TRUE(prompts.messageTexts().contains(QString::fromUtf8(c.handedOver))) << prompts.messageTexts().join('|').toStdString();

        mail::setMailBackend(std::make_unique<RecordingBackend>(false, &sent));
        EmailWindow without;
        without.signOn();
        // The prompts keep the messages of all the cases so far, so only the last one belongs to
        // this window.
        EXPECT_EQ(prompts.messageTexts().last(), QString::fromUtf8(c.noClient));
    }
    // The language and the mail backend are shared by the whole program and are put back for the
    // tests that follow. The backend also holds a pointer to a list that is gone by now.
    setCurrentLanguageOffset(kLanguageEnglish);
    mail::setMailBackend(nullptr);
}

TEST(EmailWindowTest, SignsOnFillsTheFieldsChecksAndHandsTheMessageOver)
{
    test::TempDataRoot root;
    QDir().mkpath(paths::programDir());
    test::ScriptedPrompts prompts;
    QList<mail::MailMessage> sent;
    mail::setMailBackend(std::make_unique<RecordingBackend>(true, &sent));
    TAG_SETUP = {};
    TAG_SETUP.logger_type = 3;
    TAG_SETUP.Manufacturer_Serial_No = QStringLiteral("777");

    EmailWindow w;
    // Close is disabled until signOn has found a mail client.
    EXPECT_FALSE(w.closeButton()->isEnabled());
    w.signOn();
    EXPECT_TRUE(w.closeButton()->isEnabled());
    EXPECT_EQ(w.subjectBox()->text(), QStringLiteral("Kalvix Graph"));
    EXPECT_TRUE(w.textBox()->toPlainText().contains(QStringLiteral("Serial Number: 777")));

    // The address is still empty, so the send stops at the check: one message, nothing handed
    // over, and Send enabled for another try. The answers for the next send are queued only after
    // this, so this message cannot use them up.
    w.send();
    EXPECT_EQ(prompts.messageTexts(), QStringList{QStringLiteral("You must enter an email address.")});
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(w.sendButton()->isEnabled());

    w.addressBox()->setText(QStringLiteral("ann@example.org"));
    w.attachCsvBox()->setChecked(true);
    prompts.answer(PromptResult::Ok);
    prompts.answer(PromptResult::No);
    w.send();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].recipients, QStringList{QStringLiteral("ann@example.org")});
    EXPECT_EQ(sent[0].subject, QStringLiteral("Kalvix Graph"));
    EXPECT_EQ(sent[0].body, w.textBox()->toPlainText());
    const QString res = QDir(paths::programDir()).filePath(QStringLiteral("Res"));
    EXPECT_EQ(sent[0].attachments, (QStringList{res + QStringLiteral("/email.bmp"), res + QStringLiteral("/Email.CSV")}));
    // The first message is the refusal of the empty address, checked above; the two after it come
    // from the successful send.
    EXPECT_EQ(prompts.messageTexts().mid(1),
              (QStringList{QStringLiteral("Message handed to the mail client"), QStringLiteral("Close email window?")}));
    mail::setMailBackend(nullptr);
}

// A desktop without a mail program: one message naming the files to attach by hand, no chain of
// boxes, and the window stays usable.
TEST(EmailWindowTest, NoMailProgramGivesOneMessageWithTheAttachments)
{
    test::TempDataRoot root;
    QDir().mkpath(paths::programDir());
    test::ScriptedPrompts prompts;
    QList<mail::MailMessage> sent;
    mail::MailOutcome none;
    none.error = QStringLiteral("xdg-email ended with code 3");
    none.noMailProgram = true;
    // The backend reports itself available, so signOn succeeds, and the lack of a mail program
    // comes out only at the hand-over.
    mail::setMailBackend(std::make_unique<RecordingBackend>(true, &sent, none));
    EmailWindow w;
    w.signOn();
    w.addressBox()->setText(QStringLiteral("ann@example.org"));
    w.attachCsvBox()->setChecked(true);
    w.send();
    // Exactly one: neither the notice of a hand-over nor the question about closing may follow a
    // failed send.
    ASSERT_EQ(prompts.messageTexts().size(), 1);
    const QString shown = prompts.messageTexts().first();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("No mail program is set up"))) << shown.toStdString();
    const QString res = QDir(paths::programDir()).filePath(QStringLiteral("Res"));
    // The paths are shown in the platform's own form, with backslashes on Windows, so the expected
    // text is converted the same way.
    EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(res + QStringLiteral("/email.bmp"))));
    EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(res + QStringLiteral("/Email.CSV"))));
    EXPECT_TRUE(w.sendButton()->isEnabled());
    EXPECT_TRUE(w.closeButton()->isEnabled());
    mail::setMailBackend(nullptr);
}

// Here the backend is unavailable from the start, unlike the case above where only the hand-over
// fails. signOn gives its one message and ends before enabling Close, which is what the checks can
// see of the refusal.
TEST(EmailWindowTest, NoMailClientClosesTheWindow)
{
    test::TempDataRoot root;
    test::ScriptedPrompts prompts;
    QList<mail::MailMessage> sent;
    mail::setMailBackend(std::make_unique<RecordingBackend>(false, &sent));
    EmailWindow w;
    w.signOn();
    EXPECT_EQ(prompts.messageTexts(), QStringList{QStringLiteral("Unable to locate email client")});
    EXPECT_FALSE(w.closeButton()->isEnabled());
    mail::setMailBackend(nullptr);
}

} // namespace

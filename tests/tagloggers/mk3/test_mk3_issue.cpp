/*
 * Issues a simulated MK3 tag and checks what the tag, the prompts and the pass code store hold
 * afterwards. The usual path is a Mk3Reader reading the tag, its data set and an issue form going
 * into Mk3Issuer, and the simulator's state and list of commands being compared. The read has to
 * come first, because the issuer holds the tag it finds against that data set. The pass code store
 * is shared by the whole process, so the fixture installs it before each test and clears it after.
 * The last test needs no tag: it checks how form texts become the records sent to one.
 */
#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/pass_code_store.h"
#include "support/fake_clock.h"
#include "support/mk3_sim/in_process_mk3_tag.h"
#include "support/scripted_prompts.h"
#include "tagloggers/mk3/mk3_issue.h"
#include "tagloggers/mk3/mk3_issue_dialog.h"
#include "tagloggers/mk3/mk3_read.h"
#include "tagloggers/ui/mk3/mk3_issue_window.h"
#include "shell/strings.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace kalvix::mk3 {
namespace {

using mk3tag::Command;

// A store that refuses to keep anything (a locked keyring and a read-only disk).
class RefusingStore final : public secrets::SecretStore {
public:
    // Answers NotFound rather than Failed, so the pass code counts as not known yet and the issue
    // goes on to ask for one; only the later write fails.
    secrets::SecretResult read(const QString&) override { return {secrets::SecretStatus::NotFound, {}, {}}; }
    secrets::SecretResult write(const QString&, const QString&) override
    {
        return {secrets::SecretStatus::Failed, {}, QStringLiteral("disk full")};
    }
    secrets::SecretResult remove(const QString&) override { return {secrets::SecretStatus::Ok, {}, {}}; }
};

// Puts a new store over the same files in place of the current one. Whatever the old object held
// in memory is gone and the saved entries remain, which is how a test plays a restart of the
// program.
void installFileStore()
{
    secrets::setPassCodeStore(std::make_unique<secrets::PassCodeStore>(
        nullptr, std::make_unique<secrets::FileSecretStore>(&secrets::FileSecretStore::defaultPath)));
}

// Holds the simulated tag, the form and the records of what the issuer called back. The members
// are public because the case tables below change them through a Mk3IssueTest reference, which
// protected access would not allow from a derived test.
class Mk3IssueTest : public ::testing::Test {
public:
    void SetUp() override
    {
        installFileStore();
        use(21);
    }
    void TearDown() override
    {
        // The entries are removed through the store the test left installed, and only then is a
        // file store put back, in case that was a RefusingStore. Codes left behind would answer
        // for the user in the next test.
        secrets::PassCodeStore& store = secrets::passCodeStore();
        store.remove(secrets::DeviceSecret::Mk3TagPassCode);
        for (const QString& serial : {QStringLiteral("460123"), QStringLiteral("461456")})
            store.remove(tagPassCodeKey(serial));
        installFileStore();
    }
    // Starts over with a new tag and a form that can be issued; the old tag's mission, faults and
    // list of commands go with it. Stored pass codes, prompts and counters are not touched, so a
    // test that calls it between cases has to reset those itself. The high and low delays differ
    // so that a mix-up of the two would show.
    void use(int type)
    {
        sim = std::make_unique<test::InProcessMk3Tag>(type);
        form = Mk3IssueForm{};
        form.rateSecs = 600;
        form.logSizeText = QStringLiteral("5000");
        form.tagNumberText = QStringLiteral("1234567");
        form.highAlarmText = QStringLiteral("30");
        form.lowAlarmText = QStringLiteral("10");
        form.highDelayIndex = 1;
        form.lowDelayIndex = 3;
        form.ledOption = 2;
        form.manifest0 = QStringLiteral("Batch 42");
        form.manifest1 = QStringLiteral("Cold room B");
    }
    test::Mk3TagModel& model() { return sim->model(); }
    Mk3IssueContext context()
    {
        Mk3IssueContext ctx;
        ctx.read.portName = sim->host().portName();
        ctx.reopenSerialPort = [this] { ++reopened; };
        ctx.progressLine = [this](const QString& l) { lines.append(l); };
        // Remembers how many messages had been shown when the progress window closed. One less
        // than the final count means that exactly the closing message came after it.
        ctx.closeProgress = [this] { progressClosedAfter = prompts.messages().size(); };
        return ctx;
    }
    // Reads the tag as the issue dialog's refresh does, then issues it.
    qint32 readAndIssue(QString* error = nullptr, bool* endedAtPassCode = nullptr)
    {
        Mk3Reader reader(sim->tag(), context().read);
        // Not ASSERT_TRUE, which returns without a value and so cannot stand in a function that
        // returns one.
        EXPECT_TRUE(reader.read(false));
        dataSet = reader.dataSet();
        Mk3Issuer issuer(sim->tag(), dataSet, context());
        const qint32 code = issuer.issue(form);
        if (error)
            *error = issuer.errorText();
        if (endedAtPassCode)
            *endedAtPassCode = issuer.endedAtPassCode();
        return code;
    }

    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    qsizetype progressClosedAfter = -1;   // messages shown when the progress window closed
    std::unique_ptr<test::InProcessMk3Tag> sim;
    Mk3IssueForm form;
    QM46xMk3TagClass dataSet;
    int reopened = 0;
    QStringList lines;
};

TEST_F(Mk3IssueTest, IssueOfBothTypesReadsBackAsWritten)
{
    for (int type : {20, 21}) {
        SCOPED_TRACE(type);
        use(type);
        // A new tag has no pass code set, so its first issue asks for one.
        prompts.answerInput(QStringLiteral("24680"));
        QString error;
        ASSERT_EQ(readAndIssue(&error), 0) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        const mk3tag::ConfigRecord& c = model().state().config;
        EXPECT_EQ(c.Rate_Secs, 600);
        // The form asks for 5000 samples and LED option 2. Type 21 takes both, as 5000 and a blink
        // of 100; type 20 is held to 2048 samples and gets no blink.
        EXPECT_EQ(c.Log_Size, type == 20 ? 2048 : 5000);
        EXPECT_EQ(c.Led_Blink, type == 20 ? 0 : 100);
        EXPECT_EQ(c.Tag_Number, 1234567);
        EXPECT_EQ(model().state().loggingState, 1);
        EXPECT_EQ(model().state().passCode, 24680);
        // The manifest is a padded field of fixed width, so only the typed part is compared.
        EXPECT_EQ(model().state().userManifest.left(8), QStringLiteral("Batch 42"));
        EXPECT_FALSE(sim->tag().portOpen());

        // The next read shows the mission as issued: the delay "1" is an alarm after one
        // sample, not alarms off.
        clock.advance(3600 * 1000);
        // A new reader, so that the values come from the tag and not from the data set the issue
        // worked with.
        Mk3Reader again(sim->tag(), context().read);
        ASSERT_TRUE(again.read(true));
        const Generic_TempRHClass& ch = *again.dataSet().Temp_Channel;
        EXPECT_TRUE(ch.Alarm_Enabled);
        EXPECT_EQ(ch.Alarm_Time, 1);
        EXPECT_EQ(ch.Alarm_Time2, 3);
        EXPECT_EQ(ch.Alarm_Hi, 30);
        EXPECT_EQ(ch.Alarm_Lo, 10);
        EXPECT_EQ(again.dataSet().Log_Params->Readings, 7);   // the first at the start, then one each 600 s
        EXPECT_TRUE(again.dataSet().PassCodeSet);
    }
}

TEST_F(Mk3IssueTest, FirstPassCodeIsStoredAtOnceAndServesAReissueAfterARestart)
{
    prompts.answerInput(QStringLiteral("13579"));
    ASSERT_EQ(readAndIssue(), 0);
    ASSERT_EQ(prompts.inputs().size(), 1);
    // What is typed stays hidden and the box starts empty, so no code appears on the screen.
    EXPECT_TRUE(prompts.inputs()[0].masked);
    EXPECT_FALSE(prompts.inputs()[0].prompt.contains(QStringLiteral("517293651")));
    EXPECT_TRUE(prompts.inputs()[0].defaultText.isEmpty());
    EXPECT_EQ(secrets::passCodeStore().read(tagPassCodeKey(QStringLiteral("461456"))).value, QStringLiteral("13579"));

    // A restart: nothing in memory, only the store. The logging tag is stopped and issued
    // again without asking.
    installFileStore();
    form.rateSecs = 60;
    ASSERT_EQ(readAndIssue(), 0);
    // Still the one question from the first issue: stopping the logging tag needs its code, and
    // that came from the store.
    EXPECT_EQ(prompts.inputs().size(), 1);
    EXPECT_EQ(model().state().config.Rate_Secs, 60);
    EXPECT_EQ(model().state().loggingState, 1);

    // Without the store's entry (another installation) the user is asked; a code the tag
    // refuses is asked again, each offered once, and after three refused codes nothing is written.
    secrets::passCodeStore().remove(tagPassCodeKey(QStringLiteral("461456")));
    secrets::passCodeStore().remove(secrets::DeviceSecret::Mk3TagPassCode);
    for (const char* wrong : {"11111", "22222", "33333"})
        prompts.answerInput(QString::fromLatin1(wrong));
    model().clearCommandsSeen();
    form.rateSecs = 120;
    bool endedAtPassCode = false;
    EXPECT_EQ(readAndIssue(nullptr, &endedAtPassCode), mk3tag::PasscodeIncorrect);
    EXPECT_TRUE(endedAtPassCode);
    // Each code is tried with one StopLogging, so three answers make three commands. As the stop
    // comes before the configuration, a tag that refuses keeps its mission and its rate of 60 s,
    // not the form's 120 s.
    EXPECT_EQ(model().commandsSeen().count(Command::StopLogging), 3);
    EXPECT_FALSE(model().commandsSeen().contains(Command::SetConfig));
    EXPECT_EQ(model().state().config.Rate_Secs, 60);

    // A refused code, then the right one: issued, and the right code kept for the next time.
    prompts.answerInput(QStringLiteral("11111"));
    prompts.answerInput(QStringLiteral("13579"));
    ASSERT_EQ(readAndIssue(), 0);
    EXPECT_EQ(model().state().config.Rate_Secs, 120);
    // The refused 11111 has not been kept as this tag's code; the entry is the one the tag
    // accepted.
    EXPECT_EQ(secrets::passCodeStore().read(tagPassCodeKey(QStringLiteral("461456"))).value, QStringLiteral("13579"));
}

TEST_F(Mk3IssueTest, PassCodeAnswersAreCheckedAndAnEmptyOneIssuesNothing)
{
    // A negative number, one of ten digits and a word are each asked again within the same issue;
    // 999999999 is the highest code accepted. That makes four questions for one issue.
    for (const char* a : {"-1", "1000000000", "abc", "999999999"})
        prompts.answerInput(QString::fromLatin1(a));
    ASSERT_EQ(readAndIssue(), 0);
    EXPECT_EQ(prompts.inputs().size(), 4);
    EXPECT_EQ(model().state().passCode, 999999999);

    // The first half's code is still in the store, but this new tag has none set, so the user is
    // asked all the same.
    use(21);
    prompts.answerInput(QString());
    model().clearCommandsSeen();
    QString error;
    // Giving up is not an error: the code is 0 and the error text is empty, just as after a good
    // issue. Only the message and the tag's state tell the two apart.
    EXPECT_EQ(readAndIssue(&error), 0);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(prompts.messageTexts().contains(QStringLiteral("Tag Not Issued")));
    EXPECT_FALSE(model().commandsSeen().contains(Command::SetConfig));
    EXPECT_FALSE(model().commandsSeen().contains(Command::StartLogging));
    EXPECT_EQ(model().state().loggingState, 0);
}

// The chosen code has to be stored before the tag gets it. The other way round, a failed write
// would leave a tag locked with a code that nothing has kept.
TEST_F(Mk3IssueTest, AChosenPassCodeThatCannotBeKeptLocksNothing)
{
    secrets::setPassCodeStore(std::make_unique<secrets::PassCodeStore>(nullptr, std::make_unique<RefusingStore>()));
    prompts.answerInput(QStringLiteral("4242"));
    QString error;
    // The code is 0 here too, so a caller must look at the error text as well as at the number.
    EXPECT_EQ(readAndIssue(&error), 0);
    EXPECT_TRUE(error.contains(QStringLiteral("could not be stored"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("4242")));
    EXPECT_FALSE(model().state().passCodeSet);
    EXPECT_FALSE(model().commandsSeen().contains(Command::StartLogging));
}

// Each case lets the read succeed, changes one thing and then issues. Wherever the issue ends, the
// tag's port must be closed and the serial port reopened exactly once, or the program would be
// left without its reader.
TEST_F(Mk3IssueTest, EveryWayOutClosesTheTagAndReopensTheReader)
{
    struct Case {
        const char* name;
        std::function<void(Mk3IssueTest&)> arrange;   // after the read
        // What issue() returns. 0 alone does not mean issued: a tag of another type or serial
        // number gives 0 together with an error text.
        qint32 code;
        // Empty means that the error text must be empty as well, not that it is left unchecked.
        QString errorPart;
        bool stopped;                                  // StopLogging was sent
    };
    // The stopped column shows the order of the steps. Tag, factory record, type, serial number,
    // clock and logging state are checked while the old mission still runs; configuration,
    // manifest and start come after StopLogging, so a refusal there leaves the old mission ended.
    // The clock counter's limit lies between its two cases: 299 is refused and 300 goes on.
    const Case cases[] = {
        {"no tag", [](Mk3IssueTest& t) { t.model().faults().silent = true; }, 2, "No device found", false},
        {"factory record fails",
         [](Mk3IssueTest& t) { t.model().faults().failCodes[quint8(Command::FactoryRecord)] = mk3tag::AccessDenied; },
         mk3tag::AccessDenied, "", false},
        {"another type", [](Mk3IssueTest& t) { t.dataSet.logger_type = 20; }, 0, "configuration template", false},
        {"another tag", [](Mk3IssueTest& t) { t.dataSet.Serial_No = QStringLiteral("999"); }, 0, "serial number", false},
        {"clock 299", [](Mk3IssueTest& t) { t.model().state().clockCounter = 299; }, 18, "RTC-LOW", false},
        {"clock 300", [](Mk3IssueTest& t) { t.model().state().clockCounter = 300; }, 0, "", true},
        {"state unreadable",
         [](Mk3IssueTest& t) { t.model().faults().failCodes[quint8(Command::LogStatus)] = mk3tag::SyntaxError; },
         mk3tag::SyntaxError, "Communication Error", false},
        {"disabled rate", [](Mk3IssueTest& t) { t.form.rateSecs = 0; }, 0, "", true},
        {"config refused",
         [](Mk3IssueTest& t) { t.model().faults().failCodes[quint8(Command::SetConfig)] = mk3tag::ParameterError; },
         mk3tag::ParameterError, "[set CONFIG]", true},
        {"manifest refused",
         [](Mk3IssueTest& t) { t.model().faults().failCodes[quint8(Command::SetUserManifest)] = mk3tag::AccessDenied; },
         mk3tag::AccessDenied, "[set Manifest Text]", true},
        {"start refused",
         [](Mk3IssueTest& t) { t.model().faults().failCodes[quint8(Command::StartLogging)] = mk3tag::CommandSequenceError; },
         mk3tag::CommandSequenceError, "[Start]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(21);
        // The tag logs under code 777 and the store knows that code, so the issue can stop it
        // without a prompt.
        model().preloadMission(20, 600, 777);
        secrets::passCodeStore().write(tagPassCodeKey(QStringLiteral("461456")), QStringLiteral("777"));
        Mk3Reader reader(sim->tag(), context().read);
        ASSERT_TRUE(reader.read(false));
        dataSet = reader.dataSet();
        c.arrange(*this);
        // Cleared after the read, so the list holds only the commands of the issue.
        model().clearCommandsSeen();
        reopened = 0;
        Mk3Issuer issuer(sim->tag(), dataSet, context());
        EXPECT_EQ(issuer.issue(form), c.code);
        if (c.errorPart.isEmpty()) {
            EXPECT_TRUE(issuer.errorText().isEmpty()) << issuer.errorText().toStdString();
        } else {
            EXPECT_TRUE(issuer.errorText().contains(c.errorPart)) << issuer.errorText().toStdString();
        }
        EXPECT_EQ(model().commandsSeen().contains(Command::StopLogging), c.stopped);
        EXPECT_FALSE(sim->tag().portOpen());
        EXPECT_EQ(reopened, 1);
        model().faults() = test::Mk3SimFaults{};
    }
}

// The issue ends with one message that says what became of the tag, shown once its progress
// window has gone: a "Disabled" rate leaves a logging tag stopped, and says so.
TEST_F(Mk3IssueTest, TheIssueEndsWithItsClosingMessageOnceTheProgressHasGone)
{
    struct Case {
        const char* name;
        int rateSecs;
        bool logging;   // the tag logs before the issue
        const char* stopped;   // the closing message's first line, when the tag is left stopped
    };
    const Case cases[] = {
        {"issued", 600, true, ""},
        {"disabled over a running mission", 0, true, "Current Tag log stopped.\n"},
        {"disabled on a stopped tag", 0, false, "Tag is not logging.\n"},
    };
    const QString disabled = Language_Text(QStringLiteral("READ_BUTTON"), QStringLiteral("LOGGER_DISABLE"));
    const QString issued = Language_Text(QStringLiteral("QM9000_ISSUE_FORM"), QStringLiteral("LoggerIssued"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(21);
        if (c.logging) {
            // Only a logging tag needs a stored code here, as it has to be stopped first.
            model().preloadMission(20, 600, 777);
            secrets::passCodeStore().write(tagPassCodeKey(QStringLiteral("461456")), QStringLiteral("777"));
        }
        form.rateSecs = c.rateSecs;
        progressClosedAfter = -1;
        QString error;
        ASSERT_EQ(readAndIssue(&error), 0) << error.toStdString();
        ASSERT_FALSE(prompts.messages().isEmpty());
        // A disabled rate puts what happened to the log in front of the disabled text: "Current
        // Tag log stopped." after a running mission, "Tag is not logging." otherwise.
        EXPECT_EQ(prompts.messages().last().text,
                  c.rateSecs == 0 ? QString::fromUtf8(c.stopped) + disabled : issued);
        EXPECT_EQ(progressClosedAfter, prompts.messages().size() - 1);
        // A rate of 0 must leave the tag stopped and any other rate must leave it logging.
        EXPECT_EQ(model().state().loggingState != 0, c.rateSecs != 0);
    }
}

// An issued tag's manifests as its memory holds them (erased, a NUL between words, more than
// the tag's owner manifest holds): the issue dialog shows them as every window does, and an
// issue gives the tag back what it holds of each line the user left alone, the typed text of a
// line the user changed.
TEST_F(Mk3IssueTest, TheDialogShowsTheManifestsAsEveryWindowAndTheIssueKeepsWhatTheUserLeft)
{
    const QChar nul(0);
    // An erased manifest is 0xFF in each place. Its first 64 characters serve as the owner
    // manifest, all 128 as the two user lines.
    const QString erased(128, QChar(0xFF));
    // Two lines of 64 characters, each padded by itself, so the second line starts at place 64 of
    // the whole.
    const QString withNul = (QStringLiteral("Vaccines") + nul + QStringLiteral("Shelf 4")).leftJustified(64)
                            + (QStringLiteral("Pump") + nul + nul + QStringLiteral("3")).leftJustified(64);
    // What the box adds after the 64 characters it shows when the owner manifest is longer.
    const QString cut = QLatin1Char(' ') + textCutWord();
    struct Case {
        const char* what;
        QString firmware;
        QString owner, user;                         // what the tag holds
        QString ownerBox, box0, box1;                // what the dialog shows
        std::optional<QString> typed1;               // the second line typed over
        QString userAfter;                           // what the tag holds after the issue
    };
    // The box texts are for the eye: erased lines show as empty and a NUL as a blank. A line left
    // alone must still go back as it was, 0xFF and NUL included, so its shown text cannot be what
    // is written. On the firmware with one long manifest a typed line also loses its leading
    // blank: " Cold room B" is kept as "Cold room B" and then padded to 64.
    const Case cases[] = {
        {"erased, left alone", QStringLiteral("KF-1023-03"), erased.left(64), erased, QStringLiteral("Not Set"), {}, {},
         std::nullopt, erased},
        {"erased, left alone, one long manifest", QStringLiteral("KF-1023-02"), erased.left(64), erased,
         QStringLiteral("Not Set"), {}, {}, std::nullopt, erased},
        {"erased, the second line typed", QStringLiteral("KF-1023-03"), erased.left(64), erased, QStringLiteral("Not Set"),
         {}, {}, QStringLiteral("Cold room B"), erased.left(64) + QStringLiteral("Cold room B").leftJustified(64)},
        {"erased, the second line typed, one long manifest", QStringLiteral("KF-1023-01"), erased.left(64), erased,
         QStringLiteral("Not Set"), {}, {}, QStringLiteral(" Cold room B"),
         erased.left(64) + QStringLiteral("Cold room B").leftJustified(64)},
        {"a NUL between words, left alone", QStringLiteral("KF-1023-03"),
         QStringLiteral("Kestraven") + nul + QStringLiteral("QA"), withNul, QStringLiteral("Kestraven QA"),
         QStringLiteral("Vaccines Shelf 4"), QStringLiteral("Pump  3"), std::nullopt, withNul},
        {"a NUL between words, the second line typed", QStringLiteral("KF-1023-02"), QStringLiteral("Kestraven"),
         withNul, QStringLiteral("Kestraven"), QStringLiteral("Vaccines Shelf 4"), QStringLiteral("Pump  3"),
         QStringLiteral("Pump 4"), withNul.left(64) + QStringLiteral("Pump 4").leftJustified(64)},
        {"an owner manifest longer than the tag's 64 characters", QStringLiteral("KF-1023-03"),
         QString(64, QLatin1Char('O')) + QStringLiteral("wner"), QStringLiteral("Batch 42").leftJustified(128),
         QString(64, QLatin1Char('O')) + cut, QStringLiteral("Batch 42"), {}, std::nullopt,
         QStringLiteral("Batch 42").leftJustified(128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use(21);
        model().state().firmware = c.firmware;
        model().state().ownerManifest = c.owner;
        model().state().userManifest = c.user;
        model().preloadMission(20, 600, 777);
        secrets::passCodeStore().write(tagPassCodeKey(QStringLiteral("461456")), QStringLiteral("777"));
        Mk3Reader reader(sim->tag(), context().read);
        ASSERT_TRUE(reader.read(false));
        dataSet = reader.dataSet();

        Mk3IssueWindow w;
        w.fill(dataSet, 600);
        EXPECT_EQ(w.txtOwner_Manifest->text().toStdString(), c.ownerBox.toStdString());
        EXPECT_EQ(w.txtQM461_Manifest[0]->text().toStdString(), c.box0.toStdString());
        EXPECT_EQ(w.txtQM461_Manifest[1]->text().toStdString(), c.box1.toStdString());
        if (c.typed1)
            w.txtQM461_Manifest[1]->setText(*c.typed1);

        Mk3Issuer issuer(sim->tag(), dataSet, context());
        // The form comes from the window that was filled, so the issuer works with the box texts
        // as a user would leave them, not with the fixture's own form.
        ASSERT_EQ(issuer.issue(w.form()), 0) << issuer.errorText().toStdString();
        EXPECT_EQ(model().state().userManifest.toStdString(), c.userAfter.toStdString());
        // An issue does not write the owner manifest. One that is cut in its box keeps all of its
        // 68 characters on the tag.
        EXPECT_EQ(model().state().ownerManifest, c.owner);
    }
}

TEST(Mk3IssueRecords, ConfigAndStartFromTheForm)
{
    Mk3IssueForm f;
    f.highAlarmText = QStringLiteral("not set");
    f.lowAlarmText = QStringLiteral(" Not Set ");
    f.highDelayIndex = 4;
    f.lowDelayIndex = 4;
    f.rateSecs = 20;
    f.logSizeText = QStringLiteral("50");
    // "Not set" counts in any case and with blanks around it, and becomes the end of the range, 60
    // or -30. With neither alarm set both delays are 0, although index 4 is chosen. A rate of 20 s
    // is raised to 30 and a log size of 50 to 100.
    mk3tag::ConfigRecord c = configFromForm(f, 0);
    EXPECT_EQ(c.Alarm_High, 60);
    EXPECT_EQ(c.Alarm_Low, -30);
    EXPECT_EQ(c.High_Delay, 0);
    EXPECT_EQ(c.Low_Delay, 0);
    EXPECT_EQ(c.Rate_Secs, 30);
    EXPECT_EQ(c.Log_Size, 100);

    f.highAlarmText = QStringLiteral("86");   // degrees F
    f.fahrenheit = true;
    f.highDelayIndex = 1;
    f.rateSecs = 90000;
    f.logSizeText = QStringLiteral("30000");
    // 86 °F is (86 - 32) * 5 / 9 = 30 °C; the unset low alarm stays at -30, which is already in
    // °C. Its delay of 4 now goes through because the high alarm is set. Rate and log size stop at
    // the upper limits, 86400 s and 24576.
    c = configFromForm(f, 0);
    EXPECT_EQ(c.Alarm_High, 30);
    EXPECT_EQ(c.Alarm_Low, -30);
    EXPECT_EQ(c.High_Delay, 1);
    EXPECT_EQ(c.Low_Delay, 4);
    EXPECT_EQ(c.Rate_Secs, 86400);
    EXPECT_EQ(c.Log_Size, 24576);
    // With 1 as the second argument the limits are tighter: the same form gives 15300 s and 2048
    // samples, and 30 s, allowed before, is raised to 60.
    c = configFromForm(f, 1);
    EXPECT_EQ(c.Rate_Secs, 15300);
    EXPECT_EQ(c.Log_Size, 2048);
    f.rateSecs = 30;
    EXPECT_EQ(configFromForm(f, 1).Rate_Secs, 60);

    // The start record gets its "now" as an argument, so the delay can be worked out without the
    // fake clock.
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0));
    Mk3IssueForm s;
    s.levelHighText = QStringLiteral("5");
    s.levelLowText = QStringLiteral("1");
    s.magneticStart = s.levelStart = s.delayedStart = true;
    s.delayedStartAt = now.addSecs(900);
    mk3tag::StartRecord r = startFromForm(s, now);   // immediate start: the hidden boxes count for nothing
    EXPECT_EQ(r.Level_High, 60);
    EXPECT_EQ(r.Level_Low, -30);
    EXPECT_EQ(r.Magnet_Start, 0);
    EXPECT_EQ(r.Delay_Secs, 0);
    // The same boxes count once triggerStart is set: the high level becomes 5, and the start time
    // 900 s ahead becomes a delay of 900.
    s.triggerStart = true;
    r = startFromForm(s, now);
    EXPECT_EQ(r.Level_High, 5);
    EXPECT_EQ(r.Magnet_Start, 1);
    EXPECT_EQ(r.Level_Start, 1);
    EXPECT_EQ(r.Delay_Secs, 900);
    s.delayedStartAt = now.addSecs(-5);
    // A start time already past means a start at once, not a negative delay.
    EXPECT_EQ(startFromForm(s, now).Delay_Secs, 0);

    // Set-points and start levels go to the tag rounded to one decimal, halves to even (25.25 is
    // 25.2, 0.05 is 0); in degrees F converted first. The box the user leaves shows that level in the shown scale.
    struct Level {
        const char* typed;
        bool fahrenheit;
        float stored;
        const char* box;
    };
    // Rounding happens in °C, so a box in °F can change on leaving it: 32.1 °F is 0.056 °C, is
    // stored as 0.1 and shows as 32.2. For -37.39 °F the level is -38.55 °C, a half that goes to
    // the even -38.6, shown as -37.5.
    for (const Level h : {Level{"25.25", false, 25.2f, "25.2"}, Level{"25.75", false, 25.8f, "25.8"},
                          Level{"-7.25", false, -7.2f, "-7.2"}, Level{"25.45", false, 25.4f, "25.4"},
                          Level{"2.36", false, 2.4f, "2.4"},    Level{"0.05", false, 0.0f, "0.0"},
                          Level{"-0.15", false, -0.2f, "-0.2"}, Level{"25", false, 25.0f, "25.0"},
                          Level{"77.55", true, 25.3f, "77.5"},  Level{"-40", true, -40.0f, "-40.0"},
                          Level{"32.1", true, 0.1f, "32.2"},    Level{"99.5", true, 37.5f, "99.5"},
                          // Halves rounded on the level's shortest text in degrees C, never on its
                          // binary remainder: 26.15 is 26.2, and 77.09 °F (25.05 °C) 25.0.
                          Level{"26.15", false, 26.2f, "26.2"}, Level{"-39.65", false, -39.6f, "-39.6"},
                          Level{"2.35", false, 2.4f, "2.4"},    Level{"26.45", false, 26.4f, "26.4"},
                          Level{"77.09", true, 25.0f, "77.0"},  Level{"-37.39", true, -38.6f, "-37.5"}}) {
        SCOPED_TRACE(h.typed);
        Mk3IssueForm a;
        a.fahrenheit = h.fahrenheit;
        // The same text in both boxes, so that the high and the low side are seen to round alike.
        a.highAlarmText = a.lowAlarmText = QLatin1String(h.typed);
        const mk3tag::ConfigRecord config = configFromForm(a, 0);
        EXPECT_EQ(config.Alarm_High, h.stored);
        EXPECT_EQ(config.Alarm_Low, h.stored);
        Mk3IssueForm l;
        l.fahrenheit = h.fahrenheit;
        // Without both flags the typed levels would be ignored and the ends of the range sent
        // instead.
        l.triggerStart = l.levelStart = true;
        l.levelHighText = l.levelLowText = QLatin1String(h.typed);
        const mk3tag::StartRecord start = startFromForm(l, now);
        EXPECT_EQ(start.Level_High, h.stored);
        EXPECT_EQ(start.Level_Low, h.stored);
        const QString box = leftLevelBoxText(QLatin1String(h.typed), h.fahrenheit);
        EXPECT_EQ(box, QLatin1String(h.box));
        // The box's text is the level itself: left alone, it gives the tag the same level.
        EXPECT_EQ(issuedLevel(box, h.fahrenheit), h.stored);
        EXPECT_EQ(levelBoxText(h.stored, h.fahrenheit), QLatin1String(h.box));
    }
    // Beyond the form's range as well: -99.49 °F is -73.05 °C, to the even -73.0.
    EXPECT_EQ(issuedLevel(QStringLiteral("-99.49"), true), -73.0f);
    // A text that is no number stays for the user to mend.
    EXPECT_EQ(leftLevelBoxText(QStringLiteral("2x"), false), QStringLiteral("2x"));
    EXPECT_EQ(leftLevelBoxText(QStringLiteral("Not Set"), true), QStringLiteral("Not Set"));
    // A level beyond the tag's range stays as typed, for its refusal to quote.
    EXPECT_EQ(leftLevelBoxText(QStringLiteral("100000"), false), QStringLiteral("100000"));

    Mk3IssueForm m;
    m.manifest0 = QStringLiteral("  a  ");
    m.manifest1 = QString(70, QLatin1Char('x'));
    // The 70 characters of the second line are cut to 64, so the whole stays at 2 * 64 = 128.
    EXPECT_EQ(wholeManifest(m).size(), 128);
    // For the single manifest a line is trimmed before it is padded, so "  a  " begins with "a ";
    // manifestHalf leaves the leading blanks where they are.
    EXPECT_EQ(wholeManifest(m).left(2), QStringLiteral("a "));
    EXPECT_EQ(manifestHalf(m, 0).left(5), QStringLiteral("  a  "));
    EXPECT_EQ(manifestHalf(m, 1), QString(64, QLatin1Char('x')));

    // Only the exact blink values 40, 100, 300 and 600 have an option of their own. 39 and 50 give
    // option 0, not the nearest one.
    const QList<QPair<qint32, int>> leds{{0, 0}, {39, 0}, {40, 1}, {50, 0}, {100, 2}, {300, 3}, {600, 4}};
    for (const auto& [blink, option] : leds)
        EXPECT_EQ(ledOptionOfBlink(blink), option) << blink;
}

} // namespace
} // namespace kalvix::mk3

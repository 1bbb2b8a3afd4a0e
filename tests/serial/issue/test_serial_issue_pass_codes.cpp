// The issue sequence's pass-codes: the first issue sets one, a later issue proves it before the
// logger is stopped or written, and a refused or cancelled one leaves the logger as it was.
#include "serial/issue/serial_issue_bench.h"
#include "serial/blocks/block_bytes.h"

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::serial;
using kalvix::test::IssueBench;
using kalvix::test::LoggerSimulator;
using kalvix::test::SimMission;
using kalvix::test::requestFor;

// The prompts object is scripted before issue() runs, and the order of the script has to follow
// the order in which the sequence opens its boxes. The three types cover two wordings of the box
// title and, for type 2, a sequence without an owner manifest question.
TEST(SerialIssuePassCode, FirstIssueSetsTheEnteredPassCode)
{
    struct Case { int type; const char* title; };
    for (const Case c : {Case{2, "Passcode"}, Case{4, "Tag Pass-code"}, Case{16, "Tag Pass-code"}}) {
        SCOPED_TRACE(c.type);
        IssueBench b(c.type);
        appConfig().Prompt_For_Passcode = true;
        // The stored 424242 must show up neither as default text nor inside the prompt, so a user
        // at the screen can't read the old pass-code from a first issue.
        appConfig().Pass_Code = 424242;   // stored pass-code: never offered as the box's text
        ASSERT_TRUE(b.read());
        b.prompts.answer(PromptResult::Yes);   // enter a pass-code
        // The first three entries are refused and the box comes up again each time: 12a is no
        // number, 1000000000 is one more than the 999999999 that the type 1 test accepts, and -1
        // is negative. Only 123456 is taken, which makes the four inputs counted below.
        b.prompts.answerInput(QStringLiteral("12a"));
        b.prompts.answerInput(QStringLiteral("1000000000"));
        b.prompts.answerInput(QStringLiteral("-1"));
        b.prompts.answerInput(QStringLiteral("123456"));
        // Type 2 does not ask about an owner manifest, so only types 4 and 16 get this second
        // answer.
        if (c.type != 2)
            b.prompts.answer(PromptResult::No);    // no owner manifest
        ASSERT_EQ(b.issue(requestFor(c.type)), IssueResult::Issued) << b.progress.lines.join('|').toStdString();
        EXPECT_EQ(b.prompts.unansweredCount(), 0);
        EXPECT_TRUE(b.sim().state().passCodeSet);
        EXPECT_EQ(b.sim().state().passCode, 123456);
        // The entered code has to reach both sides: the logger keeps it, and the program's setting
        // changes from 424242 to the same value, because a later issue proves itself with that
        // setting.
        EXPECT_EQ(appConfig().Pass_Code, 123456);
        ASSERT_EQ(b.prompts.inputs().size(), 4);
        for (const InputRequest& in : b.prompts.inputs()) {
            EXPECT_TRUE(in.masked);
            EXPECT_TRUE(in.defaultText.isEmpty());
            EXPECT_EQ(in.title, QString::fromLatin1(c.title));
            EXPECT_FALSE(in.prompt.contains(QStringLiteral("424242")));
        }
        // A first issue sends no stop with a pass-code, and type 4 no stop at all.
        EXPECT_EQ(b.count('['), 0);
        // Of the three types only type 2 sends the plain 'Y' stop, and it sends it once; type 16
        // sends none, like type 4.
        EXPECT_EQ(b.count('Y'), c.type == 2 ? 1 : 0);
    }
}

// With No as the answer no input box opens, and the stored 777 is not used as a substitute. Logger
// and program both end on kDefaultPassCode, so the program's setting still matches the logger at
// the next issue.
TEST(SerialIssuePassCode, DecliningThePromptUsesTheFactoryDefault)
{
    IssueBench b(3);
    appConfig().Prompt_For_Passcode = true;
    appConfig().Pass_Code = 777;
    ASSERT_TRUE(b.read());
    b.prompts.answer(PromptResult::No);   // no pass-code of my own
    b.prompts.answer(PromptResult::No);   // no owner manifest
    ASSERT_EQ(b.issue(requestFor(3)), IssueResult::Issued);
    EXPECT_EQ(b.sim().state().passCode, kDefaultPassCode);
    EXPECT_EQ(appConfig().Pass_Code, kDefaultPassCode);
    EXPECT_EQ(b.count('Y'), 1);   // type 3 stops with 'Y'
    EXPECT_EQ(b.count('['), 0);
}

// Cancelling the input box ends the whole issue as Failed. No answer for the owner manifest is
// scripted here because the sequence must not get that far.
TEST(SerialIssuePassCode, CancelledPassCodeLeavesTheLoggerAlone)
{
    IssueBench b(5);
    appConfig().Prompt_For_Passcode = true;
    ASSERT_TRUE(b.read());
    // Taken after the read and held as a value of its own, so the comparison after the failed
    // issue covers the complete settings block rather than a few fields.
    const QByteArray before = b.sim().state().config;
    b.prompts.answer(PromptResult::Yes);
    b.prompts.answerInput(std::nullopt);
    EXPECT_EQ(b.issue(requestFor(5)), IssueResult::Failed);
    EXPECT_TRUE(b.prompts.messageTexts().contains(QStringLiteral("Tag Not Issued")));
    // The general failure text has to be the last message; the reason, "Tag Not Issued", may come
    // at an earlier place.
    EXPECT_EQ(b.prompts.messageTexts().last(), QStringLiteral("Logger Issue Failed."));
    EXPECT_EQ(b.sim().state().config, before);
    EXPECT_FALSE(b.sim().state().passCodeSet);
}

// loggerCode is what the simulated logger holds and programCode what the program's settings hold;
// the two differ in the rows with a wrong pass-code. The answers go to the message boxes and the
// inputs to the pass-code box. stopsSent counts '[' packets, one for each pass-code that is tried.
struct LaterIssueCase {
    const char* name;
    qint32 loggerCode;
    qint32 programCode;
    std::vector<PromptResult> answers;
    std::vector<QString> inputs;
    bool issued;
    int stopsSent;
};

// Type 7 proves the pass-code with the stop command itself, so a refused stop leaves the logger
// running and the number of '[' packets tells how many codes were tried.
TEST(SerialIssuePassCode, LaterIssues)
{
    // Two rows traced: with 123456 on the logger and 999 in the program, the first stop is
    // refused; Yes and a typed 123456 give a second stop that is accepted, so two are sent.
    // Answering No tries the factory default instead, which this logger refuses too, and Cancel
    // then ends the issue after two stops.
    const LaterIssueCase cases[] = {
        {"right pass-code", 123456, 123456, {}, {}, true, 1},
        {"wrong pass-code, user stops", 123456, 999, {PromptResult::Cancel}, {}, false, 1},
        {"wrong pass-code, user enters the right one", 123456, 999, {PromptResult::Yes}, {QStringLiteral("123456")}, true, 2},
        {"wrong pass-code, factory default chosen and refused", 123456, 999, {PromptResult::No, PromptResult::Cancel}, {}, false, 2},
        {"logger on the factory default, user chooses it", kDefaultPassCode, 999, {PromptResult::No}, {}, true, 2},
    };
    for (const LaterIssueCase& c : cases) {
        SCOPED_TRACE(c.name);
        IssueBench b(7);
        b.sim().state().passCode = c.loggerCode;
        b.sim().state().passCodeSet = true;
        b.sim().preloadMission(20, 600);
        appConfig().Pass_Code = c.programCode;
        ASSERT_TRUE(b.read());
        // Used in both directions: an issue that went through must have changed these bytes, a
        // refused one must have left them equal.
        const QByteArray before = b.sim().state().config;
        for (PromptResult a : c.answers)
            b.prompts.answer(a);
        for (const QString& in : c.inputs)
            b.prompts.answerInput(in);
        const IssueResult result = b.issue(requestFor(7));
        // Only issued or not issued is compared here; which other result a refusal returns is not
        // part of this check.
        EXPECT_EQ(result == IssueResult::Issued, c.issued) << b.progress.lines.join('|').toStdString();
        EXPECT_EQ(b.count('['), c.stopsSent);
        EXPECT_EQ(b.prompts.unansweredCount(), 0);
        if (c.issued) {
            EXPECT_NE(b.sim().state().config, before);
            // A later issue proves the pass-code but does not replace it, so the logger still
            // holds its own code and not the program's 999.
            EXPECT_EQ(b.sim().state().passCode, c.loggerCode);
        } else {
            // Refused: the logger keeps its settings and its mission, and the user is told why.
            EXPECT_EQ(b.sim().state().config, before);
            EXPECT_EQ(b.sim().missionNow(), SimMission::Logging);
            EXPECT_EQ(b.count('o'), 0);
            EXPECT_TRUE(b.progress.hasLine(QStringLiteral(" Current PASSCODE in configuration window is incorrect.")));
            EXPECT_TRUE(b.progress.hasLine(QStringLiteral("PASSCODE Incorrect")));
            EXPECT_EQ(b.panels, QStringList{QStringLiteral("PASSCODE Incorrect")});
            EXPECT_EQ(b.prompts.messageTexts().last(), QStringLiteral("Logger Issue Failed."));
        }
        for (const InputRequest& in : b.prompts.inputs()) {
            EXPECT_TRUE(in.masked);
            EXPECT_TRUE(in.defaultText.isEmpty());
        }
    }
}

// Types 2 and 3 stop without a pass-code: a later issue proves the pass-code with a start
// before the logger is stopped or written, so a refusal leaves it logging as it was.
TEST(SerialIssuePassCode, TypesThatStopWithoutPassCodeProveItFirst)
{
    // loggerLogging chooses between a running mission and a stopped one that still holds its
    // readings. startsSent counts the 'X' packets, both those that only prove a pass-code and the
    // one that belongs to the new mission.
    struct Case {
        const char* name;
        int type;
        bool loggerLogging;
        qint32 loggerCode;
        qint32 programCode;
        std::vector<PromptResult> answers;
        std::vector<QString> inputs;
        bool issued;
        int startsSent;
    };
    // The start count is one for each pass-code tried, plus one more when the issue goes through.
    // The right code at once gives 1 + 1 = 2; 999 refused and then 5555 accepted gives 2 + 1 = 3;
    // a user who stops after the first refusal leaves it at 1.
    const Case cases[] = {
        {"type 2, right pass-code", 2, true, 5555, 5555, {}, {}, true, 2},
        {"type 2, wrong, user stops", 2, true, 5555, 999, {PromptResult::Cancel}, {}, false, 1},
        {"type 2, wrong, default chosen and refused", 2, true, 5555, 999, {PromptResult::No, PromptResult::Cancel}, {}, false, 2},
        {"type 2 on the default, user chooses it", 2, true, kDefaultPassCode, 999, {PromptResult::No}, {}, true, 3},
        {"type 2 stopped, right pass-code", 2, false, 5555, 5555, {}, {}, true, 2},
        {"type 3, wrong, user stops", 3, true, 5555, 999, {PromptResult::Cancel}, {}, false, 1},
        {"type 3, wrong, user enters the right one", 3, true, 5555, 999, {PromptResult::Yes}, {QStringLiteral("5555")}, true, 3},
        {"type 3 stopped, wrong, user stops", 3, false, 5555, 999, {PromptResult::Cancel}, {}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IssueBench b(c.type);
        b.sim().preloadMission(20, 600);
        b.sim().state().passCode = c.loggerCode;
        // preloadMission leaves the logger logging, so a stopped one is made by hand. The frozen
        // count repeats the 20 passed to preloadMission, which keeps the readings in line with the
        // mission.
        if (!c.loggerLogging) {
            b.sim().state().mission = SimMission::Stopped;
            b.sim().state().frozenReadings = 20;
        }
        appConfig().Pass_Code = c.programCode;
        ASSERT_TRUE(b.read());
        const QByteArray before = b.sim().state().config;
        // The simulator keeps the tag number and the issue time apart from config, so comparing
        // config alone would miss a change to either.
        const qint32 tagBefore = b.sim().state().customerTag;
        const quint32 issuedBefore = b.sim().state().issueTime;
        for (PromptResult a : c.answers)
            b.prompts.answer(a);
        for (const QString& in : c.inputs)
            b.prompts.answerInput(in);
        const IssueResult r = b.issue(requestFor(c.type));
        EXPECT_EQ(r == IssueResult::Issued, c.issued) << b.progress.lines.join('|').toStdString();
        EXPECT_EQ(b.prompts.unansweredCount(), 0);
        EXPECT_EQ(b.count('X'), c.startsSent);
        if (c.issued) {
            // Type 3 ends waiting for a delayed start while type 2 logs at once, so the expected
            // mission depends on the type.
            EXPECT_EQ(b.sim().missionNow(), c.type == 3 ? SimMission::Delayed : SimMission::Logging);
            EXPECT_NE(b.sim().state().config, before);
            EXPECT_EQ(b.sim().state().passCode, c.loggerCode);
            EXPECT_EQ(b.sim().state().customerTag, requestFor(c.type).customerTagNumber);
            continue;
        }
        // Refused: nothing on the logger changed and the user was told why.
        EXPECT_EQ(b.sim().state().config, before);
        EXPECT_EQ(b.sim().state().customerTag, tagBefore);
        EXPECT_EQ(b.sim().state().issueTime, issuedBefore);
        // The proof is itself a start command, so this also checks that a refused start does not
        // set a stopped logger going.
        EXPECT_EQ(b.sim().missionNow(), c.loggerLogging ? SimMission::Logging : SimMission::Stopped);
        EXPECT_EQ(b.count('Y'), 0);
        EXPECT_EQ(b.count('d') + b.count('o') + b.count('b'), 0);
        EXPECT_TRUE(b.progress.hasLine(QStringLiteral(" Current PASSCODE in configuration window is incorrect.")));
        EXPECT_EQ(b.panels, QStringList{QStringLiteral("PASSCODE Incorrect")});
        EXPECT_EQ(b.prompts.messageTexts().last(), QStringLiteral("Logger Issue Failed."));
    }
}

// A later issue with a pass-code the logger refuses, on every type: after the user stops, the
// logger still logs its old mission with its old settings.
TEST(SerialIssuePassCode, WrongPassCodeChangesNothingOnAnyType)
{
    // Type 1 runs through a sequence of its own: it fails without asking how to go on and shows a
    // different panel, hence the two exceptions for it below.
    for (int t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17}) {
        SCOPED_TRACE(t);
        IssueBench b(t);
        b.sim().preloadMission(40, 900);
        b.sim().state().passCode = 5555;
        appConfig().Pass_Code = 999;
        ASSERT_TRUE(b.read());
        // This has to be a copy. The simulator's state is live and after refers to it directly, so
        // a reference here would compare the state with itself and always pass.
        const test::SimLoggerState before = b.sim().state();
        const int readingsBefore = b.sim().readingCount();
        if (t != 1)
            b.prompts.answer(PromptResult::Cancel);   // how to go on after the refusal
        EXPECT_EQ(b.issue(requestFor(t)), IssueResult::Failed);
        EXPECT_EQ(b.prompts.unansweredCount(), 0);
        const test::SimLoggerState& after = b.sim().state();
        EXPECT_EQ(after.config, before.config);
        EXPECT_EQ(after.customerTag, before.customerTag);
        EXPECT_EQ(after.ownerManifest, before.ownerManifest);
        EXPECT_EQ(after.thermistorBlock, before.thermistorBlock);
        EXPECT_EQ(after.engineeringBlock, before.engineeringBlock);
        EXPECT_EQ(after.passCode, 5555);
        EXPECT_EQ(b.sim().missionNow(), SimMission::Logging);
        EXPECT_EQ(b.sim().readingCount(), readingsBefore);
        EXPECT_EQ(b.panels, QStringList{t == 1 ? QStringLiteral("Incorrect Pass-Code") : QStringLiteral("PASSCODE Incorrect")});
        // Never retried with the factory default behind the user's back.
        for (const LoggerSimulator::HostPacket& p : b.sim().packets()) {
            // These codes also travel without a pass-code, so only packets with exactly four data
            // bytes are decoded; the size test also keeps u32 inside the data.
            if (p.data.size() == 4 && (p.code == 'X' || p.code == '[' || p.code == '2')) {
                EXPECT_NE(blockbytes::u32(p.data, 0, false), quint32(kDefaultPassCode)) << char(p.code);
            }
        }
    }
}

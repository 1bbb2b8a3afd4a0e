/*
 * Drives a TagLink against a simulated logger and checks the bytes that cross the line, the data
 * left in the link's buffer and the error text each command ends with. A test builds a LinkFixture
 * for one logger type and, in nearly all cases, identifies the logger first, because framing,
 * accepted commands and time-outs depend on the type. It then sets the link's payload or arms a
 * fault in the simulator, sends a command, and compares the link's result with the simulator's own
 * state and packet record. Time comes from a fake clock, so time-outs and limits can be checked in
 * milliseconds without waiting. The interface language is shared by the whole process, so the test
 * that changes it must set it back to English.
 */
#include "serial/command_table.h"
#include "serial/serial_texts.h"
#include "serial/tag_link.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/serial_sim/in_process_logger.h"

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::serial;
using kalvix::test::InProcessLogger;

namespace {

// A link to a simulated logger over an in-process pipe, in virtual time.
class LinkFixture {
public:
    // The link is given the logger's host and loop and the addresses of record and config, so the
    // identity command can write its findings straight into the fixture, where the tests read
    // them. The type set here holds until identify() replaces it with 2; a test that sends command
    // 5 without identify() relies on it.
    explicit LinkFixture(int type) : logger(type), link(&logger.host(), logger.loop())
    {
        logger.host().open();
        link.setRecord(&record);
        link.setConfig(&config);
        link.setLogSink([this](const QString& s) { logLines.append(s); });
        link.setRecordPackets(true);
        record.logger_type = type;
    }

    // Identifies the logger as the read does: the type is 2 before the identity command.
    bool identify()
    {
        // Type 2 is only a starting value: a successful command 5 puts the real type in its place,
        // and an unknown identity leaves 0. The payload is cleared so that bytes set for an
        // earlier command are not still in the link when the identity is asked for.
        record.logger_type = 2;
        link.payload().Payload.clear();
        return link.Send_Tag_Command(5);
    }

    // Members are built in the order declared here, whatever the initializer list says. The logger
    // must come before the link, which is constructed from the logger's host and loop, and the
    // record and config before it too, so that they outlive the link that holds their addresses.
    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    InProcessLogger logger;
    TagSetup record;
    App_Config config;
    TagLink link;
    QStringList logLines;
};

QByteArray dataOf(LinkFixture& f) { return f.link.tagDataBuffer(); }

TEST(TagLinkIdentity, EveryLoggerTypeIsIdentified)
{
    // A fresh fixture for each type keeps the record and config of one identity from showing
    // through in the next. ASSERT_TRUE ends the test at the first type that fails, since the
    // checks after it would only read values that were not filled in.
    for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17}) {
        LinkFixture f(type);
        ASSERT_TRUE(f.identify()) << type << " " << f.link.transaction().Error_Text.toStdString();
        EXPECT_EQ(f.record.logger_type, type);
        EXPECT_EQ(f.record.Input_Channels, 1);
        // The reply length differs by type: 25 bytes for type 1 and 20 for the others. The
        // readings flag and unit follow the type as well: type 8 gives temperature readings and an
        // empty unit, type 9 no temperature readings and "mA", type 14 neither.
        EXPECT_EQ(f.link.Tag_Data_Count(), type == 1 ? 25 : 20);
        EXPECT_EQ(f.config.Temperature_Readings, type <= 8) << type;
        EXPECT_EQ(f.config.Electrical_Unit, QString((type == 9 || type == 10) ? "mA" : "")) << type;
        // The identity goes without preamble.
        ASSERT_FALSE(f.logger.sim().packets().isEmpty());
        EXPECT_FALSE(f.logger.sim().packets().first().preamble) << type;
        if (type == 1) {
            EXPECT_EQ(f.record.Hardware_Version, QStringLiteral("3"));
            EXPECT_EQ(f.record.Software_Version, QStringLiteral("12"));
        }
    }
}

TEST(TagLinkIdentity, UnknownIdentityFailsAndEmptiesTheBuffer)
{
    LinkFixture f(4);
    // This text is 20 characters long, the same length as a valid identity of type 4, so it is the
    // content that is refused and not the length.
    f.logger.sim().state().identity = QStringLiteral("Kestraven-QM999-v9--");
    EXPECT_FALSE(f.identify());
    EXPECT_EQ(f.link.transaction().Error_Text, QStringLiteral("Error reading Tag ID."));
    // identify() had set the type to 2; the failure must not leave that behind, or the record
    // would pass for a type 2 logger.
    EXPECT_EQ(f.record.logger_type, 0);
    EXPECT_EQ(f.link.Tag_Data_Count(), 0);
    EXPECT_EQ(f.prompts.messageTexts(), QStringList{QStringLiteral("Unknown Logger Type Found")});
    EXPECT_TRUE(f.config.Temperature_Readings);
    // No retry: the answer was clear.
    EXPECT_EQ(f.logger.sim().commands().size(), 1);
}

// The words a serial transaction ends with when it stops, in the interface language: the box
// of an identity that names no logger, shown through the identification itself, and the error
// texts the read and the issue leave for the status bar.
TEST(TagLinkIdentity, TheErrorTextsSpeakTheInterfaceLanguage)
{
    // The translated texts have to be installed before the loop switches languages, so a failure
    // here ends the test at once.
    ASSERT_GE(Install_Language_Files(), 0);
    const struct {
        int language;
        const char *found, *unknown, *mk3Unknown, *password, *flag, *calibration, *checksum;
    } cases[] = {
        {kLanguageEnglish, "Unknown Logger Type Found", "Unknown Logger", "Unknown Logger type", "Password Check",
         "Tag Error Flag", "Bad Calibration", "Temperature Log Checksum Fail"},
        {kLanguageGerman, "Unbekannter Loggertyp gefunden", "Unbekannter Logger", "Unbekannter Loggertyp",
         "Passwortprüfung", "Fehlerkennzeichen des Loggers", "Ungültige Kalibrierung",
         "Prüfsumme der Temperaturaufzeichnung falsch"},
        {kLanguageDutch, "Onbekend loggertype gevonden", "Onbekende logger", "Onbekend loggertype", "Wachtwoordcontrole",
         "Foutvlag van de logger", "Ongeldige kalibratie", "Controlesom temperatuurlog onjuist"},
        {kLanguageFrench, "Type d'enregistreur inconnu détecté", "Enregistreur inconnu", "Type d'enregistreur inconnu",
         "Vérification du mot de passe", "Indicateur d'erreur de l'enregistreur", "Étalonnage invalide",
         "Somme de contrôle des températures erronée"},
        {kLanguagePortuguese, "Encontrado um tipo de registador desconhecido", "Registador desconhecido",
         "Tipo de registador desconhecido", "Verificação da palavra-passe", "Indicador de erro do registador",
         "Calibração inválida", "Soma de verificação das temperaturas errada"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The language is set before the identity is asked for, because the message box text is
        // produced while the command runs.
        setCurrentLanguageOffset(c.language);
        LinkFixture f(4);
        f.logger.sim().state().identity = QStringLiteral("Kestraven-QM999-v9--");
        EXPECT_FALSE(f.identify());
        // The expected texts hold accented letters in UTF-8, hence fromUtf8; reading them as
        // Latin-1 would break the comparison for "Prüfsumme" or "détecté".
        EXPECT_EQ(f.prompts.messageTexts(), QStringList{QString::fromUtf8(c.found)});
        EXPECT_EQ(unknownLoggerText(), QString::fromUtf8(c.unknown));
        EXPECT_EQ(unknownLoggerTypeText(), QString::fromUtf8(c.mk3Unknown));
        EXPECT_EQ(passwordCheckText(), QString::fromUtf8(c.password));
        EXPECT_EQ(tagErrorFlagText(), QString::fromUtf8(c.flag));
        EXPECT_EQ(badCalibrationText(), QString::fromUtf8(c.calibration));
        EXPECT_EQ(logChecksumFailText(), QString::fromUtf8(c.checksum));
        // Two line feeds mean one blank line between the statement and the question, which each
        // translation has to keep.
        EXPECT_EQ(logChecksumQuestion().count(QLatin1Char('\n')), 2);
    }
    // The loop uses EXPECT checks only, so this reset is reached even when a language fails.
    // Without it, later tests in the same process would compare English texts with Portuguese
    // ones.
    setCurrentLanguageOffset(kLanguageEnglish);
    EXPECT_EQ(logChecksumQuestion(),
              QStringLiteral("Temperature Log checksum has fail, this data may contain errors.\n\nContinue anyway?"));
}

TEST(TagLinkFraming, PreambleFollowsTheLoggerType)
{
    // Type 1 gets no preamble even on commands after the identity, while type 3 gets one as soon
    // as its type is known. The last packet is looked at because the first belongs to the
    // identity, which has no preamble for either type.
    LinkFixture first(1);
    ASSERT_TRUE(first.identify());
    ASSERT_TRUE(first.link.Send_Tag_Command('7'));
    EXPECT_FALSE(first.logger.sim().packets().last().preamble);

    LinkFixture second(3);
    ASSERT_TRUE(second.identify());
    ASSERT_TRUE(second.link.Send_Tag_Command('V'));
    EXPECT_TRUE(second.logger.sim().packets().last().preamble);
    EXPECT_EQ(second.link.tagDataBuffer(), second.logger.sim().calibrationBlock());
}

TEST(TagLinkReads, LongReadsAreAcknowledgedPacketByPacket)
{
    struct Case {
        int type;
        char code;
        int length;
    } cases[] = {{1, ':', 81}, {2, 'c', 81}, {3, 'm', 480}, {9, 'm', 480}, {5, 't', 64}, {4, 'l', 64}};
    for (const Case& c : cases) {
        LinkFixture f(c.type);
        ASSERT_TRUE(f.identify());
        // Drops the packets of the identity exchange, so that the ACK count below covers this read
        // alone.
        f.logger.sim().clearRecord();
        ASSERT_TRUE(f.link.Send_Tag_Command(quint8(c.code))) << c.code;
        EXPECT_EQ(f.link.Tag_Data_Count(), c.length) << c.code;
        // The code decides which block of the simulator is the reference: 't' the thermistor
        // block, 'l' the owner manifest, and the other codes the configuration.
        const QByteArray expected = c.code == 't' ? f.logger.sim().state().thermistorBlock
                                    : c.code == 'l' ? f.logger.sim().state().ownerManifest
                                                    : f.logger.sim().state().config;
        EXPECT_EQ(dataOf(f), expected) << c.code;
        // One ACK per DATA packet; the logger ends with DONE.
        const int packets = (c.length + 31) / 32;
        // The division rounds up to whole 32-byte packets: 81 bytes give (81 + 31) / 32 = 3, 64
        // give 2 and 480 give 15. An extra ACK would count as an error just like a missing one.
        int acks = 0;
        for (const auto& p : f.logger.sim().packets())
            acks += p.code == HostAck ? 1 : 0;
        EXPECT_EQ(acks, packets) << c.code;
    }
}

TEST(TagLinkWrites, PayloadsGoOutInChunksAfterEachAck)
{
    // The chunks of each case add up to its length. Type 2 sends a single byte with the command
    // 'd' and the rest in the following chunks, 1 + 32 + 32 + 16 = 81; the other cases fill the
    // command packet with 32 bytes from the start.
    struct Case {
        int type;
        char code;
        int length;
        QList<int> chunks;
    } cases[] = {
        {2, 'd', 81, {1, 32, 32, 16}},
        {3, 'o', 480, {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32}},
        {5, 's', 64, {32, 32}},
        {4, 'n', 64, {32, 32}},
    };
    for (const Case& c : cases) {
        LinkFixture f(c.type);
        ASSERT_TRUE(f.identify());
        f.logger.sim().clearRecord();
        QByteArray payload;
        // Steps of 7 wrap at 256 and repeat only after 256 bytes, so neighbouring 32-byte chunks
        // differ and a swapped or doubled one shows in the comparison.
        for (int i = 0; i < c.length; ++i)
            payload.append(char(i * 7));
        f.link.payload().Payload = payload;
        ASSERT_TRUE(f.link.Send_Tag_Command(quint8(c.code))) << c.code << f.link.transaction().Error_Text.toStdString();
        const auto& packets = f.logger.sim().packets();
        // One packet for each chunk plus the closing DONE. This is an ASSERT because the loop
        // below indexes the packets by chunk number.
        ASSERT_EQ(packets.size(), c.chunks.size() + 1) << c.code;
        QByteArray received;
        for (int i = 0; i < c.chunks.size(); ++i) {
            // Only the first packet carries the command code; the later ones carry HostNextChunk.
            // The counter runs from 0 over both kinds, and the closing DONE has counter 0 again.
            EXPECT_EQ(packets[i].code, i == 0 ? quint8(c.code) : quint8(HostNextChunk)) << c.code << i;
            EXPECT_EQ(packets[i].counter, i) << c.code << i;
            EXPECT_EQ(packets[i].data.size(), c.chunks[i]) << c.code << i;
            EXPECT_TRUE(packets[i].preamble);
            received.append(packets[i].data);
        }
        EXPECT_EQ(packets.last().code, HostDone);
        EXPECT_EQ(packets.last().counter, 0);
        EXPECT_EQ(received, payload);
    }
}

TEST(TagLinkWrites, TypeOneConfigurationWriteCarriesNoPreamble)
{
    LinkFixture f(1);
    ASSERT_TRUE(f.identify());
    // The buffer gets its four bytes first because the loop assigns by index. The number goes in
    // low byte first: k = 0 takes bits 0 to 7, k = 3 takes bits 24 to 31.
    f.link.payload().Payload = QByteArray(4, '\0');
    quint32 code = 517293651;
    for (int k = 0; k < 4; ++k)
        f.link.payload().Payload[k] = char(code >> (8 * k));
    ASSERT_TRUE(f.link.Send_Tag_Command('2'));
    // Leaves only the packets of the '?' command for the preamble check; the identity and the '2'
    // command before it are dropped.
    f.logger.sim().clearRecord();
    f.link.payload().Payload = QByteArray(81, 'c');
    ASSERT_TRUE(f.link.Send_Tag_Command('?')) << f.link.transaction().Error_Text.toStdString();
    for (const auto& p : f.logger.sim().packets())
        EXPECT_FALSE(p.preamble);
    // Shows that all 81 bytes arrived, so the preamble loop above did not pass merely because the
    // record was empty.
    EXPECT_EQ(f.logger.sim().state().config, QByteArray(81, 'c'));
}

TEST(TagLinkErrors, ErrorRepliesGiveTheirTexts)
{
    // The first data byte of an ERROR reply selects the text. For a code without its own text the
    // number in brackets comes from byte 4 when the reply reaches that far: 09 00 00 00 21 gives
    // 33 (0x21). A one-byte reply gives that byte, 9, and an empty one gives 0. Code 4 in answer
    // to the stop command 'Y' counts as success, with no text.
    struct Case {
        const char* name;
        QByteArray data;
        char command;
        const char* text;
        bool ok;
    } cases[] = {
        {"syntax", QByteArray(1, 1), 'V', "Logger Command Syntax Error", false},
        {"pass-code", QByteArray(1, 2), 'V', "PASSCODE Incorrect", false},
        {"access", QByteArray(1, 3), 'V', "Access Denied  (Required Password not Validated)", false},
        {"sequence", QByteArray(1, 4), 'V', "Logger Command Sequence Error", false},
        {"sequence on stop", QByteArray(1, 4), 'Y', "", true},
        {"parameter", QByteArray(1, 5), 'V', "Parameter Error", false},
        {"calibration", QByteArray(1, 6), 'V', "Bad Calibration Checksum", false},
        {"type", QByteArray(1, 7), 'V', "Incorrect Logger Type", false},
        {"detail in byte 4", QByteArray("\x09\x00\x00\x00\x21", 5), 'V', "Unspecified Command Error (33).", false},
        {"short error reply", QByteArray(1, 9), 'V', "Unspecified Command Error (9).", false},
        {"empty error reply", QByteArray(), 'V', "Unspecified Command Error (0).", false},
    };
    for (const Case& c : cases) {
        LinkFixture f(3);
        ASSERT_TRUE(f.identify());
        // Armed after the identity, so that the ERROR answers the command under test and not
        // command 5.
        f.logger.sim().faults().errorData = c.data;
        EXPECT_EQ(f.link.Send_Tag_Command(quint8(c.command)), c.ok) << c.name;
        EXPECT_EQ(f.link.transaction().Error_Text, QString::fromLatin1(c.text)) << c.name;
        // The count includes the identity, so 2 means that the command itself went out once.
        EXPECT_EQ(f.logger.sim().commands().size(), 2) << c.name;   // no retry after an ERROR
    }
}

TEST(TagLinkErrors, UnknownReplyCodeIsIllegal)
{
    LinkFixture f(4);
    ASSERT_TRUE(f.identify());
    f.logger.sim().faults().unknownCode = 1;
    EXPECT_FALSE(f.link.Send_Tag_Command('f'));
    EXPECT_EQ(f.link.transaction().Error_Text, QStringLiteral("Illegal Tag Command."));
}

TEST(TagLinkErrors, RefusedCommandIsNeverSent)
{
    LinkFixture f(3);
    ASSERT_TRUE(f.identify());
    f.logger.sim().clearRecord();
    // The refusal comes from the link itself, before anything is transmitted: the logger's record
    // stays empty, without even a first attempt.
    EXPECT_FALSE(f.link.Send_Tag_Command('W'));
    EXPECT_TRUE(f.logger.sim().packets().isEmpty());
}

TEST(TagLinkErrors, ClosedPortFailsAtOnce)
{
    LinkFixture f(3);
    // The fixture's constructor has opened the port, so it is closed here before the first
    // command. Only the presence of an error text is checked, not its wording.
    f.logger.host().close();
    EXPECT_FALSE(f.identify());
    EXPECT_FALSE(f.link.transaction().Error_Text.isEmpty());
}

// Every fault either ends with the logger's true data or with the protocol's own error
// text, never with wrong data, and never hangs (virtual time: the test would not end).
struct FaultCase {
    const char* name;
    // Sets the simulator's faults; the test calls it after the identity, so that only the command
    // under test meets them.
    std::function<void(test::SimFaults&)> arm;
    char command;                 // 'f' short read, 'm' long read
    bool succeeds;
    const char* error;            // when it fails
};

TEST(TagLinkFaults, EachFaultEndsInTrueDataOrTheErrorText)
{
    // A command is sent once and again up to four times, so four silent or NAK answers are
    // survived and the fifth ends it. Replies of the wrong length have a smaller allowance: two
    // are survived, the third fails. In the "for ever" cases 1 << 30 is simply more NAKs than the
    // time limit lets through, so time has to end them.
    const FaultCase cases[] = {
        {"silence x4", [](auto& x) { x.silence = 4; }, 'f', true, ""},
        {"silence x5", [](auto& x) { x.silence = 5; }, 'f', false, "Tag message time out."},
        {"NAK storm x4", [](auto& x) { x.nakReplies = 4; }, 'f', true, ""},
        {"NAK storm x5", [](auto& x) { x.nakReplies = 5; }, 'f', false, "Intermittant Communications."},
        {"flipped bit, short read", [](auto& x) { x.flipBit = 1; }, 'f', true, ""},
        {"flipped bits x5", [](auto& x) { x.flipBit = 5; }, 'f', false, "Tag message time out."},
        {"flipped bit, long read", [](auto& x) { x.flipBit = 1; }, 'm', true, ""},
        {"flipped bits x4, long read", [](auto& x) { x.flipBit = 4; }, 'm', true, ""},
        {"dropped byte", [](auto& x) { x.dropByte = 1; }, 'f', true, ""},
        {"dropped byte, long read", [](auto& x) { x.dropByte = 2; }, 'm', true, ""},
        {"bad end byte", [](auto& x) { x.badEndByte = 1; }, 'm', true, ""},
        {"one byte short once", [](auto& x) { x.shortReply = 1; }, 'f', true, ""},
        {"one byte long twice", [](auto& x) { x.longReply = 2; }, 'f', true, ""},
        {"wrong length three times", [](auto& x) { x.shortReply = 3; }, 'f', false, "Logger reply has the wrong length."},
        {"split in pieces of 3", [](auto& x) { x.splitEvery = 3; }, 'm', true, ""},
        {"split byte by byte", [](auto& x) { x.splitEvery = 1; }, 'f', true, ""},
        {"two frames in one read", [](auto& x) { x.availableFirst = 100; }, 'm', true, ""},
        {"preamble before replies", [](auto& x) { x.noisePrefix = QByteArray("\x55\x55"); }, 'm', true, ""},
        {"noise before replies", [](auto& x) { x.noisePrefix = QByteArray("\x13\x00\x55\xFF", 4); }, 'm', true, ""},
        {"AVAILABLE then silence", [](auto& x) { x.availableThenSilence = 1; }, 'f', false, "Tag message time out."},
        // Each AVAILABLE resets the NAK count and each resend used to restart the stall timer.
        {"AVAILABLE then NAK for ever", [](auto& x) { x.availableThenNak = 1 << 30; }, 'f', false, "Tag message time out."},
        {"AVAILABLE then NAK for ever, long read", [](auto& x) { x.availableThenNak = 1 << 30; }, 'm', false,
         "Tag message time out."},
    };
    for (const FaultCase& c : cases) {
        LinkFixture f(9);
        ASSERT_TRUE(f.identify()) << c.name;
        // Copied before the fault is armed, so the reply is compared with what the logger held
        // beforehand. For 'f' there is no such block, and only the reply's length of 4 bytes is
        // checked.
        const QByteArray truth = c.command == 'm' ? f.logger.sim().state().config : QByteArray();
        c.arm(f.logger.sim().faults());
        const qint64 before = f.clock.elapsedMs();
        const bool ok = f.link.Send_Tag_Command(quint8(c.command));
        EXPECT_EQ(ok, c.succeeds) << c.name << ": " << f.link.transaction().Error_Text.toStdString();
        if (c.succeeds) {
            if (c.command == 'm') {
                EXPECT_EQ(dataOf(f), truth) << c.name;
            } else {
                EXPECT_EQ(f.link.Tag_Data_Count(), 4) << c.name;
            }
            // A command that recovered must not keep the text of an attempt that failed on the
            // way.
            EXPECT_TRUE(f.link.transaction().Error_Text.isEmpty()) << c.name;
        } else {
            EXPECT_EQ(f.link.transaction().Error_Text, QString::fromLatin1(c.error)) << c.name;
        }
        // Bounded in (virtual) time: at most the stall limit plus the time-outs.
        EXPECT_LE(f.clock.elapsedMs() - before, TagLink::kStallLimitMs + 5000) << c.name;
    }
}

// A logger that keeps sending data makes progress with every packet, so the stall limit never
// ends it; the command's own limit does, at the line's pace (a 32-byte frame and its
// acknowledgement take about 50 ms at 9600 baud).
TEST(TagLinkFaults, ReplyThatNeverEndsStopsAtTheCommandLimit)
{
    LinkFixture f(9);
    ASSERT_TRUE(f.identify());
    f.logger.sim().faults().endlessData = true;
    // Charges the line's pace to the virtual clock for each data frame, so that an endless reply
    // moves towards the command limit.
    f.link.setDataHook([&](const ReplyFrame&) { f.clock.advance(50); });
    const qint64 before = f.clock.elapsedMs();
    EXPECT_FALSE(f.link.Send_Tag_Command('m'));
    EXPECT_EQ(f.link.transaction().Error_Text, TagLink::timeoutText());
    // For a 480-byte read this is 30000 + 17 * 750 = 42750 ms, which is about 855 frames at 50 ms
    // each. The upper bound below allows one more frame, since the clock moves in steps of 50 ms.
    const int limit = TagLink::commandLimitMs(9, 'm', 480, 0);
    // Running past the stall limit proves that the data kept the stall timer from firing and that
    // the other limit ended the command.
    EXPECT_GT(f.clock.elapsedMs() - before, TagLink::kStallLimitMs);
    EXPECT_LE(f.clock.elapsedMs() - before, limit + 50);
    EXPECT_TRUE(f.logLines.contains(QStringLiteral("Tag Comms Time out, given UP (command took too long)")));
}

TEST(TagLinkTiming, CommandLimitCoversTheLongestExchangeOfTheCommand)
{
    // Each limit is 30000 ms plus one reply time-out for every reply packet, every payload chunk
    // and two more. For 'f' that is 1 + 2 = 3 and for 'm' 15 + 2 = 17. The download has 4352 reply
    // packets (139242 / 32, rounded up), one chunk for its 32-byte payload and two more, 4355 in
    // all. 'Y' has neither data nor payload, so two time-outs of 2500 ms remain.
    struct Case {
        int type;
        quint8 code;
        qint16 expected;
        int payload;
        int limitMs;
    } cases[] = {
        {9, 'f', 4, 0, 30000 + 3 * 750},                 // command, one reply, spare
        {9, 'm', 480, 0, 30000 + 17 * 750},               // 15 reply packets
        {9, 'o', kUntilDone, 480, 30000 + 17 * 750},      // 15 chunks, command and DONE
        {9, 'Y', kUntilDone, 0, 30000 + 2 * 2500},
        // A download may bring 139242 bytes: 4352 packets.
        {9, 'Z', kUntilDone, 32, 30000 + 4355 * 750},
        {1, '5', kUntilDone, 32, 30000 + 4355 * 750},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TagLink::commandLimitMs(c.type, c.code, c.expected, c.payload), c.limitMs) << c.code;
}

TEST(TagLinkFaults, BadChecksumMidReadIsAnsweredWithNakFirstPacketWithResend)
{
    LinkFixture f(3);
    ASSERT_TRUE(f.identify());
    // Frames after the identity: DATA 1 (bad) -> the command again.
    f.logger.sim().clearRecord();
    // The very first frame is damaged, before any data has been taken, so the link repeats the
    // command instead of sending a NAK: the record starts with 'm' twice.
    f.logger.sim().faults().flipBit = 1;
    ASSERT_TRUE(f.link.Send_Tag_Command('m'));
    QList<quint8> codes;
    for (const auto& p : f.logger.sim().packets())
        codes.append(p.code);
    ASSERT_GE(codes.size(), 2);
    EXPECT_EQ(codes[0], quint8('m'));
    EXPECT_EQ(codes[1], quint8('m'));

    // A bad packet once data has arrived: NAK, and the logger sends that packet again.
    f.logger.sim().clearRecord();
    int dataFrames = 0;
    // Arms the flipped bit when the third data frame is handed over, so the damage falls on a
    // later frame, with data already in the buffer. The test for exactly 3 arms it once; otherwise
    // the repeated packet could be damaged too and the count of one NAK would not hold.
    f.link.setDataHook([&](const ReplyFrame&) {
        if (++dataFrames == 3)
            f.logger.sim().faults().flipBit = 1;
    });
    ASSERT_TRUE(f.link.Send_Tag_Command('m'));
    int naks = 0;
    for (const auto& p : f.logger.sim().packets())
        naks += p.code == HostNak ? 1 : 0;
    EXPECT_EQ(naks, 1);
    EXPECT_EQ(dataOf(f), f.logger.sim().state().config);
    EXPECT_TRUE(f.logLines.contains(QStringLiteral("NAK SENT--->")));
}

// A packet of a long reply that comes after the reply time-out (a loaded machine): an ACK sent
// again would be taken by the logger for the next packet's, and a packet lost. The whole reply is
// asked for again once the line has gone quiet; what came late is set aside, whether it comes
// while the line goes quiet or after the reply was asked for again (then the packets' numbers tell
// the replies apart). Nothing is lost or doubled.
TEST(TagLinkFaults, APacketThatComesLateLosesNothing)
{
    // dataBefore counts the packets handed over before the late one. A 480-byte block has 15 data
    // packets, so 15 makes the DONE late. The lateness exceeds the reply time-out, 750 ms for 'm',
    // so that the link gives up waiting before the frame comes.
    const struct {
        const char* what;
        int type;
        char command;
        int dataBefore;   // DATA packets taken before the late frame
        int lateByMs;
    } cases[] = {
        {"block, 5th packet late, in the quiet wait", 9, 'm', 4, 900},
        {"block, 5th packet late, after the quiet wait", 9, 'm', 4, 2000},
        {"block, DONE late", 9, 'm', 15, 900},
        {"download of 1044 bytes, 20th packet late", 4, 'Z', 19, 900},
        {"download of 1044 bytes, 20th packet late, after the quiet wait", 4, 'Z', 19, 2500},
        {"type 1 download, 3rd packet late", 1, '5', 2, 1200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinkFixture f(c.type);
        f.logger.sim().preloadMission(500, 600);
        ASSERT_TRUE(f.identify());
        int data = 0;
        f.link.setDataHook([&](const ReplyFrame&) {
            // Equality, not "at least": the count goes on through the repeated reply, and arming
            // the fault again there would delay that one as well.
            if (++data == c.dataBefore) {
                f.logger.sim().faults().lateFrame = 1;
                f.logger.sim().faults().lateByMs = c.lateByMs;
            }
        });
        f.link.payload().Payload = QByteArray(32, 'S');
        ASSERT_TRUE(f.link.Send_Tag_Command(quint8(c.command))) << f.link.transaction().Error_Text.toStdString();
        test::LoggerSimulator& sim = f.logger.sim();
        // Built after the command, because a download's payload becomes an entry in the logger's
        // reader log and comes back at the end of the reply: header, samples, then the log entries
        // in order.
        QByteArray expected = sim.state().config;
        if (c.command != 'm') {
            expected = sim.downloadHeader() + sim.sampleBytes();
            for (const QByteArray& entry : sim.state().readerLog)
                expected += entry;
        }
        // Compared as hex text so that a mismatch prints readable bytes.
        EXPECT_EQ(dataOf(f).toHex().toStdString(), expected.toHex().toStdString());
        EXPECT_GE(f.link.stats().repliesAskedAgain, 1);
        EXPECT_TRUE(f.logLines.contains(QStringLiteral("Tag Comms Time out, trying again.   Code: CMD 0x")
                                        + QString::number(quint8(c.command), 16).toUpper()));
    }
}

// A logger that stalls at the same packet of every reply: the reply is asked for again a few
// times, then the command gives up with the time-out, in bounded (virtual) time.
TEST(TagLinkFaults, AReplyThatStallsEveryTimeGivesUp)
{
    LinkFixture f(9);
    ASSERT_TRUE(f.identify());
    // Goes by the frame's own counter and not by a running count, so the silence is armed anew in
    // each repeated reply and none of them gets past this point.
    f.link.setDataHook([&](const ReplyFrame& frame) {
        if (frame.counter == 3)
            f.logger.sim().faults().silence = 1;
    });
    const qint64 before = f.clock.elapsedMs();
    EXPECT_FALSE(f.link.Send_Tag_Command('m'));
    EXPECT_EQ(f.link.transaction().Error_Text, TagLink::timeoutText());
    // Exactly the limit: the link used every repeat it is allowed, then stopped.
    EXPECT_EQ(f.link.stats().repliesAskedAgain, TagLink::kReplyAskedAgainLimit);
    EXPECT_LE(f.clock.elapsedMs() - before, TagLink::commandLimitMs(9, 'm', 480, 0));
}

TEST(TagLinkTiming, ReplyTimeOutsByCommand)
{
    struct Case {
        int type;
        char command;
        int timeoutMs;
    } cases[] = {{2, 5, 850}, {3, 'f', 750}, {3, 'Y', 2500}, {4, '[', 2500}};
    for (const Case& c : cases) {
        LinkFixture f(c.type);
        // Command 5 is itself the identity, so it goes out first, with type 2 coming from the
        // fixture's constructor. The other commands need the type known beforehand.
        if (c.command != 5) {
            ASSERT_TRUE(f.identify());
        }
        // Far more than the five transmissions, so that no attempt is answered.
        f.logger.sim().faults().silence = 100;
        f.link.payload().Payload = QByteArray(4, '\0');
        const qint64 start = f.clock.elapsedMs();
        EXPECT_FALSE(f.link.Send_Tag_Command(quint8(c.command)));
        EXPECT_EQ(f.link.transaction().Error_Text, QStringLiteral("Tag message time out."));
        // One transmission and four resends, each waiting the full time-out (the identity
        // waits 10 ms more before each resend).
        const qint64 elapsed = f.clock.elapsedMs() - start;
        const int extra = c.command == 5 ? 4 * 10 : 0;
        // The identity takes 5 * 850 + 4 * 10 = 4290 ms, 'f' 5 * 750 = 3750 ms and 'Y' 5 * 2500 =
        // 12500 ms. The comparison is exact, which only virtual time makes possible.
        EXPECT_EQ(elapsed, 5 * c.timeoutMs + extra) << int(c.command);
        int sent = 0;
        for (const auto& p : f.logger.sim().packets())
            sent += p.code == quint8(c.command) ? 1 : 0;
        EXPECT_EQ(sent, 5) << int(c.command);
    }
}

TEST(TagLinkCancel, CancelEndsAWaitingTransaction)
{
    LinkFixture f(3);
    ASSERT_TRUE(f.identify());
    f.logger.sim().faults().silence = 100;
    // Replaces the fixture's sink, so logLines stays unchanged from here on. The cancel is made
    // from inside Send_Tag_Command, at the first "trying again" line, and its text must become the
    // transaction's error text in place of the time-out's.
    f.link.setLogSink([&](const QString& s) {
        if (s.startsWith(QStringLiteral("Tag Comms Time out, trying again")))
            f.link.cancel(QStringLiteral("Download aborted by user."));
    });
    EXPECT_FALSE(f.link.Send_Tag_Command('m'));
    EXPECT_EQ(f.link.transaction().Error_Text, QStringLiteral("Download aborted by user."));
    // The count includes the identity. Running through all five transmissions of 'm' would make
    // six commands, so at most four shows that the cancel cut the resends short.
    EXPECT_LE(f.logger.sim().commands().size(), 4);
}

TEST(TagLinkStop, StopOfAStoppedLoggerSucceeds)
{
    LinkFixture f(3);
    ASSERT_TRUE(f.identify());
    // Makes sure the logger really is stopped already; on a running one the success below would
    // prove nothing about this case.
    ASSERT_EQ(f.logger.sim().state().mission, test::SimMission::Stopped);
    EXPECT_TRUE(f.link.Send_Tag_Command('Y'));
    EXPECT_TRUE(f.link.transaction().Error_Text.isEmpty());
}

TEST(TagLinkDownload, DownloadArrivesWithHeaderFirst)
{
    for (int type : {1, 2, 3, 7, 10}) {
        LinkFixture f(type);
        f.logger.sim().preloadMission(100, 600);
        ASSERT_TRUE(f.identify());
        QList<int> sizes;
        // Notes the size of each data frame as it arrives, since the joined buffer no longer shows
        // where one frame ended and the next began.
        f.link.setDataHook([&](const ReplyFrame& fr) { sizes.append(fr.data.size()); });
        f.link.payload().Payload = QByteArray(32, 'S');
        ASSERT_TRUE(f.link.Send_Tag_Command(type == 1 ? '5' : 'Z')) << type;
        const QByteArray header = f.logger.sim().downloadHeader();
        ASSERT_FALSE(sizes.isEmpty());
        // The header has a frame to itself, and no samples share it.
        EXPECT_EQ(sizes.first(), header.size()) << type;
        // The 32 bytes sent with the command are the newest reader log entry and close the reply,
        // after the samples. The header and log are read after the command, when that entry
        // exists.
        const QByteArray expected = header + f.logger.sim().sampleBytes() + f.logger.sim().state().readerLog.last();
        EXPECT_EQ(dataOf(f), expected) << type;
        EXPECT_EQ(f.logger.sim().state().readerLog.last(), QByteArray(32, 'S'));
    }
}

} // namespace

#include "platform/serialport/qt_serial_byte_port.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/serial_sim/pty_logger_server.h"

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::serial;

namespace {

// The program and the simulated logger through a real tty device, as with a USB adapter.
class PtyLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        port = std::make_unique<QtSerialBytePort>(server.devicePath());
        ASSERT_TRUE(port->open()) << port->errorString().toStdString();
        link.setPort(port.get());
        link.setRecord(&record);
        link.setConfig(&config);
    }
    void TearDown() override
    {
        link.setPort(nullptr);
        port.reset();
        server.stop();
    }
    bool identify()
    {
        record.logger_type = 2;
        return link.Send_Tag_Command(5);
    }

    test::ScriptedPrompts prompts;
    test::PtyLoggerServer server{4};
    std::unique_ptr<QtSerialBytePort> port;
    TagSetup record;
    App_Config config;
    TagLink link;
};

TEST_F(PtyLink, IdentifiesAndReadsTheConfigurationBlock)
{
    ASSERT_TRUE(identify()) << link.transaction().Error_Text.toStdString();
    EXPECT_EQ(record.logger_type, 4);
    ASSERT_TRUE(link.Send_Tag_Command('m')) << link.transaction().Error_Text.toStdString();
    QByteArray truth;
    server.withSimulator([&](test::LoggerSimulator& s) { truth = s.state().config; });
    EXPECT_EQ(link.tagDataBuffer(), truth);
}

TEST_F(PtyLink, SplitFramesAndNaksThroughTheTty)
{
    ASSERT_TRUE(identify());
    server.setPieceGapMs(3);
    server.withSimulator([](test::LoggerSimulator& s) {
        s.faults().splitEvery = 7;
        s.faults().nakReplies = 2;
    });
    ASSERT_TRUE(link.Send_Tag_Command('m')) << link.transaction().Error_Text.toStdString();
    QByteArray truth;
    server.withSimulator([&](test::LoggerSimulator& s) { truth = s.state().config; });
    EXPECT_EQ(link.tagDataBuffer(), truth);
}

// A packet of a download held up beyond the reply time-out on its way through the tty: the whole
// download is asked for again once the line is quiet, and arrives whole.
TEST_F(PtyLink, ADownloadPacketHeldUpIsNotLost)
{
    ASSERT_TRUE(identify());
    server.withSimulator([](test::LoggerSimulator& s) { s.preloadMission(500, 600); });
    int data = 0;
    link.setDataHook([&](const ReplyFrame&) {
        if (++data == 19)
            server.withSimulator([](test::LoggerSimulator& s) {
                s.faults().lateFrame = 1;
                s.faults().lateByMs = 1500;
            });
    });
    link.payload().Payload = QByteArray(32, 'S');
    ASSERT_TRUE(link.Send_Tag_Command('Z')) << link.transaction().Error_Text.toStdString();
    QByteArray expected;
    server.withSimulator([&](test::LoggerSimulator& s) {
        expected = s.downloadHeader() + s.sampleBytes();
        for (const QByteArray& entry : s.state().readerLog)
            expected += entry;
    });
    EXPECT_EQ(expected.size(), 12 + 500 * 2 + 2 * 32);
    EXPECT_EQ(link.tagDataBuffer().toHex().toStdString(), expected.toHex().toStdString());
    EXPECT_EQ(link.stats().repliesAskedAgain, 1);
}

TEST_F(PtyLink, ControlLinesOfAPseudoTerminal)
{
    // A pseudo-terminal has no modem lines; the reader switch notes it and goes on.
    link.setPort(nullptr);
    port->close();
    test::FakeClock settleWaits;   // the reader's settle waits pass at once; the link keeps real time
    QStringList lines;
    ReaderControl control([this](const QString& name) { return std::make_unique<QtSerialBytePort>(name); });
    control.setLogSink([&](const QString& l) { lines.append(l); });
    control.setLink(&link);
    ASSERT_TRUE(control.Open_Comm_Port(5, 0, server.devicePath()).opened);
    control.Switch_Reader_On(5);
    EXPECT_TRUE(control.readerOn());
    EXPECT_TRUE(lines.join(' ').contains(QStringLiteral("cannot be driven"))) << lines.join('|').toStdString();
    // The link talks through the port the control opened.
    ASSERT_TRUE(identify()) << link.transaction().Error_Text.toStdString();
    control.Switch_Reader_Off(5);
    EXPECT_FALSE(control.readerOn());
}

} // namespace

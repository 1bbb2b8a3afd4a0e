#include "platform/onewire/owfs_logger.h"
#include "platform/onewire/rom_id.h"
#include "support/free_port.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kalvix::onewire {
namespace {

// owserver with fake devices: two DS1922/DS1923 mission loggers and a DS2405 switch.
class OwserverOfFakes : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("owserver"));
        if (program.isEmpty())
            GTEST_SKIP() << "owserver is not installed (scripts/deps.sh installs it)";
        port = test::freeLoopbackPort();
        server.start(program, {QStringLiteral("--fake=41,41,05"), QStringLiteral("--foreground"),
                               QStringLiteral("-p"), QStringLiteral("127.0.0.1:%1").arg(port)});
        ASSERT_TRUE(server.waitForStarted(5000));
        // owserver listens shortly after it starts; ask until it answers.
        for (int i = 0; i < 100; ++i) {
            OwfsLogger probe(address());
            if (probe.setUpAdapter() == setup::Ready)
                return;
            QThread::msleep(50);
        }
        FAIL() << "owserver did not answer";
    }
    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(3000);
        }
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port); }

    int port = 0;
    QProcess server;
};

TEST_F(OwserverOfFakes, FindsTheLoggersWithTheirIdsAndFamily)
{
    OwfsLogger logger(address());
    ASSERT_EQ(logger.setUpAdapter(), setup::Ready);
    const QStringList devices = logger.devices();
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(devices.filter(QStringLiteral("41.")).size(), 2);

    logger.selectDevice();
    ASSERT_TRUE(logger.selectedDevice().startsWith(QLatin1String("41.")));
    EXPECT_TRUE(logger.deviceReady());
    // The ROM id: family, the 12 hex digits OWFS names the device by, and the CRC.
    const QString serial = logger.serialNumber();
    EXPECT_EQ(serial.size(), 16);
    EXPECT_TRUE(serial.startsWith(logger.selectedDevice().left(2) + logger.selectedDevice().mid(3)));
    // OWFS's fake 41 is a DS1923: the temperature and humidity logger.
    EXPECT_EQ(logger.chipType(), QStringLiteral("DS1923"));
    EXPECT_EQ(logger.familyCode(), 9);
    EXPECT_TRUE(logger.isMakersLogger());
    EXPECT_FALSE(logger.adapterWithoutDevice());
    const std::optional<double> t = logger.liveTemperature();
    ASSERT_TRUE(t);
    EXPECT_TRUE(*t > -60 && *t < 200);
}

// owserver writes device names in the form a request's flags ask for (bits 24 to 27: f.i, fi,
// f.i.c, f.ic, fi.c, fic), or its -f option set. Whichever it writes, each device's family and
// id are taken from its name and its address is checked against them.
TEST_F(OwserverOfFakes, EveryNameFormOwserverWritesNamesTheDeviceWithItsRomId)
{
    OwfsLogger logger(address());
    for (qint32 form = 0; form <= 5; ++form) {
        SCOPED_TRACE(form);
        OwserverHeader h = decodeOwserverHeader(owserverRequest(OwserverMessage::DirAll, QStringLiteral("/")).constData());
        h.flags |= form << 24;
        const QByteArray request = encodeOwserverHeader(h) + QByteArray("/", 2);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(request);
        OwserverAnswerDecoder answer(OwserverMessage::DirAll);
        while (!answer.done() && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(2000))) {
            const QByteArray bytes = socket.read(answer.wanted());
            answer.feed(bytes.constData(), bytes.size());
        }
        ASSERT_TRUE(answer.done() && !answer.failed()) << answer.error().toStdString();
        int named = 0;
        for (const QString& entry : answer.entries()) {
            const std::optional<OwfsDeviceName> name = parseOwfsDeviceName(entry);
            if (!name)
                continue;
            ++named;
            EXPECT_EQ(name->crc.isEmpty(), form < 2) << entry.toStdString();
            const std::optional<QByteArray> id = logger.read(entry + QStringLiteral("/address"));
            ASSERT_TRUE(id) << entry.toStdString();
            EXPECT_TRUE(isRomIdOf(QString::fromLatin1(*id).trimmed(), *name)) << entry.toStdString();
        }
        EXPECT_EQ(named, 3);
    }
}

TEST_F(OwserverOfFakes, WhatOwfsCannotDoIsReportedNotMadeUp)
{
    OwfsLogger logger(address());
    ASSERT_EQ(logger.setUpAdapter(), setup::Ready);
    logger.selectDevice();
    EXPECT_FALSE(logger.userCalibration());
    EXPECT_FALSE(logger.lastError().isEmpty());
    EXPECT_FALSE(logger.readReaderLogEntry(9));
    EXPECT_FALSE(logger.setMissionSettings({}));
    // owserver's own description of the families: the DS1922/DS1923 cannot be cleared or started
    // through it, the DS1921 can; both take page writes; neither a user calibration.
    EXPECT_EQ(logger.canDo(IssueStep::StartMission, 9), false);
    EXPECT_EQ(logger.canDo(IssueStep::ClearMemory, 1), false);
    EXPECT_EQ(logger.canDo(IssueStep::WritePage, 9, 4), true);
    EXPECT_EQ(logger.canDo(IssueStep::StartMission, 0), true);
    EXPECT_EQ(logger.canDo(IssueStep::MissionSettings, 0), true);
    EXPECT_EQ(logger.canDo(IssueStep::UserCalibration, 0), false);
    // The fake device keeps no log and no sample count: both are said to be missing.
    EXPECT_FALSE(logger.missionState().complete);
    EXPECT_EQ(logger.readTemperatureLog(QStringLiteral("x")).count, kLogReadFailed);
    EXPECT_EQ(logger.readBasicLog(QStringLiteral("x")).count, kBasicLogReadFailed);
}

TEST(OwfsLogger, NoServerIsADriverNotFound)
{
    OwfsLogger logger(QStringLiteral("127.0.0.1:%1").arg(test::freeLoopbackPort()));
    EXPECT_EQ(logger.setUpAdapter(), setup::DriverNotFound);
    EXPECT_TRUE(logger.lastError().contains(QLatin1String("owserver")));
}

} // namespace
} // namespace kalvix::onewire

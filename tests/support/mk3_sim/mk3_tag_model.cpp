/*
 * Answers the request frames of a Mk3 tag out of one in-memory state. receive() gathers bytes,
 * cuts frames from them and passes each to answer(), which first asks failure() for an ordered
 * fault, then checks payload, pass-code and logging state before it changes m_state. No sample is
 * stored while a mission runs: readingCount() works the count out from the clock, and rawSample()
 * computes a value from its index. A LogHeader request must come before LogBlock, as it fixes the
 * snapshot the blocks are cut from.
 */
#include "support/mk3_sim/mk3_tag_model.h"

#include "platform/clock.h"
#include "platform/mk3tag/mk3_records.h"
#include "shell/ole_date.h"

#include <cmath>

namespace kalvix::test {

using namespace mk3tag;

Mk3TagModel::Mk3TagModel(int loggerType)
{
    Mk3SimState& s = m_state;
    s.loggerType = loggerType;
    s.factory.Serial_Number = loggerType == 20 ? 460123 : 461456;
    s.factory.Manufacture_Date = oledate::fromMoment(QDate(2025, 3, 1), QTime(0, 0));
    s.factory.Model_Code = loggerType == 20 ? 1 : 0;
    s.calibration = {0.125f, 1.002f, oledate::fromMoment(QDate(2026, 6, 1), QTime(0, 0))};
    s.config.Alarm_High = 60;
    s.config.Alarm_Low = -30;
    s.config.Log_Size = loggerType == 20 ? kQM460TLogSize : kMaxLogSize;
    s.config.Rate_Secs = 600;
    s.userManifest = QString(128, QLatin1Char(' '));
}

double Mk3TagModel::now() const
{
    return oledate::fromDateTime(m_now ? m_now() : appClock().now());
}

QString Mk3TagModel::identity() const
{
    if (!m_state.identityOverride.isEmpty())
        return m_state.identityOverride;
    return QLatin1String(m_state.loggerType == 20 ? kIdentityQM460T : kIdentityQM461T);
}

void Mk3TagModel::preloadMission(int count, int intervalSecs, qint32 pass)
{
    Mk3SimState& s = m_state;
    const double t = now();
    s.config.Rate_Secs = intervalSecs;
    s.passCodeSet = true;
    s.passCode = pass;
    s.loggingState = 1;
    // The extra second puts now just past the last sample: 10 readings at 600 s start 5401 s ago,
    // and readingCount() gives floor(5401 / 600) + 1 = 10.
    s.firstSampleTime = t - double(count - 1) * intervalSecs / 86400.0 - 1.0 / 86400.0;
    s.start.Issue_Time = s.firstSampleTime;
    if (s.firstUse == kNeverUsed)
        s.firstUse = s.firstSampleTime;
}

void Mk3TagModel::trigger()
{
    // Sample 0 is taken when the trigger comes, so the time StartLogging worked out is replaced;
    // in any other state the call does nothing.
    if (m_state.loggingState == 2) {
        m_state.loggingState = 1;
        m_state.firstSampleTime = now();
    }
}

qint32 Mk3TagModel::readingCount() const
{
    const Mk3SimState& s = m_state;
    // A stopped tag keeps the count saved at the stop; a waiting one gives 0, as StartLogging
    // cleared it.
    if (s.loggingState != 1)
        return s.frozenCount;
    const double elapsed = (now() - s.firstSampleTime) * 86400.0;
    if (elapsed < 0 || s.config.Rate_Secs <= 0)
        return 0;
    // Sample 0 counts at elapsed 0, hence the + 1: 1200 s at a rate of 600 s gives 3. The 1e-6
    // keeps a sample that is just due from being lost to rounding in the day values.
    const qint64 count = qint64(std::floor(elapsed / s.config.Rate_Secs + 1e-6)) + 1;
    return qint32(std::min<qint64>(count, s.config.Log_Size));
}

qint32 Mk3TagModel::rawSample(int index) const { return temperatureToRaw(m_state.temperature(index)); }

qint32 Mk3TagModel::failure(quint8 command)
{
    if (!m_faults.failCodes.contains(command))
        return Ok;
    // Without a count the code is answered every time; with a count of 2 the next two calls fail
    // and later ones do their work.
    if (m_faults.failCounts.contains(command)) {
        int& left = m_faults.failCounts[command];
        if (left <= 0)
            return Ok;
        --left;
    }
    return m_faults.failCodes.value(command);
}

QByteArray Mk3TagModel::receive(const QByteArray& bytes)
{
    m_inbox += bytes;
    QByteArray out;
    // One call may bring part of a frame or several. An unfinished one stays in m_inbox for the
    // next call; the loop ends only there, so takeFrame() must consume bytes on every other
    // result.
    for (;;) {
        Frame request;
        const TakeStatus status = takeFrame(m_inbox, kRequestLead, request);
        if (status == TakeStatus::Incomplete)
            break;
        if (status == TakeStatus::Corrupt || m_faults.silent)
            continue;
        QByteArray a = answer(request);
        if (m_faults.corruptAnswers > 0) {
            --m_faults.corruptAnswers;
            a[a.size() - 1] = char(a[a.size() - 1] ^ 0x55);
        }
        out += a;
    }
    return out;
}

namespace {

QString fitted(const QString& text, int length)
{
    return (text + QString(length, QLatin1Char(' '))).left(length);
}

} // namespace

QByteArray Mk3TagModel::answer(const Frame& request)
{
    Mk3SimState& s = m_state;
    const quint8 cmd = request.command;
    // Noted before the fault check, so a command that is made to fail is listed too.
    m_seen.append(Command(cmd));
    auto reply = [cmd](qint32 code, const QByteArray& data = QByteArray()) {
        return encodeAnswer(cmd, code, code == Ok ? data : QByteArray());
    };
    if (const qint32 code = failure(cmd))
        return reply(code);
    const QByteArray& p = request.payload;

    switch (Command(cmd)) {
    case Command::Identity:
        return reply(Ok, identity().toLatin1());
    case Command::Firmware:
        return reply(Ok, s.firmware.toLatin1());
    case Command::FactoryRecord:
        return reply(Ok, toBytes(s.factory));
    case Command::LogStatus: {
        LogStatusRecord r;
        r.Passcode_Set = s.passCodeSet ? 1 : 0;
        r.Reading_Count = readingCount();
        if (s.loggingState == 1 && r.Reading_Count > 0) {
            const double last = s.firstSampleTime + double(r.Reading_Count - 1) * s.config.Rate_Secs / 86400.0;
            // With a rate of 600 s and 3 readings, 1250 s after sample 0 this gives 1250 - 1200 =
            // 50. Once the log is full the last sample stands still and the figure grows.
            r.Secs_Since_Sample = qint32(std::max(0.0, std::round((now() - last) * 86400.0)));
        }
        r.Start_Kick = s.startKick;
        qint32 sum = 0;
        for (int i = 0; i < r.Reading_Count; ++i)
            sum += rawSample(i);
        r.Log_Checksum = sum & 0xFF;
        r.Reader_Log_Count = quint8(s.readerLog.size());
        return reply(Ok, toBytes(r));
    }
    case Command::SystemState:
        return reply(Ok, toBytes(SystemStateRecord{s.clockCounter, s.loggingState}));
    case Command::Calibration:
        return reply(Ok, toBytes(s.calibration));
    case Command::Config:
        return reply(Ok, toBytes(s.config));
    case Command::StartSettings:
        return reply(Ok, toBytes(s.start));
    case Command::OwnerManifest:
        return reply(Ok, textBytes(s.ownerManifest));
    case Command::UserManifest: {
        if (p.size() != 2)
            return reply(SyntaxError);
        const QString whole = fitted(s.userManifest, 128);
        // Either the second payload byte or a long-manifest firmware brings all 128 characters;
        // otherwise the first byte picks the half, 0 for the first 64.
        if (p[1] || isLongManifestFirmware(s.firmware))
            return reply(Ok, textBytes(whole));
        return reply(Ok, textBytes(whole.mid(p[0] ? 64 : 0, 64)));
    }
    case Command::FirstUseDate: {
        QByteArray d(8, '\0');
        putF64(d, 0, s.firstUse);
        return reply(Ok, d);
    }
    case Command::LogHeader: {
        const qint32 count = readingCount();
        if (count == 0)
            return reply(NoReadingsTaken);
        // The mission may go on adding samples while the host reads, so the blocks are served from
        // this copy and match the count given here.
        m_logSnapshot.clear();
        for (int i = 0; i < count; ++i)
            m_logSnapshot.append(rawSample(i));
        s.readerLog.append({bytesText(p).left(28), now()});
        while (s.readerLog.size() > kReaderLogSize)
            s.readerLog.removeFirst();
        QByteArray d(28, '\0');
        putI32(d, 0, count);
        putF64(d, 4, s.start.Issue_Time);
        putF64(d, 12, s.firstSampleTime);
        putF64(d, 20, s.config.Rate_Secs / 86400.0);
        return reply(Ok, d);
    }
    case Command::LogBlock: {
        if (p.size() != 8)
            return reply(SyntaxError);
        const qint32 first = getI32(p, 0);
        const qint32 count = getI32(p, 4);
        // With 100 samples in the snapshot, first 99 with count 1 passes and first 100 with count
        // 1 is refused; before any LogHeader the snapshot is empty.
        if (first < 0 || count < 0 || count > kLogBlockSamples || first + count > m_logSnapshot.size())
            return reply(ParameterError);
        QByteArray d;
        for (int i = first; i < first + count; ++i) {
            d.append(char(m_logSnapshot[i] & 0xFF));
            d.append(char((m_logSnapshot[i] >> 8) & 0xFF));
        }
        return reply(Ok, d);
    }
    case Command::ReaderLogEntry: {
        const int index = p.isEmpty() ? -1 : quint8(p[0]);
        if (index < 0 || index >= s.readerLog.size())
            return reply(ParameterError);
        QByteArray d(8, '\0');
        putF64(d, 0, s.readerLog[index].date);
        d.append(textBytes(s.readerLog[index].name));
        return reply(Ok, d);
    }
    case Command::StopLogging:
        if (p.size() != 4)
            return reply(SyntaxError);
        if (s.passCodeSet && getI32(p, 0) != s.passCode)
            return reply(PasscodeIncorrect);
        // Taken while loggingState is still 1: after the change readingCount() would return the
        // old frozenCount.
        s.frozenCount = readingCount();
        s.loggingState = 0;
        return reply(Ok);
    case Command::SetOwnerManifest:
        // Written once, at the first issue.
        if (s.passCodeSet)
            return reply(AccessDenied);
        s.ownerManifest = bytesText(p).left(128);
        return reply(Ok);
    case Command::SetConfig: {
        ConfigRecord c;
        if (!fromBytes(p, c))
            return reply(SyntaxError);
        if (s.loggingState != 0)
            return reply(CommandSequenceError);
        const bool qm460 = s.loggerType == 20;
        const bool rateOk = qm460 ? (c.Rate_Secs >= 60 && c.Rate_Secs <= 15300) : (c.Rate_Secs >= 30 && c.Rate_Secs <= 86400);
        const bool sizeOk = qm460 ? c.Log_Size == kQM460TLogSize : (c.Log_Size >= 100 && c.Log_Size <= kMaxLogSize);
        const bool ledOk = qm460 ? c.Led_Blink == 0
                                 : (c.Led_Blink == 0 || c.Led_Blink == 40 || c.Led_Blink == 100 || c.Led_Blink == 300
                                    || c.Led_Blink == 600);
        if (!rateOk || !sizeOk || !ledOk)
            return reply(ParameterError);
        s.config = c;
        return reply(Ok);
    }
    case Command::SetUserManifest: {
        if (p.size() < 2)
            return reply(SyntaxError);
        if (s.loggingState != 0)
            return reply(CommandSequenceError);
        const QString text = bytesText(p.mid(2));
        QString whole = fitted(s.userManifest, 128);
        // With the second byte set the text replaces all 128 characters; otherwise it replaces one
        // half, padded so that nothing of the old text remains there, and the other half stays.
        if (p[1])
            whole = fitted(text, 128);
        else
            whole.replace(p[0] ? 64 : 0, 64, fitted(text, 64));
        s.userManifest = whole;
        return reply(Ok);
    }
    case Command::StartLogging: {
        StartRecord r;
        if (p.size() != 28 || !fromBytes(p.left(24), r))
            return reply(SyntaxError);
        const qint32 pass = getI32(p, 24);
        // The first start sets the pass-code; later starts must repeat it, and stopping does not
        // clear it.
        if (s.passCodeSet && pass != s.passCode)
            return reply(PasscodeIncorrect);
        if (s.loggingState != 0)
            return reply(CommandSequenceError);
        s.passCodeSet = true;
        s.passCode = pass;
        s.start = r;
        s.frozenCount = 0;
        s.loggingState = (r.Magnet_Start || r.Level_Start) ? 2 : 1;
        // Counted from the host's Issue_Time, not the tag's clock: a delay of 3600 s adds 1/24
        // day, and readingCount() stays 0 until then. For a waiting tag trigger() sets it anew.
        s.firstSampleTime = r.Issue_Time + double(std::max(0, r.Delay_Secs)) / 86400.0;
        if (s.firstUse == kNeverUsed)
            s.firstUse = now();
        return reply(Ok);
    }
    }
    return reply(UnsupportedCommand);
}

} // namespace kalvix::test

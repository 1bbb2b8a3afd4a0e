#include "tagloggers/mk3/mk3_read.h"

#include "datafiles/storable_readings.h"
#include "datafiles/storable_times.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "serial/decode/report_seam.h"
#include "serial/serial_texts.h"
#include "shell/config.h"
#include "shell/download_refusals.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/rounding.h"
#include "shell/ole_date.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"
#include "tagloggers/mk3/mk3_error_texts.h"
#include "shell/language_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvix::mk3 {

using namespace mk3tag;

QString identityText(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes)
        text.append(QChar(uchar(c)));
    return text;
}

QString joinedManifestHalves(const QString& first, const QString& second)
{
    const QString pad(64, QLatin1Char(' '));
    return (first + pad).left(64) + (second + pad).left(64);
}

namespace {

// Line A and B of Y axis 1, with the configured defaults (a Mk3 tag has one temperature axis).
Horizontal_Lines defaultLines()
{
    const App_Config& c = appConfig();
    Horizontal_Lines h;
    h.YaxisIndex = 1;
    h.GraphScale = 0;
    h.Horizontal_Line_A_Value = kNoHorizontalLine;
    h.Horizontal_Line_B_Value = kNoHorizontalLine;
    h.Horizontal_Line_A_Index = 2;
    h.Horizontal_Line_B_Index = 3;
    bool numeric = false;
    const int colour = Get_User_Setting(kAppTitle, QStringLiteral("HorzLine"), QStringLiteral("Color"), QStringLiteral("198"))
                           .toString()
                           .toInt(&numeric);
    h.Horizontal_Line_A_Color = h.Horizontal_Line_B_Color = numeric ? colour : 198;
    auto rounded = [](float v) { return float(roundHalfEven(double(v), 2)); };
    if (c.Hor_Line_A_Enabled) {
        h.Horizontal_Line_A_Show_On_Graph = true;
        h.Horizontal_Line_A_Value = rounded(c.Hor_Line_A_Value);
        h.Horizontal_Line_A_Comment = c.Hor_Line_A_Comment.trimmed();
        h.Horizontal_Line_A_Show_Values_In_Comment = h.Horizontal_Line_A_Comment.isEmpty();
    }
    if (c.Hor_Line_B_Enabled) {
        h.Horizontal_Line_B_Show_On_Graph = true;
        h.Horizontal_Line_B_Value = rounded(c.Hor_Line_B_Value);
        h.Horizontal_Line_B_Comment = c.Hor_Line_B_Comment.trimmed();
        h.Horizontal_Line_B_Show_Values_In_Comment = h.Horizontal_Line_B_Comment.isEmpty();
    }
    return h;
}

} // namespace

Mk3Reader::Mk3Reader(Mk3Tag& tag, Mk3ReadContext context) : m_tag(tag), m_ctx(std::move(context)) {}

namespace {

// "Port Closed" in the language of the moment.
StatusText portClosed()
{
    return StatusText([] { return serial::resourceText(396, "Port Closed"); });
}

} // namespace

void Mk3Reader::status(const StatusText& text, const QString& picture)
{
    if (m_ctx.statusPanel)
        m_ctx.statusPanel(text, picture);
}

void Mk3Reader::log(const QString& line)
{
    if (m_ctx.log)
        m_ctx.log(line);
}

void Mk3Reader::progress(int value)
{
    if (serial::ReadProgressView* view = serial::readDialog()) {
        view->setProgressRange(0, 100);
        view->setProgressValue(value);
        appClock().sleepMs(10);
        view->refresh();
    }
}

void Mk3Reader::openTagPort(int settleMs, const QString& line)
{
    if (m_tag.portOpen())
        m_tag.closePort();
    m_tag.setCommPort(m_ctx.portName);
    m_tag.openPort();
    appClock().sleepMs(settleMs);
    // Named as the serial reader names its port: the device, not a number nothing here has.
    status(StatusText([port = m_ctx.portName] { return serial::resourceText(1789, "%1: Open").arg(port); }),
           QStringLiteral("Port_Open"));
    log(line);
}

void Mk3Reader::closeTagPort()
{
    if (m_tag.linePower())
        m_tag.setLinePower(false);
    if (m_tag.portOpen())
        m_tag.closePort();
    status(portClosed(), QStringLiteral("Port_Closed"));
    log(QStringLiteral("Close ocx port for QM46x Mk3"));
}

bool Mk3Reader::present()
{
    if (m_ctx.closeSerialPort)
        m_ctx.closeSerialPort();
    status(portClosed(), QStringLiteral("Port_Closed"));
    log(QStringLiteral("Closed Kalvix comm port"));
    openTagPort(100, QStringLiteral("Open ocx port for QM46x Mk3"));
    if (!m_tag.linePower())
        m_tag.setLinePower(true);
    appClock().sleepMs(2500);

    QByteArray bytes;
    const qint32 code = m_tag.getIdentity(bytes);
    if (code != Ok) {
        m_error = mk3ErrorText(code);
    } else {
        const QString identity = identityText(bytes);
        if (loggerTypeOfIdentity(identity) != 0) {
            log(QStringLiteral("QM46x Mk3 Present ----- ") + identity);
            m_error.clear();
            return true;
        }
        m_error = serial::unknownLoggerTypeText();
    }
    closeTagPort();
    return false;
}

bool Mk3Reader::read(bool download)
{
    for (int n = 1; n <= 3; ++n) {
        if (attempt(download))
            return true;
        // The attempt's box: a result code is no run-time error, so there is no description.
        MessageRequest box;
        box.text = Language_Text_Or("GENERIC_ERRORS", "UNKNOWN_ERROR", "Unknown Error") + QStringLiteral(", 0");
        box.icon = PromptIcon::Exclamation;
        prompts().message(box);
        m_trace.reset();
        if (n < 3) {
            appClock().sleepMs(100);
            if (serial::ReadProgressView* view = serial::readDialog())
                view->setCaption(QStringLiteral("+") + view->caption());
            m_error.clear();
        }
    }
    closeTagPort();
    return false;
}

bool Mk3Reader::attempt(bool download)
{
    // 1-3: nothing of an earlier tag survives; the tag gets the serial reader's device.
    m_dataSet = QM46xMk3TagClass{};
    m_trace.reset();
    m_downloaded = false;
    App_Config& config = appConfig();
    config.Data_From_File = false;
    config.Download_Saved = false;
    if (m_ctx.closeSerialPort)
        m_ctx.closeSerialPort();
    status(portClosed(), QStringLiteral("Port_Closed"));
    log(QStringLiteral("Closed Kalvix comm port"));
    progress(0);
    openTagPort(2000, QStringLiteral("Open ocx port for QM46x Mk3"));
    if (!m_tag.linePower())
        m_tag.setLinePower(true);

    // 4: identity.
    QByteArray bytes;
    qint32 code = m_tag.getIdentity(bytes);
    progress(10);
    if (code != Ok) {
        m_error = mk3ErrorText(code);
        return false;
    }
    m_loggerType = loggerTypeOfIdentity(identityText(bytes));
    if (m_loggerType == 0) {
        m_error = serial::unknownLoggerTypeText();
        return false;
    }
    TAG_SETUP.logger_type = m_loggerType;

    // 5-7: every record, each only while all before it succeeded; the bar moves on regardless.
    FactoryRecord factory;
    LogStatusRecord status;
    CalibrationRecord calibration;
    ConfigRecord cfg;
    StartRecord start;
    QString firmware, owner, userManifest;
    double firstUse = 0;
    auto step = [&code](const std::function<qint32()>& call) {
        if (code == Ok)
            code = call();
    };
    step([&] {
        QByteArray f;
        const qint32 c = m_tag.getFirmware(f);
        firmware = identityText(f).trimmed();
        return c;
    });
    step([&] { return m_tag.getFactoryRecord(factory); });
    progress(20);
    step([&] { return m_tag.getLogStatus(status); });
    progress(30);
    step([&] { return m_tag.getSystemState(m_state); });
    progress(40);
    step([&] { return m_tag.getCalibration(calibration); });
    progress(50);
    step([&] { return m_tag.getConfig(cfg); });
    progress(60);
    step([&] { return m_tag.getStartSettings(start); });
    progress(70);
    step([&] { return m_tag.getOwnerManifest(owner); });
    owner = owner.trimmed();
    progress(80);
    if (isLongManifestFirmware(firmware)) {
        step([&] { return m_tag.getUserManifest(userManifest, 0, false); });
    } else {
        QString first, second;
        step([&] { return m_tag.getUserManifest(first, 0, false); });
        step([&] { return m_tag.getUserManifest(second, 1, false); });
        userManifest = joinedManifestHalves(first, second);
    }
    progress(90);
    step([&] { return m_tag.getFirstUseDate(firstUse); });
    progress(100);
    if (code != Ok) {
        m_error = mk3ErrorText(code);
        return false;
    }

    // 8: the log and reader log. A count beyond what the type holds (its table's, not the tag's
    // own log size) is refused before the log is read, and so are the readings read.
    const int storedType = factory.Model_Code == 1 ? 20 : 21;
    auto beyondMemory = [&](qint64 readings) {
        if (storableReadingCount(storedType, readings))
            return false;
        const LoggerTypeInfo* info = loggerTypeInfo(storedType);
        m_error = readingsBeyondMemoryText(storedType, readings, info ? info->maxStoredReadings : 0);
        log(m_error);
        return true;
    };
    LogReadout readout;
    QVector<ReaderLogClass> readerLog;
    if (download && m_state.Logging_State == 1 && status.Reading_Count >= 1) {
        if (beyondMemory(status.Reading_Count))
            return false;
        code = m_tag.readLog(m_ctx.companyName, readout);
        if (code != Ok) {
            m_error = mk3ErrorText(code);
            log(QStringLiteral("Command Read Log, Error=") + m_error);
            return false;
        }
        if (beyondMemory(readout.samples.size()))
            return false;
        m_downloaded = true;
        TAG_SETUP.Sample_Rate = readout.intervalDays;
        m_tag.getLogStatus(status);
        for (int i = 0; i < status.Reader_Log_Count; ++i) {
            ReaderLogClass entry;
            code = m_tag.getReaderLogEntry(i, entry.nName, entry.nDate);
            if (code != Ok) {
                m_error = mk3ErrorText(code);
                return false;
            }
            entry.nName = entry.nName.trimmed();
            readerLog.append(entry);
        }
    }

    // 9: the data set.
    QM46xMk3TagClass& ds = m_dataSet;
    iButton_Log_Params_Class lp;
    lp.Memory_Size_In_Readings = memorySizeInReadings(factory.Model_Code, cfg.Log_Size);
    // The data set keeps its interval in days, whichever way the read found it: the data
    // files and the graphs count in days, and the issue dialog asks interval() for seconds.
    m_interval = m_downloaded ? SampleInterval::fromDays(readout.intervalDays) : SampleInterval::fromSeconds(cfg.Rate_Secs);
    // Without a log: 0 after a download that found none, the tag's rate for an issue.
    lp.Sample_Rate = m_downloaded ? readout.intervalDays : (download ? 0.0 : cfg.Rate_Secs / 86400.0);
    lp.Readings = m_downloaded ? qint32(readout.samples.size()) : 0;
    lp.Start_Time_Stamp = m_downloaded ? readout.startTime : 0;
    lp.Issued_Time_Stamp = m_downloaded ? readout.issueTime : 0;
    lp.Last_Reading = lp.Start_Time_Stamp + double(lp.Readings - 1) * readout.intervalDays;
    lp.ParameterCount = 1;
    ds.Log_Params = lp;

    Generic_TempRHClass ch;
    ch.Alarm_Enabled = cfg.High_Delay != 0 || cfg.Low_Delay != 0;
    const SetPoints sp = correctedSetPoints(cfg.Alarm_High, cfg.Alarm_Low);
    ch.Alarm_Hi = sp.high;
    ch.Alarm_Lo = sp.low;
    ch.Alarm_Time = cfg.High_Delay;
    ch.Alarm_Time2 = cfg.Low_Delay;
    ch.Trigger_Hi = start.Level_High;
    ch.Trigger_Lo = start.Level_Low;
    ch.Trigger_Start_Enabled = start.Level_Start != 0;
    ch.Channel_Enabled = true;
    ch.Resolution = 1;
    ds.Temp_Channel = ch;

    Graph_Information g;
    g.GraphScale = 0;
    g.InputType = 100;
    g.AlarmsEnabled = ch.Alarm_Enabled;
    g.AlarmHi = sp.high;
    g.AlarmLo = sp.low;
    g.Descriptor = QStringLiteral("CH1");
    g.Custom_Units = QStringLiteral("?");
    g.ShowOnGraph = true;
    g.YaxisIndex = 1;

    if (m_downloaded)
        for (int i = 0; i < readerLog.size(); ++i)
            ds.READERLOG.add(readerLog[i], QString::number(i));

    ds.Serial_No = QString::number(factory.Serial_Number);
    ds.Date_Of_Manufacture = factory.Manufacture_Date;
    ds.logger_type = storedType;
    ds.TypeString = Logger_Type_Name(ds.logger_type);
    ds.HighSecurity = factory.High_Security != 0;
    ds.Firmware = firmware;
    ds.Date_Of_Calibration = calibration.Cal_Date;
    ds.Calibration_Low = calibration.Cal_Low;
    ds.Calibration_High = calibration.Cal_High;
    ds.OwnerManifestText = owner;
    ds.UserManifestText = userManifest;
    ds.Date_of_first_use = firstUse;
    ds.MagneticStart = start.Magnet_Start != 0;
    ds.StartKick = status.Start_Kick;
    ds.TempChecksum = Byte(status.Log_Checksum & 0xFF);
    ds.LEDblinkRate = qint16(cfg.Led_Blink);
    // The issue dialog shows it and the next issue writes it back: a number the read left at 0
    // would be wiped from the tag by an issue that never touched it.
    ds.TagNumber = cfg.Tag_Number;
    ds.PassCodeSet = status.Passcode_Set != 0;
    ds.SystemState = m_state.Logging_State;
    if (serial::ReadProgressView* view = serial::readDialog()) {
        appClock().sleepMs(10);
        view->setCaption(serial::resourceText(355, "Analysing  Data.......Please Wait"));
        view->refresh();
    }

    // 10: the trace, after a download of more than one reading: the readings the log gave, which
    // the data set counts (the status read after the log may count a sample taken since).
    if (m_downloaded && enoughReadingsToKeep(readout.samples.size())) {
        TraceRecord t = TraceRecord::empty();
        t.XData.resize(readout.samples.size());
        QVector<float>& y = t.y(1);
        y.resize(readout.samples.size());
        float highest = -99999, lowest = 99999;
        for (int i = 0; i < readout.samples.size(); ++i) {
            t.XData[i] = readout.startTime + double(i) * readout.intervalDays;
            y[i] = m_tag.temperatureOf(readout.samples[i]);
            highest = std::max(highest, y[i]);
            lowest = std::min(lowest, y[i]);
        }
        t.Trace_Serial_No = ds.Serial_No;
        g.AlarmOccured = ch.Alarm_Enabled && (highest > sp.high || lowest < sp.low);
        m_trace = std::move(t);
    }

    // Times the data file cannot hold (the tag's clock gives any date) are refused here, before
    // anything is kept, not at the save.
    if (const QString refusal =
            timesBeyondFileRefusal(m_trace ? &*m_trace : nullptr, m_trace ? m_trace->XData.size() : 0, ds.READERLOG);
        !refusal.isEmpty()) {
        m_error = refusal;
        log(m_error);
        m_trace.reset();
        return false;
    }

    // 11: the bar runs to full.
    if (serial::ReadProgressView* view = serial::readDialog()) {
        const int stepSize = std::max(1, int(std::lround(view->progressMaximum() / 40.0)));
        double value = view->progressValue();
        while (value < view->progressMaximum()) {
            appClock().sleepMs(25);
            value = std::min<double>(view->progressMaximum(), value + stepSize);
            view->setProgressValue(value);
        }
    }

    // 12: lines; the data set is complete.
    ds.Graph_Info.add(g, QStringLiteral("CH1"));
    ds.HorzLine_Info.add(defaultLines());
    ds.dB_Supports_Horizontal_Lines = true;

    // 14: port closed; when the next sample is due.
    closeTagPort();
    const double intervalDays = m_downloaded ? readout.intervalDays : cfg.Rate_Secs / 86400.0;
    const double now = oledate::fromDateTime(appClock().now());
    m_nextSample = now + intervalDays - status.Secs_Since_Sample / 86400.0;
    // A tag issued with a delayed start takes its first sample when the delay has run.
    const double delayedStart = start.Issue_Time + double(std::max(0, start.Delay_Secs)) / 86400.0;
    m_delayedStart = status.Reading_Count == 0 && start.Delay_Secs > 0 && delayedStart > now ? delayedStart : 0;
    if (m_delayedStart > 0)
        m_nextSample = m_delayedStart;
    m_error.clear();
    return true;
}

} // namespace kalvix::mk3

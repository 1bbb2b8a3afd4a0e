/*
 * Downloads a 1-Wire button logger into a data set, with decoding helpers and limits by type
 * first, the Download steps next and the entry points last. run() repeats attempt() until it is
 * done or has failed; attempt() reads the configuration, decides whether there are enough samples
 * and then reads them. After that run() refuses what a saved file could not hold, and finish()
 * adds the horizontal lines and shows the warnings. m_ds, m_trace and m_record carry the data
 * between the steps, so reset() has to empty them before an attempt. The Download_Button functions
 * put the result into the program's collections.
 */
#include "tagloggers/button/button_download.h"

#include "datafiles/storable_times.h"
#include "platform/clock.h"
#include "platform/netlogger/reading_codec.h"
#include "platform/onewire/onewire_logger.h"
#include "platform/prompt.h"
#include "serial/decode/report_seam.h"
#include "shell/config.h"
#include "shell/download_refusals.h"
#include "shell/helpers/calibration_due.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "tagloggers/button/button_download_steps.h"

#include <cmath>

namespace kalvix::button {

using onewire::OneWireLogger;

// One instance for the whole program, created on first use and handed out by reference, so a hook
// set by one caller holds for the others.
ButtonSeams& buttonSeams()
{
    static ButtonSeams s;
    return s;
}

// Each byte becomes the character with the same code, with no text decoding. The cast to uchar
// keeps bytes above 127 positive: 0xE9 becomes character 233.
QString Bytes_To_Button_Text(const QByteArray& page)
{
    QString text;
    for (char c : page)
        text.append(QChar(uchar(c)));
    return text;
}

// Erased memory turns into as many spaces as it had characters, so code that cuts fields out by
// position still finds the full length.
QString Button_Manifest_Page_Text(const QByteArray& page)
{
    const QString text = Bytes_To_Button_Text(page);
    return isErasedMemoryText(text) ? QString(text.size(), QLatin1Char(' ')) : text;
}

// Reads four bytes, highest first, as seconds and returns them as days: 00 01 FA 40 is 129600
// seconds, which gives 1.5. A negative start, or a page that ends before the fourth byte, gives 0.
double Bytes_To_Button_Date(const QByteArray& page, int start)
{
    if (start < 0 || page.size() < start + 4)
        return 0;
    quint32 seconds = 0;
    for (int i = 0; i < 4; ++i)
        seconds = (seconds << 8) | uchar(page[start + i]);
    return seconds / 86400.0;
}

// A family code not listed here gives no limits at all rather than a default set, so the caller
// has to handle the empty result.
std::optional<FamilyLimits> familyLimits(int familyCode)
{
    switch (familyCode) {
    case 0: case 1: return FamilyLimits{-40, 85, 60, 30};
    case 2: return FamilyLimits{0, 125, 85, 40};
    case 10: case 11: return FamilyLimits{15, 140, 100, 50};
    default: return std::nullopt;
    }
}

// The fewest samples worth downloading, falling as the seconds between samples rise. The bounds
// are inclusive: 10 s needs 5 samples, 11 s needs 4, and anything above 60 s needs 2.
int minimumMission(int rate)
{
    if (rate <= 2)
        return 6;
    if (rate <= 10)
        return 5;
    if (rate <= 30)
        return 4;
    if (rate <= 60)
        return 3;
    return 2;
}

// Picks a count from the rate, then lowers it until at least two readings are left over or it
// reaches 0. At a rate of 5 the count is 4: six readings keep it at 4, five readings lower it to
// 3, and a single reading lowers it to 0.
int fastReadingTrim(int rate, int readings)
{
    if (rate >= 60)
        return 0;
    int k = rate <= 2 ? 5 : rate <= 6 ? 4 : rate < 10 ? 3 : rate < 30 ? 2 : 1;
    while (k + 1 >= readings && k > 0)
        --k;
    return k;
}

namespace downloadsteps {

void log(const QString& text) { Write_Log(text); }

// Waits only if a pause hook is set; without one the download runs straight through.
void pause(int ms)
{
    if (buttonSeams().pause)
        buttonSeams().pause(ms);
}

QString lang(const char* section, const char* key)
{
    return Language_Text(QLatin1String(section), QLatin1String(key));
}

// The progress window is optional: with none open, only the log entry is left, and that only if
// asked for.
void caption(const QString& text, bool logged)
{
    if (serial::ReadProgressView* view = serial::readDialog()) {
        view->setCaption(text);
        view->refresh();
    }
    if (logged)
        log(text);
}

// Encodes the value as a stored reading and decodes it again, so the result is what the stored
// form can hold. If either conversion fails, the value comes back unchanged.
float quantise(float value, qint32 inputType)
{
    const std::optional<qint32> raw = netlogger::Encode_Reading(value, inputType, 0);
    if (!raw)
        return value;
    return netlogger::Decode_Reading(*raw, inputType, 0).value_or(value);
}

float round2(double v) { return float(roundHalfEven(v, 2)); }
float round1(double v) { return float(roundHalfEven(v, 1)); }

QString Download::logReadError() const
{
    return m_download ? Language_Text_Or("QM20_SERIES_ERROR", "LOGGED_DATA", "Error obtaining logged data")
                      : Language_Text_Or("QM20_SERIES_ERROR", "LOGGER_CONFIGURATION",
                                         "Error obtaining logger configuration");
}

// Adds the cause after a blank line. The two causes need different advice: an adapter that lacks
// the function will not gain it by trying again, while a missing answer may come on the next try.
// With no known cause the text stays as it is.
QString Download::withReason(const QString& text, onewire::CallFailure why) const
{
    switch (why) {
    case onewire::CallFailure::NotOffered:
        return text + QStringLiteral("\r\n\r\n")
               + Language_Text_Or("QM20_SERIES_ERROR", "ADAPTER_CANNOT_READ",
                                  "This 1-Wire adapter cannot read the readings of a %1 logger, so they cannot be "
                                  "downloaded through it. They stay on the logger, which was left as it was.")
                     .arg(modelName(m_type));
    case onewire::CallFailure::NoAnswer:
        return text + QStringLiteral("\r\n\r\n")
               + Language_Text_Or("QM20_SERIES_ERROR", "NO_ANSWER",
                                  "The 1-Wire adapter or the logger on it did not answer. Check that the logger sits "
                                  "on the adapter and that the adapter is connected, then try again.");
    case onewire::CallFailure::None:
        break;
    }
    return text;
}

// The result carries no data set. The text always goes into error, and into message as well only
// when alsoMessage is set.
ButtonDownload Download::fail(const QString& error, bool alsoMessage)
{
    ButtonDownload r;
    r.error = error;
    r.message = alsoMessage ? error : QString();
    return r;
}

// Empties what an earlier attempt may have half filled, so two attempts never mix in one data set.
// The retry counter and m_message are left alone, as they have to outlive an attempt.
void Download::reset()
{
    appConfig().Ask_Log_Descriptor = true;
    if (m_variant != Variant::Humidity)
        appConfig().RH_Read = false;
    m_ds = iButton_Class{};
    m_trace.reset();
    m_record = ButtonReadRecord{};
    pause(10);
}

ButtonDownload Download::run()
{
    if (m_variant == Variant::Basic)
        reset();
    for (;;) {
        if (m_variant != Variant::Basic) {
            // Counted down before the attempt. If it stands at 5 on entry and nothing else changes
            // it, attempts run at 4, 3, 2 and 1, and the download gives up at 0.
            --m_counter;
            // On the last retries the serial number is compared again, so that the readings of
            // another logger put on the adapter meanwhile do not end up under this one's number.
            if (m_counter < 3) {
                pause(1);
                m_logger.deviceReady();
                if (m_logger.serialNumber() != m_serial)
                    return fail(lang("READ_BUTTON", "SERIAL_MISMATCH"));
            }
            pause(1);
            log(QStringLiteral("Retries remaining = %1").arg(m_counter));
            if (m_counter < 1) {
                caption(QStringLiteral("Retrying....") + lang("READ_BUTTON", "DOWNLOAD_CONFIGURATION"));
                pause(100);
                log(QStringLiteral("Used all retries"));
                return fail(lang("QM20_SERIES_ERROR", "ERROR_READING") + QStringLiteral(", ")
                                + lang("QM20_SERIES_ERROR", "SERIAL") + m_serial,
                            true);
            }
            reset();
        }
        const Outcome o = attempt();
        if (o == Outcome::NextAttempt)
            continue;
        // The attempt leaves its reason in m_message, as attempt() does for a missing sample
        // count; here it becomes the error.
        if (o == Outcome::Failed) {
            ButtonDownload r;
            r.error = m_message;
            return r;
        }
        break;
    }
    // The rule the open of the saved download applies: nothing is kept that would not open.
    const qint32 readings = m_ds.Log_Params ? m_ds.Log_Params->Readings : 0;
    if (!storableReadingCount(m_type, readings)) {
        const LoggerTypeInfo* info = loggerTypeInfo(m_type);
        return fail(readingsBeyondMemoryText(m_type, readings, info ? info->maxStoredReadings : 0));
    }
    // The same for its times: a clock the file cannot hold is refused here, not at the save.
    const QString refusal = timesBeyondFileRefusal(m_trace ? &*m_trace : nullptr, readings, m_ds.READERLOG);
    if (!refusal.isEmpty()) {
        log(refusal);
        return fail(refusal);
    }
    // Runs only after both refusals, so a download that is dropped gets no calibration or sample
    // warning.
    finish();
    ButtonDownload r;
    r.message = m_message;
    // Moved out, not copied: after this the object's own data set and trace are no longer usable.
    r.dataSet = std::move(m_ds);
    r.trace = std::move(m_trace);
    return r;
}

// Done does not mean that readings came: a download that was not asked for, or one with too few
// samples, also ends in Done with the configuration alone.
Outcome Download::attempt()
{
    const Outcome config = readConfiguration();
    if (config != Outcome::Done)
        return config;

    // A backend that cannot count the mission's samples cannot download them either: saying
    // "too few readings" would blame the logger.
    if (m_download && !m_mission.complete) {
        log(QStringLiteral("1-Wire: no sample count (") + m_countError + QLatin1Char(')'));
        m_message = withReason(logReadError(), m_countFailure);
        log(m_message);
        return Outcome::Failed;
    }

    // Minimum mission.
    const qint32 count = m_mission.missionSampleCount;
    if (m_variant == Variant::Basic) {
        // Basic needs only two samples, whatever the rate, and gives no message when there are
        // fewer.
        if (!m_download || count <= 1)
            return Outcome::Done;
    } else {
        const int minimum = minimumMission(m_rateSeconds);
        log(QStringLiteral("Min Mission = %1").arg(minimum));
        // At 5 s between samples the minimum is 5, so a mission of 4 stops here with a message; at
        // 120 s two samples are enough.
        if (!m_download || count < minimum) {
            if (m_download)
                m_message = lang("READ_BUTTON", "TOO_FEW_READINGS");
            return Outcome::Done;
        }
    }
    if (m_variant != Variant::Temperature)
        log(QStringLiteral("download data"));
    return m_variant == Variant::Humidity ? readHumidityLogs() : readTemperatureLogs();
}

void Download::finish()
{
    appConfig().Ask_Log_Descriptor = true;
    if (serial::ReadProgressView* view = serial::readDialog())
        view->setProgressValue(view->progressMaximum());

    const QVariant stored = Get_User_Setting(kAppTitle, QStringLiteral("HorzLine"), QStringLiteral("Color"),
                                             QStringLiteral("198"));
    // A stored text that is empty or not a whole number leaves this false, and the default colour
    // is used.
    bool numeric = false;
    const int colour = stored.toString().trimmed().toInt(&numeric);
    const qint32 lineColour = numeric ? colour : 198;   // RGB(198, 0, 0)

    const App_Config& c = appConfig();
    const int axes = m_variant == Variant::Humidity ? Max_Yaxis_Index(DataSet(m_ds)) : 1;
    // The search for an axis starts after the graph found for the one before, which relies on the
    // graphs being in axis order. With graphs on axes 1, 1, 2, axis 1 takes item 1, and axis 2
    // starts at item 2 and takes item 3. If none matches, the start stays where it was.
    int from = 1;
    for (int v = 1; v <= axes; ++v) {
        Horizontal_Lines h;
        h.YaxisIndex = Byte(v);
        h.Horizontal_Line_A_Value = kNoHorizontalLine;
        h.Horizontal_Line_B_Value = kNoHorizontalLine;
        // Gives each line its own number across the axes: 2 and 3 for axis 1, 4 and 5 for axis 2.
        h.Horizontal_Line_A_Index = Byte(2 * v);
        h.Horizontal_Line_B_Index = Byte(2 * v + 1);
        h.Horizontal_Line_A_Color = lineColour;
        h.Horizontal_Line_B_Color = lineColour;
        for (int i = from; i <= m_ds.Graph_Info.count(); ++i) {
            if (m_ds.Graph_Info.item(i).YaxisIndex == v) {
                h.GraphScale = m_ds.Graph_Info.item(i).GraphScale;
                from = i + 1;
                break;
            }
        }
        // Only an axis with scale 0 takes the configured lines; on the others both values stay at
        // kNoHorizontalLine.
        if (h.GraphScale == 0) {
            if (c.Hor_Line_A_Enabled) {
                h.Horizontal_Line_A_Show_On_Graph = true;
                h.Horizontal_Line_A_Value = round2(c.Hor_Line_A_Value);
                h.Horizontal_Line_A_Comment = c.Hor_Line_A_Comment.trimmed();
                // The line's value is shown only where the user gave no comment; a comment of
                // blanks counts as none.
                h.Horizontal_Line_A_Show_Values_In_Comment = h.Horizontal_Line_A_Comment.isEmpty();
            }
            if (c.Hor_Line_B_Enabled) {
                h.Horizontal_Line_B_Show_On_Graph = true;
                h.Horizontal_Line_B_Value = round2(c.Hor_Line_B_Value);
                h.Horizontal_Line_B_Comment = c.Hor_Line_B_Comment.trimmed();
                h.Horizontal_Line_B_Show_Values_In_Comment = h.Horizontal_Line_B_Comment.isEmpty();
            }
        }
        m_ds.HorzLine_Info.add(h);
    }
    m_ds.Enclosure_Compensated = 0;
    m_ds.dB_Supports_Horizontal_Lines = true;
    pause(10);

    // The age is taken in whole days with 30 to a month. With an interval of 12, day 360 gives
    // exactly 12 and no warning, while day 361 does. An interval of 0 turns the check off.
    const double today = oledate::fromDateTime(appClock().now());
    // A calibration date of 0 means none is known (OWFS cannot read the record): not overdue.
    if (c.Cal_Interval != 0 && calibrationDateKnown(m_ds.Date_Of_Calibration)
        && std::floor(today - m_ds.Date_Of_Calibration) / 30.0 > c.Cal_Interval) {
        MessageRequest box;
        box.title = kApplicationTitle;
        // Said with the logger it is about, as for the other families.
        box.text = resText(1457) + QLatin1Char('\n') + resText(1456) + QStringLiteral("\n\n")
                   + Language_Text(QStringLiteral("MULTI_GRAPH"), QStringLiteral("SERIAL")) + QLatin1Char(' ')
                   + m_ds.Serial_No.trimmed();
        box.icon = PromptIcon::Information;
        prompts().message(box);
    }
    // Independent of the calibration warning, so both boxes can appear one after the other.
    // Neither stops the download.
    if (m_ds.Total_Samples_Since_New >= 1000000) {
        MessageRequest box;
        box.title = kApplicationTitle;
        box.text = resText(1455) + QLatin1Char('\n') + resText(1456);
        box.icon = PromptIcon::Exclamation;
        prompts().message(box);
    }
    if (m_variant == Variant::Humidity)
        appConfig().Temperature_Readings = true;
}

} // namespace downloadsteps

namespace {

// The download into the program's collections: item 1 and, with readings, Trace_Data(0).
QString store(ButtonDownload d, QString* message)
{
    // Cleared before the outcome is looked at, so a failed download leaves the collection empty
    // and not with the previous logger in it.
    Logger_Collection().clear();
    // An empty message leaves the caller's text as it was.
    if (message && !d.message.isEmpty())
        *message = d.message;
    if (!d.dataSet)
        return d.error;
    // Copied before the data set is moved into the collection, as its serial number could not be
    // relied on afterwards.
    const QString key = d.dataSet->Serial_No;
    Logger_Collection().add(std::move(*d.dataSet), key);
    if (d.trace) {
        Trace_Data().clear();
        Trace_Data().push_back(std::move(*d.trace));
    }
    return d.error;
}

} // namespace

// Leaves the program's collections alone and works on whichever logger it is given; storing the
// result is up to the caller.
ButtonDownload downloadButton(OneWireLogger& logger, bool download, const QString& serial, int loggerType)
{
    return downloadsteps::Download(logger, download, serial, loggerType).run();
}

// The three entry points pass on the same arguments, so the logger type and not the function
// called tells Download what to read. This one differs in dropping the message.
QString Download_Button_Basic(bool download, const QString& serial, int loggerType)
{
    return store(downloadButton(onewire::programLogger(), download, serial, loggerType), nullptr);
}

QString Download_Button_Temperature(bool download, const QString& serial, int loggerType, QString& message)
{
    return store(downloadButton(onewire::programLogger(), download, serial, loggerType), &message);
}

QString Download_Button_Humidity(bool download, const QString& serial, int loggerType, QString& message)
{
    return store(downloadButton(onewire::programLogger(), download, serial, loggerType), &message);
}

} // namespace kalvix::button

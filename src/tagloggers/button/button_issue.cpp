/*
 * Programs a 1-Wire button logger for a new mission and answers with an empty string on success or
 * with the message to show. Issue_Button_Logger checks the adapter and the button, compares the
 * button's serial with the data set held in Logger_Collection, and hands over to programButton,
 * whose short-lived Programmer takes the steps in a fixed order. The first step that returns text
 * ends the run, so the check that writes nothing comes first and the mission is stopped after the
 * last question to the user. The refusal check and the calibration write derive the calibration
 * from the same request, so they agree on whether one is written. The remaining functions turn
 * dialog texts into page bytes, sample intervals and alarm levels.
 */
#include "shell/helpers/temperature.h"
#include "tagloggers/button/button_issue.h"

#include "datafiles/model/logger_collection.h"
#include "platform/clock.h"
#include "platform/onewire/alarm_levels.h"
#include "platform/onewire/onewire_logger.h"
#include "platform/prompt.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/logger_types.h"
#include "tagloggers/button/button_download.h"
#include "tagloggers/button/button_read.h"
#include "tagloggers/history/device_history.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvix::button {

namespace {

using onewire::IssueStep;
using onewire::MissionSettings;
using onewire::OneWireLogger;
using onewire::UserCalibration;

enum class Kind { Basic, Temperature, Humidity };

// Type 11 is Basic and 19 is Humidity; any other number, an unknown type included, is handled as
// Temperature.
Kind kindOf(int loggerType)
{
    if (loggerType == 11)
        return Kind::Basic;
    return loggerType == 19 ? Kind::Humidity : Kind::Temperature;
}

// One English text for both the log and the device history; calibrationFailed looks up the user's
// wording separately.
const QString kCalibrationFailed = QStringLiteral("User Calibration update failed");

// The dialog's boxes by the forms' one rule, as the dialog itself read them.
std::optional<double> numberOf(const QString& text, QChar decimal) { return parseLocaleNumber(text, decimal); }

// Unwritten, the owner manifest page reads as erased memory; "U" fills mark it blank too.
bool blankOwnerManifest(const QString& text)
{
    // The comparison string is as long as the text, so a run of "U" of any length counts as blank,
    // while one differing character makes the page written.
    return text.isEmpty() || isErasedMemoryText(text) || text == QString(text.size(), QLatin1Char('U'));
}

double round2(double v) { return roundHalfEven(v, 2); }

// The button's stored user calibration passed its check (an issue keeps it unless asked not to).
bool storedCalibrationSound(const iButton_Class& ds)
{
    // The list counts from 1, and emptiness is tested first so that item(1) is asked of a filled
    // list. No record at all therefore counts as unsound, just like a failed checksum.
    return !ds.UserCal.isEmpty() && ds.UserCal.item(1).Checksum_Good != 0;
}
double celsius(double shown, bool fahrenheit) { return fahrenheit ? fahrenheitToCelsius(shown) : shown; }
// Offsets are differences of temperature: 1 degree F is 5/9 degree C, with no 32 taken off.
double celsiusOffset(double shown, bool fahrenheit) { return fahrenheit ? shown * 5.0 / 9.0 : shown; }

// Carries one issue from start to end. It holds references to the logger, data set, request and
// context, so it must not outlive the call that made it. The data set is not const because
// ownerManifest stores the owner text in it.
class Programmer {
public:
    Programmer(OneWireLogger& logger, iButton_Class& ds, const ButtonIssueRequest& request,
               const ButtonIssueContext& context)
        : m_logger(logger), m_ds(ds), m_req(request), m_ctx(context), m_kind(kindOf(ds.logger_type))
    {
        const LoggerTypeInfo* info = loggerTypeInfo(ds.logger_type);
        // An unknown logger type leaves the family at -1, and that value goes on to the adapter
        // check, the alarm range and the history record.
        m_family = info ? info->oneWireFamily : -1;
    }

    // Each step returns an empty string to go on or a message that ends the issue. The order
    // matters: what stands before stopAndClear can still fail with the running mission and its
    // readings in place, what follows cannot.
    QString run()
    {
        if (QString e = refusal(); !e.isEmpty())
            return e;
        // Settled while the old mission still runs, so a page that cannot be read or written ends
        // the issue before any readings are lost.
        if (QString e = ownerManifest(); !e.isEmpty())
            return e;
        pause(10);
        if (QString e = stopAndClear(); !e.isEmpty())
            return e;
        if (QString e = calibration(); !e.isEmpty())
            return e;

        // Starts from the settings the logger object already holds, so fields not assigned below
        // keep their values; for Basic and Temperature buttons that includes the humidity fields.
        MissionSettings s = m_logger.missionSettings();
        s.sampleRateSeconds = issueSampleInterval(m_ds.logger_type, m_req);
        // Worked out here, after the owner question and the clearing, so that time spent on those
        // does not push the start later than the chosen moment.
        s.startDelayMinutes = startDelay();
        s.rolloverEnabled = !m_req.stopWhenFull;
        s.temperatureAlarmsEnabled = true;
        // Basic buttons get 0 whatever the dialog says; the others get 1 unless low resolution was
        // chosen.
        s.temperatureResolution = m_kind == Kind::Basic || m_req.lowResolution ? 0 : 1;
        s.startOnAlarm = m_kind != Kind::Basic && m_req.startOnAlarm;
        const auto [low, high] = temperatureAlarmRange();
        // A box without a number stands for -999, which the range's lower end then replaces: with
        // a range of -40 to 85 an empty low box gives -40. The typed level is converted to degrees
        // C before the comparison because the range is in degrees C.
        s.temperatureAlarmLow = float(std::max(low, celsius(alarm(m_req.lowAlarmText, -999), m_req.fahrenheit)));
        // The mirror case: 9999 for an empty box lies above the range even after conversion from
        // degrees F, so the upper end is taken.
        s.temperatureAlarmHigh = float(std::min(high, celsius(alarm(m_req.highAlarmText, 9999), m_req.fahrenheit)));
        if (m_kind == Kind::Humidity) {
            s.temperatureLogging = true;
            s.humidityLogging = m_req.humidityChannel;
            // Humidity levels have no scale to convert. An unreadable box gives the widest limit,
            // 100 here and 0 for the low one, and a typed 120 becomes 100.
            s.humidityAlarmHigh = float(std::clamp(alarm(m_req.highHumidityAlarmText, 100), 0.0, 100.0));
            s.humidityAlarmLow = float(std::clamp(alarm(m_req.lowHumidityAlarmText, 0), 0.0, 100.0));
            s.humidityAlarmsEnabled = true;
        }

        if (!m_logger.deviceReady())
            return resText(1459);
        // Filled from the same settings object that is sent to the button, so the history shows
        // the values after clamping and not the dialog's texts. The sample count is taken before
        // the new mission starts.
        history::IssueRecord record;
        record.serial = m_ds.Serial_No.trimmed();
        record.familyCode = m_family;
        record.sampleRateSeconds = s.sampleRateSeconds;
        record.memoryMode = s.rolloverEnabled ? 1 : 0;
        record.resolution = s.temperatureResolution;
        record.startOnAlarm = s.startOnAlarm;
        record.humidityEnabled = m_kind == Kind::Humidity && s.humidityLogging;
        record.samplesSinceNew = m_logger.missionState().deviceSampleCount;

        if (m_kind == Kind::Basic)
            line(resText(1468) + QString::number(m_ds.Total_Samples_Since_New));
        // A button that does not take the settings must not be started with its old ones.
        if (!m_logger.setMissionSettings(s))
            return resText(1459);
        line(resText(1465));

        // A Basic button gets three tries at starting, the others one.
        if (!attempt(m_kind == Kind::Basic ? 3 : 1, [this] { return m_logger.startMission(); }))
            return resText(1466);

        record.issueTime = oledate::fromDateTime(appClock().now());
        // A page that cannot be read is passed on as an empty byte array and does not fail the
        // issue, since the mission has already been started.
        record.dateOfCalibration = Bytes_To_Button_Date(m_logger.readPage(2).value_or(QByteArray()), 0);
        record.dateOfManufacture = Bytes_To_Button_Date(m_logger.readPage(1).value_or(QByteArray()), 0);
        // Recorded as soon as the start is accepted and before the checks and manifest writes
        // below, so a message returned from here on belongs to an issue that is already in the
        // history.
        history::RMA_Log_Issue(record);

        if (!m_logger.deviceReady())
            return resText(1467);
        // The accepted start command is not enough: the button must answer again and report a
        // running mission before the issue goes on.
        if (!m_logger.missionState().running)
            return resText(1466);
        for (const int index : {0, 1}) {
            const QString& box = index == 0 ? m_req.manifest0 : m_req.manifest1;
            if (!manifestLine(m_ds, index).untouched(box) && !m_logger.writePage(4 + index, buttonPageBytes(box)))
                return resText(1473);
        }
        line(resText(1474));
        return {};
    }

private:
    void line(const QString& text)
    {
        // The context's callbacks may be empty, and calling an empty std::function throws, hence
        // the test here and in pause.
        if (m_ctx.progressLine)
            m_ctx.progressLine(text);
    }
    void pause(int ms)
    {
        if (m_ctx.pause)
            m_ctx.pause(ms);
    }
    // Runs the step until it succeeds, at most the given number of times. The 25 ms wait comes
    // between tries and not after the last, so three failures wait 50 ms in total.
    bool attempt(int times, const std::function<bool()>& step)
    {
        for (int i = 0; i < times; ++i) {
            if (i > 0)
                pause(25);
            if (step())
                return true;
        }
        return false;
    }

    // A stopped and cleared button cannot be put back: before the first write the backend is
    // asked about every step this issue takes (the issue dialog asked before it was offered;
    // the button on the adapter and the form's calibration may differ now).
    QString refusal()
    {
        // An unsound stored record gives ReplacingUnsound even when the user typed new values,
        // because the write is then needed either way. Asked is kept for a write the user could
        // drop, which issueRefusal uses for its closing hint.
        const CalibrationWrite calibration = !newCalibration() ? CalibrationWrite::None
                                             : storedCalibrationSound(m_ds) ? CalibrationWrite::Asked
                                                                            : CalibrationWrite::ReplacingUnsound;
        return issueRefusal(m_logger, m_ds, calibration);
    }

    // Leaves a page that already has text alone and otherwise asks once for a text and writes it.
    // Both the text found and the text written end up in the data set.
    QString ownerManifest()
    {
        // A page that could not be read is not known to be blank: the one-time page is never
        // written on a guess.
        const std::optional<QByteArray> page = m_logger.readPage(3);
        if (!page)
            return resText(1459);
        const QString text = Bytes_To_Button_Text(*page).trimmed();
        m_ds.OwnerManifestText = text;
        if (!blankOwnerManifest(text))
            return {};
        MessageRequest ask;
        ask.text = resText(1482) + QStringLiteral("\n\n") + resText(1483);
        ask.icon = PromptIcon::Question;
        ask.buttons = PromptButtons::YesNo;
        std::optional<QString> typed;
        // Answering No, or having no window callback, leaves the text unset. The page is still
        // written then, with the substitute text from ownerManifestWritten.
        if (prompts().message(ask) == PromptResult::Yes && m_ctx.askOwnerManifest)
            typed = m_ctx.askOwnerManifest();
        m_ds.OwnerManifestText = ownerManifestWritten(typed.value_or(QString()));
        if (!m_logger.writePage(3, buttonPageBytes(m_ds.OwnerManifestText)))
            return resText(1472);
        return {};
    }

    QString stopAndClear()
    {
        if (m_logger.missionState().running) {
            line(resText(1460));
            // Clearing or programming over a mission that did not stop would leave it running
            // with its old settings.
            if (!m_logger.stopMission())
                return resText(1459);
            line(resText(1461));
        } else {
            line(resText(1462));
        }
        // Reached with the mission stopped, or with none running. A Basic button gets three tries
        // at clearing, the others one.
        if (!attempt(m_kind == Kind::Basic ? 3 : 1, [this] { return m_logger.clearMemory(); }))
            return resText(1463);
        line(resText(1464));
        return {};
    }

    // The user calibration this issue writes; nullopt when the stored one stays.
    std::optional<UserCalibration> newCalibration() const
    {
        // Called once by refusal and again by calibration. It reads just the request and the
        // stored calibration, which the steps in between do not change, so both calls give the
        // same answer.
        const bool sound = storedCalibrationSound(m_ds);
        const bool f = m_req.fahrenheit;
        const QChar d = m_req.decimal;
        auto shown = [d](const QString& t, double otherwise) { return numberOf(t, d).value_or(otherwise); };
        // What the labels show, in degrees C; an unsound stored record starts from scratch.
        double tg = 1, to = 0, hg = 1, ho = 0;
        // Gain 1 and offset 0 change nothing, so they serve as the start when the stored record is
        // unsound; the labels are then ignored. Humidity values are taken over just for humidity
        // buttons.
        if (sound) {
            tg = shown(m_req.currentTemperatureGain, 1);
            to = celsiusOffset(shown(m_req.currentTemperatureOffset, 0), f);
            if (m_kind == Kind::Humidity) {
                hg = shown(m_req.currentHumidityGain, 1);
                ho = shown(m_req.currentHumidityOffset, 0);
            }
        }
        // A box counts as edited when it holds a number that differs from the label's number, so
        // "1.0" beside "1" is no edit and neither is an empty box. If the label holds no number,
        // any number in the box is an edit.
        auto edited = [d](const QString& box, const QString& label) {
            const std::optional<double> b = numberOf(box, d);
            return b && b != numberOf(label, d);
        };
        const bool tgEdited = edited(m_req.newTemperatureGain, m_req.currentTemperatureGain);
        const bool toEdited = edited(m_req.newTemperatureOffset, m_req.currentTemperatureOffset);
        // On a Temperature button an edit of either box takes both boxes. The gain box then falls
        // back on the present gain when it holds no number, the offset box on 0.
        const bool takeBoth = m_kind == Kind::Temperature && (tgEdited || toEdited);
        if (tgEdited || takeBoth)
            tg = shown(m_req.newTemperatureGain, tg);
        // Rounded to two decimals in the scale the user typed in and converted afterwards: 0.904
        // in degrees F becomes 0.90 and then 0.5 in degrees C. Converting first would round a
        // different number.
        if (toEdited || takeBoth)
            to = celsiusOffset(round2(shown(m_req.newTemperatureOffset, 0)), f);
        bool anyEdited = tgEdited || toEdited;
        if (m_kind == Kind::Humidity) {
            if (edited(m_req.newHumidityGain, m_req.currentHumidityGain)) {
                hg = shown(m_req.newHumidityGain, hg);
                anyEdited = true;
            }
            if (edited(m_req.newHumidityOffset, m_req.currentHumidityOffset)) {
                ho = round2(shown(m_req.newHumidityOffset, 0));
                anyEdited = true;
            }
        }
        // With a sound record and no edit nothing is written. An unsound record gets past this
        // test without any edit and is replaced by the neutral values.
        if (!anyEdited && sound)
            return std::nullopt;

        UserCalibration cal;
        cal.temperatureGain = float(tg);
        cal.temperatureOffset = float(to);
        cal.humidityGain = float(hg);
        cal.humidityOffset = float(ho);
        return cal;
    }

    QString calibration()
    {
        const std::optional<UserCalibration> wanted = newCalibration();
        if (!wanted)
            return {};
        const UserCalibration cal = *wanted;
        // Basic and Humidity buttons get a single write, judged by the call's own answer and not
        // read back.
        if (m_kind != Kind::Temperature) {
            if (!m_logger.setUserCalibration(cal))
                return calibrationFailed();
            line(QStringLiteral(" Sending new user calibration information"));
            return {};
        }
        // A Temperature button gets up to three rounds of writing, checking that it answers and
        // reading the values back, with 10 ms before the second and third. A failure at any point
        // of a round leads to the next one.
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                pause(10);
            const bool written = m_logger.setUserCalibration(cal);
            line(QStringLiteral(" Sending new user calibration information"));
            if (!written || !m_logger.deviceReady())
                continue;
            // Compared with a tolerance because the values read back need not be identical: for a
            // gain of 1.005, a returned 1.004 passes and 1.003 does not. The offset may differ by
            // about 0.01.
            const std::optional<UserCalibration> back = m_logger.userCalibration();
            // Either way off counts, and so does a changed sign.
            if (back && std::abs(cal.temperatureGain - back->temperatureGain) <= 0.0011
                && std::abs(cal.temperatureOffset - back->temperatureOffset) <= 0.011) {
                Write_Log(QStringLiteral("User Calibration updated"));
                return {};
            }
        }
        return calibrationFailed();
    }

    // A calibration the button did not take fails the issue, and the device history says so.
    QString calibrationFailed()
    {
        // The log gets its line in any case; the device history gets one just when Open_RMA_Record
        // returns something that is not empty.
        Write_Log(kCalibrationFailed);
        const QString serial = m_ds.Serial_No.trimmed();
        // The device history keeps the program's own English; the user reads it in the
        // interface language.
        if (!history::Open_RMA_Record(serial, m_family).isEmpty())
            history::RMA_Log_Error(serial, kCalibrationFailed, oledate::fromDateTime(appClock().now()));
        return Language_Text_Or("ISSUE_BUTTON", "CALIBRATION_FAILED", "User Calibration update failed");
    }

    qint32 startDelay() const
    {
        if (!m_req.delayedStart)
            return 0;
        // Counted in whole minutes from now, so 100 seconds become 2 minutes. A chosen time that
        // has already passed gives a negative number, which the clamp turns into 0, the same as
        // starting at once.
        const qint64 seconds = appClock().now().secsTo(*m_req.delayedStart);
        // The limits are the largest counts that 16 and 24 bits hold. Both fit the qint32
        // returned, and the clamp is done in 64 bits before narrowing.
        const qint64 maximum = m_kind == Kind::Basic ? 65535 : 16777215;
        return qint32(std::clamp<qint64>(roundHalfEvenToInteger(double(seconds) / 60.0), 0, maximum));
    }

    // Returns the number as typed, with no change of scale: callers convert temperatures
    // themselves, and the humidity levels need no conversion.
    double alarm(const QString& text, double otherwise) const
    {
        return numberOf(text, m_req.decimal).value_or(otherwise);
    }

    std::pair<double, double> temperatureAlarmRange() const
    {
        // A family without a known range is limited to -40 to 85 degrees C.
        const onewire::AlarmLevelRange r = onewire::alarmLevelRange(m_family).value_or(onewire::AlarmLevelRange{-40, 85});
        return {r.minimum, r.maximum};
    }

    OneWireLogger& m_logger;
    iButton_Class& m_ds;
    const ButtonIssueRequest& m_req;
    const ButtonIssueContext& m_ctx;
    Kind m_kind;
    int m_family = -1;
};

} // namespace

// Collects the steps this issue would take, asks the adapter about each, and puts those it cannot
// do into one message. An empty answer means that each step was confirmed.
QString issueRefusal(OneWireLogger& logger, const iButton_Class& dataSet, CalibrationWrite calibration)
{
    // One step to ask about. The page matters for WritePage and is 0 for the other steps; the key
    // also serves to recognise steps that share one wording.
    struct Need {
        IssueStep step;
        int page;
        const char* key;      // [ISSUE_BUTTON]
        const char* english;  // its English text, also the log's
    };
    QList<Need> needs;
    if (logger.missionState().running)
        needs.append({IssueStep::StopMission, 0, "CANNOT_STOP", "stop the mission it is logging"});
    needs.append({IssueStep::ClearMemory, 0, "CANNOT_CLEAR", "clear its memory"});
    if (calibration != CalibrationWrite::None)
        needs.append({IssueStep::UserCalibration, 0, "CANNOT_CALIBRATE", "write a new user calibration"});
    needs.append({IssueStep::MissionSettings, 0, "CANNOT_PROGRAM", "program its mission settings"});
    needs.append({IssueStep::StartMission, 0, "CANNOT_START", "start its mission"});
    // The owner page is a needed write just when it was read and found blank. If it cannot be read
    // nothing is added here; the issue itself then stops at that page in ownerManifest.
    const std::optional<QByteArray> owner = logger.readPage(3);
    if (owner && blankOwnerManifest(Bytes_To_Button_Text(*owner).trimmed()))
        needs.append({IssueStep::WritePage, 3, "CANNOT_OWNER", "write its owner manifest"});
    // Both manifest pages are asked about even though the run skips lines the user left alone,
    // because this check does not see the boxes.
    needs.append({IssueStep::WritePage, 4, "CANNOT_MANIFEST", "write its user manifest"});
    needs.append({IssueStep::WritePage, 5, "CANNOT_MANIFEST", "write its user manifest"});

    const LoggerTypeInfo* info = loggerTypeInfo(dataSet.logger_type);
    const int family = info ? info->oneWireFamily : -1;
    const QString model = modelName(dataSet.logger_type);
    const QString nothingWritten =
        Language_Text_Or("ISSUE_BUTTON", "NOTHING_WRITTEN", "Nothing was written to the logger: it goes on as it was.");
    // Holds pointers into needs, so needs must not grow or change once this list is being filled.
    QList<const Need*> cannot;
    for (const Need& need : needs) {
        // Three answers are possible: yes, no, and no value when the adapter did not reply. A
        // missing reply ends the check at once with its own message, even if an earlier step was
        // already denied.
        const std::optional<bool> can = logger.canDo(need.step, family, need.page);
        if (!can) {
            Write_Log(QStringLiteral("Issue refused: the adapter did not say what it can do (") + logger.lastError()
                      + QLatin1Char(')'));
            return Language_Text_Or("ISSUE_BUTTON", "ADAPTER_SILENT",
                                    "The 1-Wire adapter did not say whether it can issue a %1 logger: it did not "
                                    "answer. Check that the adapter is connected, then try again.")
                       .arg(model)
                   + QStringLiteral("\n\n") + nothingWritten;
        }
        // Pages 4 and 5 share one key, so an adapter that can write neither gives one bullet and
        // not two. The keys are compared by content, not by address.
        const bool named = std::any_of(cannot.cbegin(), cannot.cend(),
                                       [&need](const Need* n) { return qstrcmp(n->key, need.key) == 0; });
        if (!*can && !named)
            cannot.append(&need);
    }
    if (cannot.isEmpty())
        return {};
    // Two versions are built side by side: English words for the log and the interface language
    // for the user.
    QStringList logged;
    QString words =
        Language_Text_Or("ISSUE_BUTTON", "ADAPTER_CANNOT", "This 1-Wire adapter cannot issue a %1 logger. It cannot:")
            .arg(model);
    for (const Need* n : cannot) {
        logged << QLatin1String(n->english);
        words += QStringLiteral("\n  \u2022 ") + Language_Text_Or("ISSUE_BUTTON", n->key, n->english);
    }
    Write_Log(QStringLiteral("Issue refused: the adapter cannot ") + logged.join(QStringLiteral(", ")));
    words += QStringLiteral("\n\n") + nothingWritten;
    // The one step the user chose: the issue goes ahead without it.
    if (calibration == CalibrationWrite::Asked && cannot.size() == 1
        && cannot.first()->step == IssueStep::UserCalibration)
        words += QStringLiteral("\n") + Language_Text_Or("ISSUE_BUTTON", "KEEP_CALIBRATION",
                                                        "Leave the user calibration as it is to issue the logger "
                                                        "through this adapter.");
    return words;
}

QString issueRefusalBeforeTheForm(OneWireLogger& logger, const iButton_Class& dataSet)
{
    // Before the dialog there are no edits to consider, so just an unsound record adds the
    // calibration step.
    return issueRefusal(logger, dataSet,
                        storedCalibrationSound(dataSet) ? CalibrationWrite::None : CalibrationWrite::ReplacingUnsound);
}

QByteArray buttonPageBytes(const QString& text)
{
    // The blanks in front pad a short text and right() keeps the end: "ABC" becomes 29 blanks and
    // "ABC" on a 32-character page, while a longer text loses its beginning.
    const QString padded = (QString(onewire::kPageSize, QLatin1Char(' ')) + text).right(onewire::kPageSize);
    QByteArray page(onewire::kPageSize, ' ');
    for (int i = 0; i < onewire::kPageSize; ++i) {
        const char16_t c = padded.at(i).unicode();
        // Codes up to 255 become one byte each and anything above turns into "?", so the page
        // keeps its exact length.
        page[i] = char(c < 256 ? c : '?');
    }
    return page;
}

qint32 issueSampleInterval(int loggerType, const ButtonIssueRequest& r)
{
    const Kind kind = kindOf(loggerType);
    const bool disabled = r.sampleRateText.trimmed().toUpper() == resText(1652).trimmed().toUpper();
    if (kind == Kind::Basic) {
        // Rates are whole minutes by list position: index 0 gives 60 seconds and index 254 gives
        // 15300, the upper limit, which also stands for a disabled rate. The sum is done in 64
        // bits so that a large index cannot overflow before the clamp.
        const qint64 s = disabled ? 15300 : qint64(r.sampleRateIndex) * 60 + 60;
        return qint32(std::clamp<qint64>(s, 60, 15300));
    }
    if (disabled)
        return 86400;
    // The seconds follow the last star, so an item ending in "*600" gives 600. An item without a
    // star, or with no number after it, gives 0 and is caught by the minimum test below.
    const int star = r.sampleRateItem.lastIndexOf(QLatin1Char('*'));
    const qint64 s = star >= 0 ? r.sampleRateItem.mid(star + 1).trimmed().toLongLong() : 0;
    const LoggerTypeInfo* info = loggerTypeInfo(loggerType);
    const int family = info ? info->oneWireFamily : -1;
    // Three families may sample each second and the rest every 2 seconds; the limit on fast rates
    // raises either to 30.
    qint64 minimum = (family == 2 || family == 10 || family == 11) ? 1 : 2;
    if (r.limitFastRates)
        minimum = 30;
    if (s > 1440 * 60)
        return 86400;
    // Too short an interval is raised to the minimum for humidity buttons but becomes 120 seconds
    // for the others. With the limit on, 10 seconds thus gives 30 or 120.
    if (s < minimum)
        return kind == Kind::Humidity ? qint32(minimum) : 120;
    return qint32(s);
}

HeldText manifestLine(const iButton_Class& dataSet, int index)
{
    return heldText(dataSet.UserManifestText.mid(onewire::kPageSize * index, onewire::kPageSize));
}

QString ownerManifestWritten(const QString& typed)
{
    // Trimming comes first, so a text of blanks alone is treated as no text.
    const QString text = typed.trimmed();
    return text.isEmpty() ? resText(212).trimmed() : text;
}

QString programButton(OneWireLogger& logger, iButton_Class& dataSet, const ButtonIssueRequest& request,
                      const ButtonIssueContext& context)
{
    return Programmer(logger, dataSet, request, context).run();
}

QString Issue_Button_Logger(OneWireLogger& logger, const ButtonIssueRequest& request, const ButtonIssueContext& context)
{
    // Empties the collection on each way out through its destructor. That runs after the last use
    // of ds, which points into the collection, so clearing it any earlier would leave ds dangling.
    struct EmptyOnExit {
        ~EmptyOnExit() { Logger_Collection().clear(); }
    } emptyOnExit;
    if (QString e = searchOneWireAdapter(logger); !e.isEmpty())
        return e;
    if (QString e = checkOneWireDevice(logger); !e.isEmpty())
        return e;
    // A null pointer covers both an empty collection and a first entry of another logger type;
    // without a button data set there is nothing to issue from.
    iButton_Class* ds = Logger_Collection().isEmpty() ? nullptr : std::get_if<iButton_Class>(&Logger_Collection().item(1));
    if (!ds)
        return resText(226);
    // The type, calibration state and manifest texts come from the earlier read, so they must
    // belong to the button now on the adapter. checkOneWireDevice has to run first, as it selects
    // that button.
    if (logger.serialNumber().trimmed() != ds->Serial_No.trimmed())
        return resText(1425);
    Write_Log(QStringLiteral("Issue: ") + ds->Serial_No.trimmed());
    const QString result = programButton(logger, *ds, request, context);
    if (result.isEmpty()) {
        if (context.pause)
            context.pause(100);
        if (context.progressLine)
            context.progressLine(resText(1071));
    }
    return result;
}

QString buttonLevelText(float celsius, bool fahrenheit, QChar decimal)
{
    return temperatureLevelFormText(celsius, fahrenheit, 1, decimal);
}

std::optional<float> storableAlarmValue(OneWireLogger& logger, const QString& text, QChar decimal, bool fahrenheit)
{
    // The bound is written as a negated "<=" so that a value that is not a number is refused too.
    // It is tested after conversion to degrees C, the scale the cast to single works in.
    const std::optional<double> typed = numberOf(text, decimal);
    // A level beyond what a single holds is none a button holds either.
    if (!typed || !(std::abs(celsius(*typed, fahrenheit)) <= std::numeric_limits<float>::max()))
        return std::nullopt;
    // Asked of the single the issue would give the button, so that binary noise of the degrees F
    // conversion ("82.85" is 28.249999... degrees C) decides nothing the issue would not.
    return logger.storableAlarmValue(float(celsius(*typed, fahrenheit)));
}

} // namespace kalvix::button

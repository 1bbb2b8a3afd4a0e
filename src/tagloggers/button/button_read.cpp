/*
 * Finds the 1-Wire adapter and button, reads the button into Logger_Collection and words the
 * result for the user. The checks return an empty string when all is well, so callers pass the
 * first non-empty text straight on. readButtonLogger runs the sequence of adapter, device, serial
 * number, maker, download and calibration check, and the outcome functions turn its text or data
 * set into the box to show. The adapter settings and several flags live in the shared appConfig(),
 * and the windows are reached through optional hooks, so the code also runs without any. A
 * short-lived error file adds detail when an adapter answers but no device does.
 */
#include "tagloggers/button/button_read.h"

#include "datafiles/model/logger_collection.h"
#include "datafiles/storable_readings.h"
#include "platform/clock.h"
#include "platform/onewire/onewire_logger.h"
#include "platform/onewire/rom_id.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "serial/decode/report_seam.h"
#include "shell/download_refusals.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/text_in_language.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"
#include "tagloggers/button/button_download.h"
#include "tagloggers/button/button_seams.h"

#include <QFile>
#include <QLocale>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace kalvix::button {

namespace {

QString lang(const char* section, const char* key)
{
    return Language_Text(QLatin1String(section), QLatin1String(key));
}

// A button read's words in the interface language (English where the language file lacks them).
QString readWords(const char* key, const char* english) { return Language_Text_Or("READ_BUTTON", key, english); }

QString serialSuffix(const QString& serial)
{
    // A blank serial adds nothing, so a message never ends in a label without a value.
    if (serial.trimmed().isEmpty())
        return {};
    return QStringLiteral("\r\n\r\n") + lang("QM20_SERIES_COMMUNICATIONS", "SERIAL") + serial;
}

void panel(const QString& text, const QString& picture)
{
    if (buttonSeams().statusPanel)
        buttonSeams().statusPanel(text, picture);
}

void pause(int ms)
{
    if (buttonSeams().pause)
        buttonSeams().pause(ms);
}

void caption(const QString& text)
{
    // Without a read dialog nothing happens, the 20 ms wait included.
    if (serial::ReadProgressView* view = serial::readDialog()) {
        view->setCaption(text);
        view->refresh();
        pause(20);
    }
}

// Gives the first entry, counted from 1, or null when the collection is empty or the entry is of
// another logger type. The pointer leads into the collection and ends with its entry.
const iButton_Class* currentDataSet()
{
    if (Logger_Collection().isEmpty())
        return nullptr;
    return std::get_if<iButton_Class>(&Logger_Collection().item(1));
}

} // namespace

void configureOneWireControl(onewire::OneWireLogger& logger)
{
    const App_Config& c = appConfig();
    // A configured port of 99 is passed on as 0. searchOneWireAdapter refuses 99 before it gets
    // here, whereas readButtonLogger goes ahead with 0.
    logger.setAdapter(c.OneWire_Adapter, c.OneWire_Port == 99 ? 0 : c.OneWire_Port);
}

// An empty result means ready, and callers use exactly that as their test, so any other status has
// to produce text.
QString adapterSetupMessage(int status)
{
    namespace s = onewire::setup;
    switch (status) {
    case s::Ready: return {};
    case s::Failed: return resText(1453);
    case s::Shorted: return resText(1452);
    case s::NotConnected: return resText(1451);
    case s::NotSupported: return resText(1454);
    case s::UnsupportedLogger: return resText(1449);
    case s::InvalidSession: return resText(1450);
    case s::DriverNotFound: return resText(1448);
    default:
        // Not one of the adapter's answers: taking it for "ready" would let the read fail
        // later without a reason.
        return resText(1453) + QStringLiteral(" (%1)").arg(status);
    }
}

QString adapterName(int adapterType)
{
    switch (adapterType) {
    case 1: return resText(1442);
    case 2: return resText(1443);
    case 5: return resText(1444);
    case 6: return resText(1445);
    default: return QStringLiteral("?");
    }
}

QString searchOneWireAdapter(onewire::OneWireLogger& logger)
{
    appConfig().Temperature_Readings = true;
    panel(QString(), QStringLiteral("Port_Closed"));
    Write_Log(QStringLiteral("Search for Adapter and Device"));
    // Ends the search before the adapter is touched, leaving the panel on the closed picture.
    if (appConfig().OneWire_Port == 99)
        return resText(1484);
    configureOneWireControl(logger);
    const QString name = adapterName(appConfig().OneWire_Adapter);
    panel(name, QStringLiteral("Port_Closed"));
    const int status = logger.setUpAdapter();
    const QString message = adapterSetupMessage(status);
    // The picture changes to open just on success. On failure the user gets the message, while the
    // logger's own error text goes to the log.
    if (message.isEmpty())
        panel(name, QStringLiteral("Port_Open"));
    else if (!logger.lastError().isEmpty())
        Write_Log(QStringLiteral("1-Wire: ") + logger.lastError());
    return message;
}

QString checkOneWireDevice(onewire::OneWireLogger& logger)
{
    const QString setup = adapterSetupMessage(logger.setUpAdapter());
    if (!setup.isEmpty())
        return setup;
    // The order counts: the device is selected, the adapter settings are applied again and the
    // button is addressed before its serial number and family code are read.
    logger.selectDevice();
    configureOneWireControl(logger);
    logger.deviceReady();
    // Stored before the test below, so it is set even when the button is then refused.
    TAG_SETUP.Manufacturer_Serial_No = logger.serialNumber();
    pause(0);
    // Both must hold: a family that maps to a known logger type, where 0 means none, and the
    // maker's mark.
    if (loggerTypeOfOneWireFamily(logger.familyCode()) != 0 && logger.isMakersLogger())
        return {};
    return resText(1449);
}

// Reads a button and leaves its data set as the first entry of the collection. The returned text
// is empty on success, but text does not mean there is no data set: a download with too few
// readings returns a message and still stores one.
QString readButtonLogger(onewire::OneWireLogger& logger, bool download)
{
    // Cleared first, so a read that fails early cannot leave an older button's data behind.
    Logger_Collection().clear();
    configureOneWireControl(logger);
    App_Config& c = appConfig();
    c.Download_Saved = false;
    c.Data_From_File = false;
    // Removed before the adapter is used, so that a file found further down was written during
    // this read.
    Delete_OneWire_Error_File();

    caption(lang("QM20_SERIES_COMMUNICATIONS", "LOCATE_ADAPTOR"));
    const QString setup = adapterSetupMessage(logger.setUpAdapter());
    if (!setup.isEmpty())
        return setup;
    caption(lang("QM20_SERIES_COMMUNICATIONS", "ADAPTOR_LOCATED"));
    logger.selectDevice();
    configureOneWireControl(logger);
    logger.deviceReady();
    const QString serial = logger.serialNumber();
    caption(lang("QM20_SERIES_COMMUNICATIONS", "ADAPTOR_LOCATED"));

    // Type 0 means an unknown family. With no serial either, it passes the serial test on purpose
    // and reaches the branch that tells an empty adapter from an unsuitable device.
    const int type = loggerTypeOfOneWireFamily(logger.familyCode());
    // The serial number names the download and its file: anything but a ROM id is refused
    // here, before it is shown or used.
    if (!onewire::isRomIdText(serial) && (type != 0 || !serial.isEmpty())) {
        if (!logger.lastError().isEmpty())
            Write_Log(QStringLiteral("1-Wire: ") + logger.lastError());
        return Language_Text_Or("QM20_SERIES_ERROR", "NO_SERIAL",
                                "The logger gave no valid serial number, so its download cannot be named. Nothing "
                                "was read.");
    }
    if (type == 0) {
        // Read before the branches because the call does more than return text: it can report the
        // error through the logError hook and delete an outdated file.
        const QString fromFile = Read_OneWire_Error_File();
        if (!serial.trimmed().isEmpty())
            return resText(1449) + serialSuffix(serial);
        // The adapter answers but holds no device: the error file's detail is preferred, and the
        // general message is used when there is none.
        if (logger.adapterWithoutDevice())
            return fromFile.isEmpty() ? lang("READ_BUTTON", "ADAPTER_FOUND_BUT_NO_DEVICE") : fromFile;
        return resText(1449);
    }
    if (!logger.isMakersLogger())
        return lang("QM20_SERIES_COMMUNICATIONS", "NOT_KESTRAVEN") + serialSuffix(serial);
    // Repeats the setup and selection just before the download and, along the way, stores the
    // serial number in TAG_SETUP.
    const QString check = checkOneWireDevice(logger);
    if (!check.isEmpty())
        return check + serialSuffix(serial);

    ButtonDownload d = downloadButton(logger, download, serial, type);
    QString result = d.error;
    if (type != 11 && !d.error.isEmpty() && !d.message.isEmpty() && d.error != d.message)
        Write_Log(d.error);
    if (d.dataSet) {
        // Missing log parameters count as too few readings. The message is then returned for
        // downloads of types other than 11, and just when no error is already there.
        const bool tooFew = !d.dataSet->Log_Params || !enoughReadingsToKeep(d.dataSet->Log_Params->Readings);
        if (type != 11 && download && tooFew && result.isEmpty())
            result = d.message;
        // The key is copied before the data set is moved into the collection. After the move
        // d.dataSet must not be read for its contents, which is why the code below fetches the
        // stored entry again.
        const QString key = d.dataSet->Serial_No;
        Logger_Collection().add(std::move(*d.dataSet), key);
        if (d.trace) {
            // The old trace is dropped just when this read brought a new one.
            Trace_Data().clear();
            Trace_Data().push_back(std::move(*d.trace));
        }
    } else {
        return result;
    }

    const iButton_Class* ds = currentDataSet();
    // Checksum_Good of 0 marks a calibration that failed its check; a data set with no calibration
    // record raises no question.
    if (ds && !ds->UserCal.isEmpty() && ds->UserCal.item(1).Checksum_Good == 0) {
        if (download) {
            MessageRequest box;
            box.title = kApplicationTitle;
            box.text = readWords("CALIBRATION_CRC_FAILED_WARNING", "Calibration CRC16 failed. This may result in unreliable results.")
                     + QStringLiteral("\r\n")
                     + readWords("CALIBRATION_RETURN_LOGGER", "We recommend you return the logger to your supplier for investigation.")
                     + QStringLiteral("\r\n\r\n")
                     + readWords("CALIBRATION_OK_OR_CANCEL",
                                 "Select OK to continue graphing with default calibration data, or CANCEL to abort");
            box.buttons = PromptButtons::OkCancel;
            box.icon = PromptIcon::Question;
            // A download lets the user choose, since a graph would follow with default calibration
            // data. Cancel returns a text but does not empty the collection, so callers must go by
            // the text.
            if (prompts().message(box) == PromptResult::Cancel) {
                const QString aborted = readWords("CALIBRATION_ABORTED", "Operation aborted due to Calibration CRC16 failure");
                Write_Log(QStringLiteral("Read QM20 Series Err = ") + aborted);
                return aborted;
            }
            Write_Log(QStringLiteral("Calibration CRC16 failed = "));
        } else {
            // Without a download there is no graph to decide about, so the user is merely told and
            // the read's own result stands.
            MessageRequest box;
            box.title = kApplicationTitle;
            box.text = readWords("CALIBRATION_CRC_FAILED", "Calibration CRC16 failed");
            prompts().message(box);
            Write_Log(QStringLiteral("Read QM20 Series Err = "));
        }
    }
    return result;
}

QString readButtonForReadWindow(onewire::OneWireLogger& logger)
{
    App_Config& c = appConfig();
    c.Data_From_File = false;
    if (serial::ReadProgressView* view = serial::readDialog()) {
        view->setCaption(resText(232));
        view->setProgressRange(0, 100);
        view->setProgressValue(0);
    }
    // Set before the read starts, because readButtonLogger runs to its end before returning here.
    c.Ask_Log_Descriptor = true;
    const QString error = readButtonLogger(logger, true);
    if (!error.isEmpty())
        Write_Log(QStringLiteral("Read QM20 Series Err = ") + error);
    return error;
}

ButtonReadOutcome buttonReadFailure(const QString& errorText, const QString& errorFileText)
{
    ButtonReadOutcome o;
    o.kind = ButtonReadOutcome::Kind::Box;
    o.text = errorText;
    o.warning = true;
    const QString upper = errorText.toUpper();
    // The battery hint is added when the text is the one from the error file and names a status
    // page or device code, in any mix of case. The box then changes from a warning to one with the
    // application icon.
    if (errorText == errorFileText
        && (upper.contains(QLatin1String("STATUS PAGE")) || upper.contains(QLatin1String("DEVICE CODE")))) {
        o.text += QStringLiteral("\r\n\r\n") + lang("GENERIC_ERRORS", "BAT_EMPTY");
        o.warning = false;
        o.withAppIcon = true;
    }
    // Built after the hint may have been added, so the outcome carries the same text as the box.
    o.read = ReadOutcome::failed(Text_Following_Language(o.text));
    return o;
}

bool buttonAwaitsReadings(const QString& errorText, const onewire::MissionState& mission)
{
    // The comparison is with the wording of the current language, so it works as long as the
    // language has not changed since the error text was made.
    return errorText == lang("READ_BUTTON", "TOO_FEW_READINGS") && mission.running && !mission.loggingDisabled;
}

ButtonReadOutcome buttonAwaitingOutcome(const onewire::MissionState& mission, double sampleRateDays, double now)
{
    const double start = mission.startTime;
    // Times are in days: a start at 100.0 with one sample and an interval of 0.25 puts the next
    // reading at 100.25. A negative count is taken as 0.
    const double next = start + double(std::max(0, mission.missionSampleCount)) * sampleRateDays;
    const bool delayed = start > now;
    // A start still ahead is itself the due time. Otherwise the next reading counts if it lies
    // ahead: with 100.25 as next, a now of 100.1 gives 100.25, while 100.5 gives 0.
    const double due = delayed ? start : (sampleRateDays > 0 && next > now ? next : 0);
    // Captures by value because the outcome is handed the function itself, which may be called
    // after this one has returned.
    const auto words = [delayed, due] { return delayed ? waitingForStartText(due) : tooFewReadingsText(due); };
    ButtonReadOutcome o;
    o.kind = ButtonReadOutcome::Kind::Box;
    o.text = words();
    o.read = ReadOutcome::waiting(words);
    return o;
}

QString delayCountdownText(qint32 d)
{
    if (d == 0)
        return lang("READ_BUTTON", "WAITING_FOR_FIRST") + resText(1557);
    // The singular unit (the id after the plural's) where the interface language takes it.
    auto count = [](double v, int pluralId) { return QString::number(v) + resText(countTakesSingular(v) ? pluralId + 1 : pluralId); };
    QString remaining;
    // The input is in minutes and the unit grows with it: 45 stays 45, 90 becomes 1.5 hours and
    // 2160 becomes 1.5 days. From 10080 on, weeks are rounded to a whole number, so 15000 shows as
    // 1.
    if (d < 60)
        remaining = count(d, 1017);
    else if (d < 1440)
        remaining = count(d / 60.0, 1019);
    else if (d < 10080)
        remaining = count(d / 1440.0, 1021);
    else
        remaining = count(std::nearbyint(d / 10080.0), 1023);
    return resText(1556) + QStringLiteral("\r\n\r\n") + remaining + resText(1557);
}

namespace {

// The box of a read that gave fewer readings than a graph takes; "" for a graph.
QString successBoxText(qint32 type, qint32 readings, qint32 delayMinutes, bool loggingDisabled)
{
    if (enoughReadingsToKeep(readings))
        return {};
    // A single reading has its own text whatever the type or logging state, so the cases below
    // deal with other counts that are too small, mainly 0.
    if (readings == 1)
        return lang("READ_BUTTON", "TOO_FEW_READINGS");
    const QString disabled = lang("READ_BUTTON", "LOGGER_DISABLE");
    const QString issue = QStringLiteral("\r\n\r\n") + lang("READ_BUTTON", "USE_ISSUE");
    // Type 11 gets no countdown, just the disabled or the waiting text. Among the others, type 19
    // alone adds the advice to issue the logger when logging is off.
    if (type == 11)
        return loggingDisabled ? disabled + issue : lang("READ_BUTTON", "WAITING_FOR_FIRST");
    if (loggingDisabled)
        return type == 19 ? disabled + issue : disabled;
    return delayCountdownText(delayMinutes);
}

} // namespace

ButtonReadOutcome buttonReadSuccess(const iButton_Class& ds, bool loggingDisabled)
{
    ButtonReadOutcome o;
    // Missing log parameters count as no readings, which leads to a box and not to a graph.
    const qint32 readings = ds.Log_Params ? ds.Log_Params->Readings : 0;
    if (enoughReadingsToKeep(readings))
        return o;
    o.kind = ButtonReadOutcome::Kind::Box;
    const qint32 type = ds.logger_type;
    const qint32 delay = ds.Log_Params ? ds.Log_Params->Delay_Count_Down : 0;
    // Copies the four values and not the data set, so the words can be formed again after the data
    // set is gone.
    const auto words = [type, readings, delay, loggingDisabled] {
        return successBoxText(type, readings, delay, loggingDisabled);
    };
    o.text = words();
    // A button whose logging is off gets no readings: a read that got nothing. Any other waits.
    o.read = loggingDisabled && readings == 0 ? ReadOutcome::failed(words) : ReadOutcome::waiting(words);
    return o;
}

QString downloadProgressCaption(const QString& current, bool humidityRead, int maximum, int minimum, int value)
{
    int percent = 0;
    // Equal bounds give 0 percent and avoid a division by zero. With bounds 0 and 200, a value of
    // 50 gives 25; anything above 100 is cut off below.
    if (maximum != minimum) {
        const double p = double(value - minimum) / double(maximum - minimum) * 100.0;
        percent = int(std::nearbyint(p));   // halves to even
    }
    percent = std::min(percent, 100);
    const QString p = QString::number(percent) + QLatin1Char('%');
    // Everything from the first full stop on is replaced, so repeated calls renew the percentage
    // instead of adding to it: "Reading......10%" becomes "Reading......25%". A caption without a
    // full stop is built anew from the kind of readings.
    const int stop = current.indexOf(QLatin1Char('.'));
    if (stop >= 0)
        return current.left(stop) + QStringLiteral("......") + p;
    return lang("READ_BUTTON", humidityRead ? "DOWNLOAD_RH_READINGS" : "DOWNLOAD_TEMP_READINGS") + QLatin1Char(' ') + p;
}

void showDownloadProgress(int maximum, int minimum, int value)
{
    serial::ReadProgressView* view = serial::readDialog();
    if (!view)
        return;
    // Set before the log line at the end, which reads the caption back from the window.
    view->setCaption(downloadProgressCaption(view->caption(), appConfig().RH_Read, maximum, minimum, value));
    view->setProgressRange(minimum, maximum);
    view->setProgressValue(value);
    view->refresh();
    Write_Log(view->caption());
}

QString oneWireErrorFilePath() { return paths::dataRoot() + QStringLiteral("/1wire/error.txt"); }

QString Read_OneWire_Error_File()
{
    QFile f(oneWireErrorFilePath());
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return {};
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    f.close();
    // Just the first line is used, and one of 10 characters or fewer is treated as no report.
    if (line.size() <= 10)
        return {};
    const int star = line.indexOf(QLatin1Char('*'));
    if (star < 0)
        return {};
    // The time before the star may be in the system's short format or in ISO form; the short
    // format is taken when both can be read. If neither fits, the line is ignored.
    const QDateTime when = QLocale().toDateTime(line.left(star).trimmed(), QLocale::ShortFormat);
    const QDateTime whenIso = QDateTime::fromString(line.left(star).trimmed(), Qt::ISODate);
    const QDateTime stamp = when.isValid() ? when : whenIso;
    if (!stamp.isValid())
        return {};
    // A report 30 seconds old or older is deleted and ignored, while one of 29 seconds is used. A
    // time slightly ahead of the clock gives a negative age and counts as fresh.
    if (stamp.secsTo(appClock().now()) >= 30) {
        QFile::remove(oneWireErrorFilePath());
        return {};
    }
    const int errorAt = line.indexOf(QStringLiteral("Error="));
    const int idAt = line.indexOf(QStringLiteral("ID="));
    QString identity, error;
    if (errorAt >= 0) {
        error = line.mid(errorAt + 6);
        // The identity runs from after "ID=" to two characters before "Error=", which leaves out
        // the separator: "ID=AB12, Error=x" gives AB12. Without "Error=" both parts stay empty and
        // so does the message.
        if (idAt >= 0 && idAt + 3 <= errorAt - 2)
            identity = line.mid(idAt + 3, errorAt - 2 - (idAt + 3)).trimmed();
    }
    QString message;
    if (!error.isEmpty())
        message = lang("QM20_SERIES_ERROR", "Error") + QLatin1Char('=') + error + QLatin1Char('\n');
    if (!identity.isEmpty())
        message += lang("QM20_SERIES_ERROR", "SERIAL") + QLatin1Char(' ') + identity + QLatin1Char('.');
    // Passed on just when both identity and error are known, with the time from the file and not
    // the present one.
    if (!identity.isEmpty() && !error.isEmpty() && buttonSeams().logError)
        buttonSeams().logError(identity, error, oledate::fromDateTime(stamp));
    return message;
}

void Delete_OneWire_Error_File()
{
    // A file that does not exist is no problem here: remove() just returns false, and the result
    // is not needed.
    QFile::remove(oneWireErrorFilePath());
    pause(5);
}

} // namespace kalvix::button

/*
 * Composes the e-mail that goes with a graph: the body text, a check of the fields, the CSV file
 * and the message itself. The body comes from the first data set of the multi-channel graph or
 * from the serial logger's TAG_SETUP, and Write_Email_CSV chooses its source by the same window
 * test. Each body is built line by line, then passed through showableLines, which emailMessage
 * applies again to the text it is handed. emailMessage only names files in the resources folder,
 * so the picture, and the CSV when asked for, must be written there before the mail goes out.
 */
#include "output/email_message.h"

#include "datafiles/model/logger_collection.h"
#include "graphs/exports/graph_export_sources.h"
#include "graphs/new_graph_document.h"
#include "graphs/exports/logger_csv.h"
#include "platform/clock.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/reading_texts.h"
#include "shell/helpers/sample_rate_texts.h"
#include "shell/helpers/temperature.h"
#include "shell/platform_routines.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

#include <QDir>

#include <cmath>
#include <type_traits>

namespace kalvix::output {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

// Looks the caption up by its id and falls back to the English words when the resource is missing
// or empty, so a summary line keeps its label. The fallback is read as Latin-1, so it must not
// hold UTF-8 characters.
QString text(int id, const char* english)
{
    const std::optional<QString> t = resString(id);
    return t && !t->isEmpty() ? *t : QString::fromLatin1(english);
}

QString line(const QString& s)
{
    return s + kLineEnd;
}

QString longDate(double dayValue)
{
    return Display_Date_Time_Text(dayValue, DateForm::Long);
}

QString alarmLine(qint16 alarmTime, float setpoint, const TagSetup& tag)
{
    // The alarm time alone decides whether an alarm counts as set; with a time of 0 the setpoint
    // is not looked at, whatever it holds.
    if (alarmTime == 0)
        return text(212, "Not Set");
    const App_Config& c = appConfig();
    if (c.Temperature_Readings)
        return setpointTemperatureText(setpoint, 1, true, c.Temperature_Scale == 1, Temperature_Unit_Text());
    // As Logger Information shows it, in the view the readings are shown in.
    return processLevelText(setpoint, tag, c.Electrical_Units_Shown);
}

} // namespace

QString multiChannelRateText(double days)
{
    // Rounded to whole seconds first, because a day fraction is seldom exact in binary and plain
    // truncation could lose a second: 0.0625 days gives 5400 and so "01:30:00".
    const qint64 s = qint64(std::llround(days * 86400.0));
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg(s % 86400 / 3600, 2, 10, QLatin1Char('0'))
                              .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                              .arg(s % 60, 2, 10, QLatin1Char('0'));
    // The clock wraps at a day; whole days go before it as the single-logger text writes them.
    const qint64 wholeDays = s / 86400;
    // Below one day the clock stands alone. For 2.5 days there are 216000 seconds: two whole days,
    // and a remainder of 43200 that reads "12:00:00", giving "2 Days 12:00:00".
    if (wholeDays < 1)
        return clock;
    const QString dayText = QString::number(wholeDays) + (wholeDays == 1 ? text(371, " Day") : text(372, " Days"));
    // An exact number of days drops the clock, so 172800 seconds reads "2 Days" and not "2 Days
    // 00:00:00".
    return s % 86400 == 0 ? dayText : dayText + QLatin1Char(' ') + clock;
}

namespace {

QString multiChannelBody(const DataSet& ds)
{
    QString out;
    out += line(text(151, "Type:") + QLatin1Char(' ') + typeString(ds));
    const App_Config& c = appConfig();
    if (c.Data_From_File && c.File_Checksum_Failed)
        out += line(QStringLiteral("Checksum failed on this file."));
    out += line(text(184, "Serial Number:") + QLatin1Char(' ') + serialNo(ds).trimmed());
    std::visit(
        [&out, &ds](const auto& d) {
            using T = std::decay_t<decltype(d)>;
            // Tested at compile time for each type the data set can hold: one without a Log_Params
            // member compiles to nothing here, and its summary ends after the serial number.
            if constexpr (requires { d.Log_Params; }) {
                // This return leaves only the visitor. The lines already in `out` are kept, and
                // the parameters are not dereferenced when there are none.
                if (!d.Log_Params)
                    return;
                const auto& p = *d.Log_Params;
                double last = 0;
                // QM9000_Class keeps the time of its last reading under another name. The branch
                // must stay `if constexpr`, since neither field name would compile for all the
                // types.
                if constexpr (std::is_same_v<T, QM9000_Class>)
                    last = p.Last_reading_Time_Stamp;
                else
                    last = p.Last_Reading;
                // The interval between the stored readings, as the graph's tree gives it.
                out += line(text(186, "Sample Rate:") + QLatin1Char(' ') + multiChannelRateText(graphs::storeIntervalDays(ds))
                            + QStringLiteral(" (hh:mm:ss)"));
                out += line(text(407, "Issued:") + QLatin1Char(' ') + longDate(p.Issued_Time_Stamp));
                out += line(text(408, "First Reading:") + QLatin1Char(' ') + longDate(p.Start_Time_Stamp));
                out += line(text(409, "Last Reading:") + QLatin1Char(' ') + longDate(last));
                out += line(text(406, "Samples:") + QLatin1Char(' ') + QString::number(p.Readings) + QLatin1Char(' '));
            }
        },
        ds);
    return out;
}

} // namespace

QString serialRateText(qint32 loggerType, double sampleRateDays)
{
    const bool wholeUnits = loggerType >= 3 && loggerType <= 8;
    return sampleRateText(sampleRateDays, wholeUnits ? SampleRateForm::WholeUnits : SampleRateForm::Minutes);
}

QString composeSerialLoggerBody(const TagSetup& tag)
{
    QString out;
    out += line(text(151, "Type:") + QLatin1Char(' ') + Logger_Type_Name(tag.logger_type));
    out += line(text(184, "Serial Number:") + QLatin1Char(' ') + tag.Manufacturer_Serial_No.trimmed());
    out += line(text(185, "Tag Number:") + QLatin1Char(' ') + QString::number(tag.Customer_Tag_Number));
    out += line(text(186, "Sample Rate:") + QLatin1Char(' ') + serialRateText(tag.logger_type, tag.Sample_Rate));
    out += line(text(407, "Issued:") + QLatin1Char(' ') + longDate(tag.Start_DateTime));
    // Times are in days and the delay in seconds, hence the division by 86400. The first reading
    // comes one sample interval after the start or after the end of the delay: a delay of 3600 and
    // a 15-minute interval put it 75 minutes after the start.
    const double first = tag.Delay_Start_Period != 0
                             ? tag.Start_DateTime + tag.Delay_Start_Period / 86400.0 + tag.Sample_Rate
                             : tag.Start_DateTime + tag.Sample_Rate;
    out += line(text(408, "First Reading:") + QLatin1Char(' ') + longDate(first));
    out += line(text(409, "Last Reading:") + QLatin1Char(' ') + longDate(tag.End_DateTime));
    // The note appears only when the count equals the size given for that logger type: 1948 for
    // types 1 and 2, 16384 for types 3 and 4. Other types never get it.
    const bool full = ((tag.logger_type == 1 || tag.logger_type == 2) && tag.Temperature_log_Size == 1948)
                      || ((tag.logger_type == 3 || tag.logger_type == 4) && tag.Temperature_log_Size == 16384);
    out += line(text(406, "Samples:") + QLatin1Char(' ') + QString::number(tag.Temperature_log_Size)
                + (full ? text(273, "  (FULL)") : QString()));
    const QString dashes(66, QLatin1Char('-'));
    out += kLineEnd + kLineEnd + line(dashes) + line(text(375, "Tag Manifest Text")) + kLineEnd;
    // The manifests as every window and print shows them.
    const bool four = keepsFourUserManifests(tag.logger_type);
    // Loggers that keep four user manifests get a blank line after each one; for the others the
    // lines follow each other directly.
    for (const QString& manifest : userManifestLines(tag))
        out += line(manifest.trimmed()) + (four ? kLineEnd : QString());
    out += line(dashes) + kLineEnd + kLineEnd;
    out += line(text(416, "High Alarm Information")) + line(alarmLine(tag.Alarm_Max_Time, tag.Alarm_Max_Temperature, tag));
    out += line(text(417, "Low Alarm Information")) + line(alarmLine(tag.Alarm_Min_Time, tag.Alarm_Min_Temperature, tag));
    // Texts of the record read from a file (its serial number too) shown whole in the window.
    return showableLines(out);
}

QString Compose_Email_Body()
{
    // Items count from 1, so the count is tested before item(1) is read. An open window with an
    // empty collection falls through to the serial logger's summary.
    if (graphs::graphExportSources().multiChannel.open() && Logger_Collection().count() > 0)
        return showableLines(multiChannelBody(Logger_Collection().item(1)));
    return composeSerialLoggerBody(TAG_SETUP);
}

EmailCheck checkEmailFields(const QString& address, const QString& subject)
{
    // Blanks alone count as empty. The address is tested first, so when both fields are empty the
    // answer is NoAddress.
    if (address.trimmed().isEmpty())
        return EmailCheck::NoAddress;
    if (subject.trimmed().isEmpty())
        return EmailCheck::NoSubject;
    return EmailCheck::Ok;
}

QString emailPictureFile(const QString& resFolder)
{
    return QDir(resFolder).filePath(QStringLiteral("email.bmp"));
}

QString emailCsvFile(const QString& resFolder)
{
    return QDir(resFolder).filePath(QStringLiteral("Email.CSV"));
}

bool Write_Email_CSV(const QString& path, QString* error)
{
    const graphs::GraphExportSource& multi = graphs::graphExportSources().multiChannel;
    if (!multi.open())
        return graphs::Write_Logger_CSV(path, error);
    // The table source may be unset even while the window is open, so it is tested before it is
    // called. The reason is stored only if the caller passed somewhere to put it.
    if (!multi.tableForCsv) {
        if (error)
            *error = QStringLiteral("The graph has no reading table.");
        return false;
    }
    graphs::TableCsvInput input = multi.tableForCsv();
    input.createdText = Local_Date_Text(appClock().now(), true);
    const App_Config& c = appConfig();
    // A configured character code is used as it is, for example 44 for a comma; zero or a negative
    // value means a point. The list separator is then chosen with this character in view.
    const QChar decimal = c.Decimal_Char > 0 ? QChar(char16_t(c.Decimal_Char)) : QLatin1Char('.');
    return graphs::writeTableCsv(path, input, graphs::TableCsvTexts::fromLanguageFile(),
                                 graphs::tableCsvSeparator(Country_Is_Switzerland(), decimal), error)
           == graphs::TableCsvWrite::Written;
}

mail::MailMessage emailMessage(const QString& address, const QString& subject, const QString& text, bool attachCsv,
                               const QString& resFolder)
{
    mail::MailMessage m;
    // The whole field becomes one recipient; it is trimmed but not split at commas or semicolons.
    m.recipients = {address.trimmed()};
    // The mail program takes both as arguments, which end at a NUL: none may cut what follows.
    m.subject = showableText(subject.left(64)).trimmed();
    m.body = showableLines(text);
    // Only paths are added here. The picture is attached every time, and the CSV path follows it
    // when asked for.
    m.attachments << emailPictureFile(resFolder);
    if (attachCsv)
        m.attachments << emailCsvFile(resFolder);
    return m;
}

} // namespace kalvix::output

#include "graphs/exports/logger_csv.h"

#include "graphs/exports/csv_text.h"
#include "platform/clock.h"
#include "platform/file_replacement.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/reading_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/helpers/word_join.h"
#include "shell/language_text.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"

#include <QDateTime>

#include <algorithm>
#include <optional>

namespace kalvix::graphs {

namespace {

QString alarmText(quint16 bits)
{
    switch (bits) {
    case 1: return resTextOr(1231, "Below Low Setpoint");
    case 3: return resTextOr(1232, "Low Alarm Triggered");
    case 4: return resTextOr(1233, "Above High Setpoint");
    case 12: return resTextOr(1234, "High Alarm Triggered");
    default: return {};
    }
}

} // namespace

LoggerCsvOptions LoggerCsvOptions::fromAppConfig()
{
    const App_Config& c = appConfig();
    LoggerCsvOptions o;
    o.decimalChar = c.Decimal_Char > 0 ? QChar(char16_t(c.Decimal_Char)) : QLatin1Char('.');
    o.temperatureScale = c.Temperature_Scale;
    o.temperatureReadings = c.Temperature_Readings;
    o.electricalView = c.Electrical_Units_Shown;
    o.valueScale = c.Value_Scale;
    o.temperatureUnit = Temperature_Unit_Text();
    o.createdText = Local_Date_Text(appClock().now(), true);
    o.dateText = [](double day, bool withTime) { return Local_Date_Text(day, withTime); };
    o.oneHeaderForm = currentLanguageOffset() != kLanguageEnglish;
    return o;
}

QChar loggerCsvSeparator(QChar decimalChar)
{
    return decimalChar == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
}

QStringList loggerCsvLines(const TagSetup& t, const QVector<Tag_Reading>& readings, const LoggerCsvOptions& o)
{
    const QChar sep = loggerCsvSeparator(o.decimalChar);
    const QChar dec = o.decimalChar;
    const int type = t.logger_type;
    const bool fahrenheit = o.temperatureScale == kScaleFahrenheit;
    auto date = [&o](double day, bool withTime) { return o.dateText ? o.dateText(day, withTime) : QString(); };
    // A header line of the record's texts as every window shows them: a control character a
    // file holds (a NUL would end the line for the programs that read these files) is a blank.
    auto one = [sep](const QString& text) { return csvField(showableText(text), sep); };

    QStringList lines;
    lines << one(resTextOr(1509, "File Export from Kalvix")) << QString();
    lines << one(resTextOr(1510, "file created on ") + o.createdText) << QString() << QString();
    // The English lines keep the words their readers have always had; a translated file takes
    // the export's own words, each label closed by the language's colon.
    const auto words = [&o](const char* key, const char* english) {
        return o.oneHeaderForm ? Language_Text_Or("EXPORT_FILE", key, english) : QString::fromLatin1(english);
    };
    const QString typeLabel = o.oneHeaderForm ? words("TYPE", "Logger Type") + labelColon(QStringLiteral(": "))
                                              : QStringLiteral("Logger Type: ");
    lines << one(typeLabel + Logger_Type_Name(type, t.Tag_Security));
    lines << one(resTextOr(1369, "Logger Serial No.: ") + showableText(t.Manufacturer_Serial_No).trimmed());
    lines << one(resTextOr(1378, "Issue Time/Date: ") + date(t.Start_DateTime, true));
    // A label and its value. The English lines are the ones readers of these files have always
    // had, each with its own join; a translated header takes one form, "label = value".
    const auto pair = [&o](const QString& label, const char* englishJoin, const QString& value) {
        if (!o.oneHeaderForm)
            return label + QLatin1String(englishJoin) + value;
        QString bare = label;
        while (!bare.isEmpty() && (bare.endsWith(QLatin1Char(':')) || bare.endsWith(QLatin1Char(' '))))
            bare.chop(1);
        return bare + QStringLiteral(" = ") + value;
    };
    const QString notSet = o.oneHeaderForm ? resTextOr(212, "Not Set") : QStringLiteral("Not Set");
    const QString notSupported = o.oneHeaderForm ? resTextOr(1940, "Not Supported") : QStringLiteral("Not Supported");
    lines << one(pair(resTextOr(436, "Customer Tag No:"), "", QString::number(t.Customer_Tag_Number)));
    lines << one(pair(resTextOr(1323, "Date of Manufacture"), " = ", date(t.Date_Of_Manufacture, false)));
    lines << one(pair(resTextOr(215, "Last Calibration:"), " = ", date(t.Date_Of_Calibration, false)));

    const QString userLabel = resTextOr(394, "User Manifest:");
    const QString ownerLabel = resTextOr(1381, "Owner Manifest: ");
    // The manifests as every window and print shows them: what a logger holds of them, an erased
    // or empty owner page "Not Set".
    lines << one(pair(userLabel, "=", userManifestWhole(t)));
    if (keepsFourUserManifests(type) || type == 11 || type == 12 || type == 13 || type == 22 || type == 23)
        lines << one(pair(ownerLabel, "=", ownerManifestText(t.Owner_Manifest_Text)));
    else
        lines << one(pair(ownerLabel, "= ", notSupported));
    lines << QString();

    const LoggerInput input = loggerInput(type);
    // A setpoint line; empty optional when the line is left out.
    auto setpoint = [&](const QString& label, float v, qint16 time) -> std::optional<QString> {
        // A type without an electrical value has no setpoint to write in that view.
        const bool electricalOther = !o.temperatureReadings && o.electricalView && electricalUnitText(type).isEmpty();
        if (electricalOther)
            return std::nullopt;
        if (time == 0)
            return pair(label, "= ", notSet);
        // The level the windows, prints and e-mail show, in the file's own form ("12.000mA",
        // "50bar"): what reads these files has always had the unit straight after the figure.
        const QString value = o.temperatureReadings ? setpointTemperatureText(v, 2, true, fahrenheit, o.temperatureUnit, dec)
                                                    : processLevel(v, t, o.electricalView, dec).fileText();
        return pair(label, "= ", value);
    };
    if (const auto low = setpoint(resTextOr(193, "Low Alarm Setpoint"), t.Alarm_Min_Temperature, t.Alarm_Min_Time))
        lines << one(*low);
    if (const auto high = setpoint(resTextOr(1408, "High Alarm Setpoint"), t.Alarm_Max_Temperature, t.Alarm_Max_Time))
        lines << one(*high);
    lines << QString();

    const QString index = resTextOr(726, "Index  ");
    const QString dateTime = resTextOr(727, " Date/Time");
    const QString alarmInfo = o.oneHeaderForm ? words("ALARM_INFO", "Alarm Info") : QStringLiteral(" Alarm Info; ");
    if (o.temperatureReadings) {
        lines << csvLine({index, dateTime, resTextOr(271, "Temperature: ") + o.temperatureUnit, alarmInfo}, sep);
    } else if (o.electricalView) {
        if (input == LoggerInput::Current)
            lines << csvLine({index, dateTime, words("CURRENT", "Current") + QLatin1Char(' ') + electricalUnitText(type),
                              alarmInfo},
                             sep);
        else if (input == LoggerInput::Voltage)
            lines << csvLine({index, dateTime, words("VOLTAGE", "Voltage"), alarmInfo}, sep);
    } else {
        lines << csvLine({index, dateTime, words("PROCESS_VARIABLE", "Process Variable") + QStringLiteral(" (")
                                               + showableText(t.Eng_Units).trimmed() + QLatin1Char(')'), alarmInfo},
                         sep);
    }

    lines.reserve(lines.size() + readings.size() + 3);
    for (qsizetype i = 0; i < readings.size(); ++i) {
        const Tag_Reading& r = readings[i];
        // The text the readings table and its print show.
        const QString value = o.temperatureReadings
                                  ? temperatureReadingText(r.Value, fahrenheit, dec)
                                  : processReadingText(r.Value, float(o.valueScale), o.electricalView, type, dec);
        lines << csvLine({QString::number(i + 1), date(r.Reading_Time, true), value, alarmText(r.Alarm_Bits)}, sep);
    }
    lines << QString() << QString() << one(resTextOr(1229, "End of File."));
    return lines;
}

bool Write_Logger_CSV(const QString& path, QString* error)
{
    const QStringList lines = loggerCsvLines(TAG_SETUP, Tag_Readings, LoggerCsvOptions::fromAppConfig());
    return fileReplacement::writeWhole(path, ansiLinesBytes(lines), error);
}

} // namespace kalvix::graphs

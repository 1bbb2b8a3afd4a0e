// The text exports: the single-logger CSV of a serial download and the reading table of a
// multi-channel graph, checked byte for byte where the layout matters.
#include "graphs/exports/csv_text.h"
#include "graphs/exports/logger_csv.h"
#include "graphs/exports/table_csv.h"
#include "platform/file_replacement.h"
#include "serial/decode/readings_table.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/temperature.h"
#include "shell/types/app_config.h"
#include "shell/strings.h"
#include "shell/ole_date.h"
#include "support/fake_clock.h"
#include "support/zone_scope.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace kalvix;
using namespace kalvix::graphs;

namespace {

// Dates as a plain day count, so the expected text does not follow the test machine's locale.
QString dayText(double day, bool withTime) { return QString::number(day, 'f', 2) + (withTime ? "T" : ""); }

// Base options of most logger tests: fixed creation text and dayText for the dates, everything
// else at its default. Because dayText adds a T only when a time is asked for, the expected lines
// also show which dates are written with their time (45000.50T) and which without (44000.00).
LoggerCsvOptions celsius()
{
    LoggerCsvOptions o;
    o.createdText = QStringLiteral("NOW");
    o.dateText = dayText;
    return o;
}

// Base record that the tests alter. The serial number and the user manifest carry outer blanks,
// which the expected lines no longer have. Both alarm times are non-zero, which keeps the
// setpoints shown; a time of 0 makes the setpoint read as not set.
TagSetup temperatureLogger()
{
    TagSetup t;
    t.logger_type = 3;
    t.Manufacturer_Serial_No = QStringLiteral(" A1234 ");
    t.Start_DateTime = 45000.5;
    t.Customer_Tag_Number = 77;
    t.Date_Of_Manufacture = 44000;
    t.Date_Of_Calibration = 44500;
    t.User_Manifest_Text = QStringLiteral("Truck 7 ");
    t.Owner_Manifest_Text = QStringLiteral("Cold Chain Ltd");
    t.Alarm_Min_Temperature = -10.0f;
    t.Alarm_Min_Time = 2;
    t.Alarm_Max_Temperature = 8.5f;
    t.Alarm_Max_Time = 3;
    return t;
}

// Builds readings from pairs of value and status bits. Values are in thousandths, so 12500 is
// written as 12.50.
QVector<Tag_Reading> readings(std::initializer_list<std::pair<qint32, quint16>> values)
{
    QVector<Tag_Reading> r;
    // The step is added before the time is stored, so the first reading falls at 45000.75 and not
    // at the start time 45000.5; each later one is a quarter of a day, six hours, further on.
    double t = 45000.5;
    for (const auto& [v, bits] : values)
        r.append({v, bits, t += 0.25});
    return r;
}

} // namespace

TEST(LoggerCsv, TemperatureDownloadAsTheFileHoldsIt)
{
    // The second number of each pair picks the alarm text: 1 is below the low setpoint and 3 (1
    // and 2) the low alarm triggered, 4 is above the high setpoint and 12 (4 and 8) the high alarm
    // triggered. The last reading has 2 alone, which gives no text.
    const QStringList lines = loggerCsvLines(temperatureLogger(),
                                             readings({{12500, 0}, {-10250, 1}, {-11000, 3}, {9000, 4}, {9500, 12}, {0, 2}}),
                                             celsius());
    const QString expected = QStringLiteral(
        "File Export from Kalvix\r\n"
        "\r\n"
        "file created on NOW\r\n"
        "\r\n"
        "\r\n"
        "Logger Type: %1\r\n"
        "Logger Serial No.: A1234\r\n"
        "Issue Time/Date: 45000.50T\r\n"
        "Customer Tag No:77\r\n"
        "Date of Manufacture = 44000.00\r\n"
        "Last Calibration: = 44500.00\r\n"
        "User Manifest:=Truck 7\r\n"
        "Owner Manifest: =Cold Chain Ltd\r\n"
        "\r\n"
        "Low Alarm Setpoint= -10.00°C\r\n"
        "High Alarm Setpoint= +8.50°C\r\n"
        "\r\n"
        "Index  , Date/Time,Temperature: °C, Alarm Info; \r\n"
        "1,45000.75T,+12.50,\r\n"
        "2,45001.00T,-10.25,Below Low Setpoint\r\n"
        "3,45001.25T,-11.00,Low Alarm Triggered\r\n"
        "4,45001.50T,+9.00,Above High Setpoint\r\n"
        "5,45001.75T,+9.50,High Alarm Triggered\r\n"
        "6,45002.00T,+0.00,\r\n"
        "\r\n"
        "\r\n"
        "End of File.\r\n").arg(Logger_Type_Name(3, 0));
    // Latin-1 turns each byte into the character of the same number, so 0xB0 comes back as the
    // degree sign and the bytes can be compared as text. In the check that follows, the literal is
    // split after \xB0 because the C would otherwise be read as a further hex digit.
    const QByteArray bytes = ansiLinesBytes(lines);
    EXPECT_EQ(QString::fromLatin1(bytes), expected);
    // "ANSI": the degree sign is the one byte 0xB0 of Windows-1252, not UTF-8's two.
    EXPECT_TRUE(bytes.contains("-10.00\xB0" "C\r\n"));
}

// A translated file's header puts every label and its value together one way, "label = value",
// where the English lines keep each the join they have always had.
// The export is dated by the program's clock, not by the system's.
TEST(LoggerCsv, TheExportIsDatedByTheProgramsClock)
{
    // The fake clock must stand before the options are made, since the creation text is already
    // fixed when fromAppConfig returns. The expected text is formed from the same clock, with its
    // time.
    const test::FakeClock clock(QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6)));
    EXPECT_EQ(LoggerCsvOptions::fromAppConfig().createdText, Local_Date_Text(clock.now(), true));
}

TEST(LoggerCsv, ATranslatedHeaderTakesOneForm)
{
    // The language is shared by the whole test program, so it is set just before the lines are
    // built and put back before the first assertion. An ASSERT that fails leaves the function at
    // once and would otherwise hand Dutch on to the tests that follow.
    setCurrentLanguageOffset(kLanguageDutch);
    LoggerCsvOptions o = celsius();
    // Set by hand because celsius() starts from default options and not from the program's
    // settings; the last check shows that those settings leave it off in English.
    o.oneHeaderForm = true;
    TagSetup alarmsOff = temperatureLogger();
    // Type 1 has no owner manifest and a low alarm time of 0 means no low alarm, so this record
    // yields both substitute texts, which also have to follow the "label = value" form.
    alarmsOff.logger_type = 1;
    alarmsOff.Alarm_Min_Time = 0;
    const QStringList lines = loggerCsvLines(temperatureLogger(), readings({{12500, 0}}), o);
    const QStringList off = loggerCsvLines(alarmsOff, readings({{12500, 0}}), o);
    setCurrentLanguageOffset(kLanguageEnglish);
    ASSERT_GT(lines.size(), 16);
    // Takes indexes 8 to 15, from the customer number to the high setpoint. The empty string in
    // the middle is the blank line between the manifests and the setpoints.
    EXPECT_EQ(lines.mid(8, 8), (QStringList{QStringLiteral("Identificatienummer klant = 77"),
                                            QStringLiteral("Productiedatum = 44000.00"),
                                            QStringLiteral("Laatste kalibratie = 44500.00"),
                                            QStringLiteral("Gebruikersmanifest = Truck 7"),
                                            QStringLiteral("Eigenaarsmanifest = Cold Chain Ltd"), QString(),
                                            QStringLiteral("Onderste alarmgrens = -10.00°C"),
                                            QStringLiteral("Bovenste alarmgrens = +8.50°C")}));
    EXPECT_EQ(off[12], QStringLiteral("Eigenaarsmanifest = Niet ondersteund"));
    EXPECT_EQ(off[14], QStringLiteral("Onderste alarmgrens = Niet ingesteld"));
    EXPECT_FALSE(LoggerCsvOptions::fromAppConfig().oneHeaderForm);
}

// The header lines a reader meets first, in the words and number form of every interface
// language, from the options the export itself takes from the program's settings: the logger
// type's line, the setpoints and the column headings of each kind of logger.
TEST(LoggerCsv, TheHeaderSpeaksTheInterfaceLanguage)
{
    // The two flags select one of three views: temperature, electrical, or, with both false, the
    // process variable in its engineering units.
    struct View {
        int type;
        bool temperature, electrical;
    };
    const View temperature{3, true, false}, current{9, false, true}, voltage{15, false, true},
        engineering{10, false, false};
    // The language and the decimal character are set together in each row. With a comma as decimal
    // character the setpoint reads +8,50 and the columns are divided by semicolons, so the
    // headings differ from the English ones in more than their words.
    const struct {
        int language;
        char decimal;
        const char *type, *setpoint, *temperatureHeads, *currentHeads, *voltageHeads, *engineeringHeads;
    } cases[] = {
        {kLanguageEnglish, '.', "Logger Type: ", "High Alarm Setpoint= +8.50°C",
         "Index  , Date/Time,Temperature: °C, Alarm Info; ", "Index  , Date/Time,Current mA, Alarm Info; ",
         "Index  , Date/Time,Voltage, Alarm Info; ", "Index  , Date/Time,Process Variable (bar), Alarm Info; "},
        {kLanguageGerman, ',', "Loggertyp: ", "Oberer Alarmgrenzwert = +8,50°C",
         "Index  ; Datum/Uhrzeit;Temperatur: °C;Alarminformation", "Index  ; Datum/Uhrzeit;Strom mA;Alarminformation",
         "Index  ; Datum/Uhrzeit;Spannung;Alarminformation", "Index  ; Datum/Uhrzeit;Prozesswert (bar);Alarminformation"},
        {kLanguageDutch, ',', "Loggertype: ", "Bovenste alarmgrens = +8,50°C",
         "Index  ; Datum/tijd;Temperatuur: °C;Alarminformatie", "Index  ; Datum/tijd;Stroom mA;Alarminformatie",
         "Index  ; Datum/tijd;Spanning;Alarminformatie", "Index  ; Datum/tijd;Proceswaarde (bar);Alarminformatie"},
        {kLanguageFrench, ',', "Type d'enregistreur : ", "Seuil d'alarme haut = +8,50°C",
         "Index  ; Date/heure;Température : °C;Informations d'alarme",
         "Index  ; Date/heure;Courant mA;Informations d'alarme", "Index  ; Date/heure;Tension;Informations d'alarme",
         "Index  ; Date/heure;Valeur process (bar);Informations d'alarme"},
        {kLanguagePortuguese, ',', "Tipo de registador: ", "Limite de alarme alto = +8,50°C",
         "Índice  ; Data/hora;Temperatura: °C;Informação de alarme",
         "Índice  ; Data/hora;Corrente mA;Informação de alarme", "Índice  ; Data/hora;Tensão;Informação de alarme",
         "Índice  ; Data/hora;Valor de processo (bar);Informação de alarme"},
    };
    // A negative result ends the test here, before the language or the decimal character has been
    // touched, so there is nothing to put back.
    ASSERT_GE(Install_Language_Files(), 0);
    const qint16 decimalBefore = appConfig().Decimal_Char;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        setCurrentLanguageOffset(c.language);
        appConfig().Decimal_Char = c.decimal;
        // The options are fetched anew on each call because they have to be read after the
        // language and decimal character of the current row are set. Scale and unit are then fixed
        // to Celsius, which keeps the expected headings independent of the configured scale.
        const auto linesOf = [](const View& v) {
            TagSetup t = temperatureLogger();
            t.logger_type = v.type;
            t.Eng_Units = QStringLiteral("bar");
            LoggerCsvOptions o = LoggerCsvOptions::fromAppConfig();
            o.temperatureReadings = v.temperature;
            o.electricalView = v.electrical;
            o.temperatureScale = kScaleCelsius;
            o.temperatureUnit = QStringLiteral("°C");
            return loggerCsvLines(t, readings({{12500, 0}}), o);
        };
        const QStringList t = linesOf(temperature);
        ASSERT_GT(t.size(), 18);
        // Logger_Type_Name is called while the row's language is still set, so the name on the
        // expected side is in the same language as the one in the line. Index 5 is the type line,
        // 15 the high setpoint and 17 the column headings.
        EXPECT_EQ(t[5].toStdString(), c.type + Logger_Type_Name(3, 0).toStdString());
        EXPECT_EQ(t[15].toStdString(), c.setpoint);
        EXPECT_EQ(t[17].toStdString(), c.temperatureHeads);
        // value() gives an empty string when the list is too short, so a missing heading line
        // shows up as a failed comparison instead of an access past the end.
        EXPECT_EQ(linesOf(current).value(17).toStdString(), c.currentHeads);
        EXPECT_EQ(linesOf(voltage).value(17).toStdString(), c.voltageHeads);
        EXPECT_EQ(linesOf(engineering).value(17).toStdString(), c.engineeringHeads);
    }
    setCurrentLanguageOffset(kLanguageEnglish);
    appConfig().Decimal_Char = decimalBefore;
}

// Line facts of the variants: (what differs, line number from 1, expected line).
struct CsvCase {
    const char* name;
    // Receives a fresh base record and base options and changes only what the case is about;
    // whatever it leaves alone keeps the values of temperatureLogger() and celsius().
    std::function<void(TagSetup&, LoggerCsvOptions&)> change;
    QVector<Tag_Reading> readings;
    QList<std::pair<int, QString>> lines;       // 1-based line number, text; 0 counts from the end
};

TEST(LoggerCsv, VariantsByScaleLocaleTypeAndView)
{
    const QVector<Tag_Reading> one = readings({{25000, 0}});
    const std::vector<CsvCase> cases = {
        {"fahrenheit converts setpoints and readings",
         [](TagSetup&, LoggerCsvOptions& o) {
             // Scale 1 is Fahrenheit: -10 becomes 14, 8.5 becomes 8.5 x 1.8 + 32 = 47.3, and the
             // reading of 25 becomes 77.
             o.temperatureScale = 1;
             o.temperatureUnit = QStringLiteral("°F");
         },
         one,
         {{15, "Low Alarm Setpoint= +14.00°F"}, {16, "High Alarm Setpoint= +47.30°F"},
          {18, "Index  , Date/Time,Temperature: °F, Alarm Info; "}, {19, "1,45000.75T,+77.00,"}}},
        {"a reading that rounds to zero is written as zero, halves to even",
         [](TagSetup&, LoggerCsvOptions&) {},
         readings({{-5, 0}, {-4, 0}, {-6, 0}, {5, 0}}),
         {{19, "1,45000.75T,+0.00,"}, {20, "2,45001.00T,+0.00,"}, {21, "3,45001.25T,-0.01,"},
          {22, "4,45001.50T,+0.00,"}}},
        {"decimal comma: every separator a semicolon, values keep their comma",
         [](TagSetup&, LoggerCsvOptions& o) { o.decimalChar = QLatin1Char(','); },
         readings({{12500, 0}}),
         // The heading's own semicolon is quoted, so it makes no extra column.
         {{16, "High Alarm Setpoint= +8,50°C"}, {18, "Index  ; Date/Time;Temperature: °C;\" Alarm Info; \""},
          {19, "1;45000.75T;+12,50;"}}},
        {"types 1 and 2 carry one manifest and no owner manifest",
         [](TagSetup& t, LoggerCsvOptions&) {
             // For this type the user manifest line comes from manifest_text, with its trailing
             // blanks removed. The base record's User_Manifest_Text and Owner_Manifest_Text are
             // still filled but do not appear.
             t.logger_type = 1;
             t.manifest_text = QStringLiteral("OLD MANIFEST   ");
         },
         one,
         {{12, "User Manifest:=OLD MANIFEST"}, {13, "Owner Manifest: = Not Supported"}}},
        {"types 11 to 13 show the owner manifest beside the short one",
         [](TagSetup& t, LoggerCsvOptions&) {
             // Type 12 also reads its user manifest from manifest_text, but unlike type 1 it still
             // shows Owner_Manifest_Text.
             t.logger_type = 12;
             t.manifest_text = QStringLiteral("SHORT");
         },
         one,
         {{12, "User Manifest:=SHORT"}, {13, "Owner Manifest: =Cold Chain Ltd"}}},
        {"alarms that are off read Not Set",
         [](TagSetup& t, LoggerCsvOptions&) { t.Alarm_Min_Time = t.Alarm_Max_Time = 0; },
         one,
         {{15, "Low Alarm Setpoint= Not Set"}, {16, "High Alarm Setpoint= Not Set"}}},
        {"current logger in electrical units",
         [](TagSetup& t, LoggerCsvOptions& o) {
             // With a span of 2 from zero and a value scale of 0.5, all values come out halved:
             // the setpoints -10 and 8.5 as -5.000 and 4.250, the reading 8000 as 8 x 0.5 = 4.000.
             // Electrical values have three decimals here and no plus sign.
             t.logger_type = 9;
             t.Eng_Zero = 0;
             t.Eng_Span = 2;
             o.temperatureReadings = false;
             o.electricalView = true;
             o.valueScale = 0.5;
         },
         readings({{8000, 0}}),
         {{15, "Low Alarm Setpoint= -5.000mA"}, {16, "High Alarm Setpoint= 4.250mA"},
          {18, "Index  , Date/Time,Current mA, Alarm Info; "}, {19, "1,45000.75T,4.000,"}}},
        {"voltage logger in electrical units",
         [](TagSetup& t, LoggerCsvOptions& o) {
             // The setpoint keeps three decimals (8.500V) while the reading has four (1.2340), so
             // the two cannot share one number format.
             t.logger_type = 15;
             o.temperatureReadings = false;
             o.electricalView = true;
         },
         readings({{1234, 0}}),
         // The reading with the four decimals its table shows for this type.
         {{16, "High Alarm Setpoint= 8.500V"}, {18, "Index  , Date/Time,Voltage, Alarm Info; "},
          {19, "1,45000.75T,1.2340,"}}},
        {"electrical view of another type: no alarm lines, no header, still the readings",
         [](TagSetup& t, LoggerCsvOptions& o) {
             t.logger_type = 11;
             o.temperatureReadings = false;
             o.electricalView = true;
         },
         readings({{1500, 0}}),
         {{14, ""}, {15, ""}, {16, "1,45000.75T,1.500,"}, {0, "End of File."}}},
        {"process variable in engineering units",
         [](TagSetup& t, LoggerCsvOptions& o) {
             // The value scale applies to the readings and not to the setpoints: 1234567 gives
             // 1234.567 x 0.1 = 123.4567 and 20 gives 0.002, but 8.5 stays 8.5. Trailing zeros are
             // dropped, and the blanks around the unit are removed.
             t.logger_type = 10;
             t.Eng_Units = QStringLiteral(" bar ");
             t.Alarm_Min_Temperature = 0.25f;
             o.temperatureReadings = false;
             o.valueScale = 0.1;
         },
         readings({{1234567, 0}, {20, 0}}),
         {{15, "Low Alarm Setpoint= 0.25bar"}, {16, "High Alarm Setpoint= 8.5bar"},
          {18, "Index  , Date/Time,Process Variable (bar), Alarm Info; "}, {19, "1,45000.75T,123.4567,"},
          {20, "2,45001.00T,0.002,"}}},
        {"a store multiplier held as a single: the readings' own decimals, not its noise",
         [](TagSetup& t, LoggerCsvOptions& o) {
             t.logger_type = 10;
             t.Alarm_Min_Temperature = 15.000001f;
             o.temperatureReadings = false;
             // The nearest single to 1.1 is about 1.1000000238, so 1000 times it is 1100.0000238
             // as a double. Written to six decimals that would read 1100.000024, where 1100 is
             // expected.
             o.valueScale = double(1.1f);
         },
         readings({{1000000, 0}, {-75600, 0}}),
         // The level is the single held, and reads as in every other window: its shortest text.
         {{15, "Low Alarm Setpoint= 15.000001"}, {19, "1,45000.75T,1100,"}, {20, "2,45001.00T,-83.16,"}}},
        {"no readings: header and end lines only",
         [](TagSetup&, LoggerCsvOptions&) {},
         {},
         {{18, "Index  , Date/Time,Temperature: °C, Alarm Info; "}, {19, ""}, {20, ""}, {21, "End of File."}}},
        {"texts that hold the separator or quotes are quoted",
         [](TagSetup& t, LoggerCsvOptions&) {
             // Label and value form one field in these header lines, so the quotes enclose the
             // whole line, label included, and each quote inside the text is doubled.
             t.User_Manifest_Text = QStringLiteral("Bay 3, \"cold\" room");
             t.Manufacturer_Serial_No = QStringLiteral("S,1");
         },
         one,
         {{7, "\"Logger Serial No.: S,1\""}, {12, "\"User Manifest:=Bay 3, \"\"cold\"\" room\""}}},
    };
    // Record and options are built again for each case, so that no change made by one case reaches
    // the next.
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.name);
        TagSetup t = temperatureLogger();
        LoggerCsvOptions o = celsius();
        c.change(t, o);
        const QStringList lines = loggerCsvLines(t, c.readings, o);
        for (const auto& [number, text] : c.lines) {
            // Turns the 1-based number into an index, with 0 standing for the last line: 19 reads
            // index 18. A number past the end stops the test before at() is reached.
            const qsizetype at = number > 0 ? number - 1 : lines.size() - 1;
            ASSERT_LT(at, lines.size());
            EXPECT_EQ(lines.at(at).toStdString(), text.toStdString()) << "line " << number;
        }
    }
}

// A process logger's readings table shows what its CSV writes, the reading with all the digits
// its single has (1,765,303.12 is the single 1765303.125, whose own text is 1765303.1), rounded
// once to 6 decimals, in a point and in a comma language, whatever the store multiplier.
TEST(LoggerCsv, TheProcessReadingsTableAndItsCsvAgree)
{
    // The value is divided by 1000 and multiplied: 12345678 with 0.001 gives 12.345678. The shown
    // text has only the digits a single needs, so 60529.469 appears as 60529.47 and 2147483647 as
    // 2147483600. A result of -0.0000004 is nothing at six decimals and appears as 0 without a
    // minus sign.
    const struct {
        qint32 value;
        float multiplier;
        const char* shown;   // with a decimal point
    } cases[] = {
        {1765303120, 1.0f, "1765303.1"}, {12345670, 1.0f, "12345.67"},   {99999990, 1.0f, "99999.99"},
        {101325400, 1.0f, "101325.4"},   {12345678, 0.001f, "12.345678"}, {1000000, 1.1f, "1100"},
        {-75600, 1.1f, "-83.16"},        {123457, 0.001f, "0.123457"},    {1, 0.001f, "0.000001"},
        {-4, 0.0001f, "0"},              {60529469, 1.0f, "60529.47"},    {2147483647, 1000.0f, "2147483600"},
    };
    for (const QChar decimal : {QChar(u'.'), QChar(u',')}) {
        serial::ReadingsTableSettings s;
        s.loggerType = 10;
        // The table gets its decimal character from a locale, the CSV from decimalChar; both must
        // name the same character for the two texts to be comparable.
        s.locale = decimal == u',' ? QLocale(QLocale::Dutch, QLocale::Netherlands) : QLocale(QLocale::English, QLocale::UnitedKingdom);
        // Date and time are fixed words because only the reading's cell is compared.
        s.reportDate = [](double) { return QStringLiteral("date"); };
        s.reportTime = [](double) { return QStringLiteral("time"); };
        LoggerCsvOptions o = celsius();
        o.temperatureReadings = false;
        o.decimalChar = decimal;
        TagSetup t = temperatureLogger();
        t.logger_type = 10;
        for (const auto& c : cases) {
            // Only the decimal point is exchanged, so a group separator from the locale, as in
            // 101.325,4, would fail the comparison.
            const QString shown = QString::fromLatin1(c.shown).replace(u'.', decimal);
            SCOPED_TRACE(shown.toStdString());
            s.storeMultiplier = c.multiplier;
            o.valueScale = double(c.multiplier);
            const QVector<Tag_Reading> r = readings({{c.value, 0}});
            const serial::ReadingsTable table = serial::buildReadingsTable(r, s);
            ASSERT_EQ(table.rows.size(), 1);
            EXPECT_EQ(table.rows[0][3], shown);
            const QStringList lines = loggerCsvLines(t, r, o);
            // A search by regular expression matches the whole string, hence the .* after Index. A
            // missing heading gives -1, which the next assertion catches before the following line
            // is read.
            const qsizetype header = lines.indexOf(QRegularExpression(QStringLiteral("^Index.*")));
            ASSERT_GT(header, 0);
            // Splitting with the separator that belongs to the decimal character keeps the value
            // in one piece: with a decimal comma the fields are divided by semicolons. The reading
            // is field 2 here, after index and date, but column 3 in the table, where date and
            // time are separate.
            const QStringList fields = lines.at(header + 1).split(loggerCsvSeparator(decimal));
            ASSERT_GE(fields.size(), 3);
            EXPECT_EQ(fields[2], shown);
        }
    }
}

TEST(LoggerCsv, AFileThatCannotBeWrittenSaysSoAndKeepsTheOldOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    QString error;
    ASSERT_TRUE(fileReplacement::writeWhole(path, "old", &error)) << error.toStdString();
    // The folders in this path do not exist and the write does not create them, so it fails and
    // has to leave a message. The file written first must still hold its old content.
    EXPECT_FALSE(fileReplacement::writeWhole(dir.filePath(QStringLiteral("missing/folder/x.csv")), "new", &error));
    EXPECT_FALSE(error.isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

// ---- Reading table of a multi-channel graph --------------------------------------------------

namespace {

// Base input of the table tests, two channels with two readings each. There are four captions but
// only three cells in each channel row, and the expected file ends its caption line after Min, so
// the fourth caption is not written.
TableCsvInput twoChannelTable()
{
    TableCsvInput in;
    in.typeString = QStringLiteral("QM26");
    in.serialNo = QStringLiteral("B0012");
    in.pointsPerChannel = 2;
    in.treeCaptions = {"Channel", "Max", "Min", "Mean"};
    in.channelRows = {{"CH1 Temp", "5.5", "1.25"}, {"CH2 RH", "80", "40"}};
    // The headings are row 0 of the table and count as a row, so two readings make three rows.
    in.setTableRows({{"No.", "Date", "CH1", "CH2"}, {"1", "05/03/2024 14:00", "1.25", "40"},
                     {"2", "05/03/2024 14:05", "5.5", "80"}});
    in.createdText = QStringLiteral("NOW");
    return in;
}

const TableCsvTexts kTexts{"Exported", "Created", "Type", "Serial", "Readings", "End"};

} // namespace

TEST(TableCsv, SeparatorFollowsCountryAndDecimalCharacter)
{
    // The first argument takes precedence: when it is true the separator is a tab whatever the
    // decimal character. Otherwise the decimal character decides, and a comma there moves the
    // separator to a semicolon.
    EXPECT_EQ(tableCsvSeparator(false, QLatin1Char('.')), QLatin1Char(','));
    EXPECT_EQ(tableCsvSeparator(false, QLatin1Char(',')), QLatin1Char(';'));
    EXPECT_EQ(tableCsvSeparator(true, QLatin1Char('.')), QLatin1Char('\t'));
    EXPECT_EQ(tableCsvSeparator(true, QLatin1Char(',')), QLatin1Char('\t'));
}

TEST(TableCsv, LayoutWithEveryCellFollowedByTheSeparator)
{
    // The trailing separator belongs to the channel and reading tables alone; the label lines such
    // as "Created;NOW" end with their value.
    const QStringList lines = tableCsvLines(twoChannelTable(), kTexts, QLatin1Char(';'));
    const QStringList expected = {"Exported",
                                  "Created;NOW",
                                  "Type;QM26",
                                  "Serial;B0012",
                                  "Readings;2",
                                  "",
                                  "Channel;Max;Min;",
                                  "CH1 Temp;5.5;1.25;",
                                  "CH2 RH;80;40;",
                                  "",
                                  "No.;Date;CH1;CH2;",
                                  "1;05/03/2024 14:00;1.25;40;",
                                  "2;05/03/2024 14:05;5.5;80;",
                                  "",
                                  "End"};
    EXPECT_EQ(lines, expected);
}

TEST(TableCsv, TheWrittenFileHoldsTheLinesInTheCodePage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.csv"));
    TableCsvInput in = twoChannelTable();
    in.treeCaptions[0] = QStringLiteral("Kanal °C");
    QString error;
    ASSERT_EQ(writeTableCsv(path, in, kTexts, QLatin1Char(','), &error), TableCsvWrite::Written) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The degree sign in the caption makes this comparison depend on the code page as well as on
    // the layout, since UTF-8 output would have one byte more.
    EXPECT_EQ(f.readAll(), ansiLinesBytes(tableCsvLines(in, kTexts, QLatin1Char(','))));
    EXPECT_EQ(writeTableCsv(dir.filePath(QStringLiteral("none/t.csv")), in, kTexts, QLatin1Char(','), &error),
              TableCsvWrite::Failed);
    EXPECT_FALSE(error.isEmpty());
}

// A negative reading of a Swedish, Norwegian or Finnish table ("\u22125,25") keeps its sign in
// the code page, in the lines and in the cell writer alike; other characters the code page
// lacks become "?", not a control character.
TEST(TableCsv, TheLocaleMinusSignIsWrittenAsAHyphenMinus)
{
    const QString minus = QString(QChar(0x2212)) + QStringLiteral("5,25");
    EXPECT_EQ(toAnsi(minus), QByteArray("-5,25"));
    EXPECT_EQ(ansiLinesBytes({minus + QStringLiteral(";\u2126")}), QByteArray("-5,25;?\r\n"));
    QByteArray cell;
    // The cell writer appends the separator itself. The decimal comma needs no quotes here because
    // the separator is a semicolon.
    appendCsvCellBytes(cell, minus, QLatin1Char(';'));
    EXPECT_EQ(cell, QByteArray("-5,25;"));
}

TEST(TableCsv, BadChecksumMarksTheHeaderAndEveryRow)
{
    TableCsvInput in = twoChannelTable();
    in.badChecksum = true;
    const QStringList lines = tableCsvLines(in, kTexts, QLatin1Char(','));
    ASSERT_GE(lines.size(), 8);
    // The five marker lines are inserted after the title, which moves the creation line from index
    // 1 to index 6.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(lines.at(i), QStringLiteral(" [Bad Checksum!]"));
    EXPECT_EQ(lines.at(6), QStringLiteral("Created,NOW"));
    // The last reading is third from the end, before a blank line and the end text. Its marker is
    // one more cell and so is followed by a separator like the others.
    EXPECT_EQ(lines.at(lines.size() - 3), QStringLiteral("2,05/03/2024 14:05,5.5,80, [Bad Checksum!],"));
}

TEST(TableCsv, HeadingOnlyTableWritesNothingAndCellsWithTheSeparatorAreQuoted)
{
    TableCsvInput in = twoChannelTable();
    // A count of 1 leaves only the heading row. That is a result of its own, not a failure: the
    // line list is empty, and no file is created at the path.
    in.tableRowCount = 1;
    EXPECT_TRUE(tableCsvLines(in, kTexts, QLatin1Char(',')).isEmpty());
    QTemporaryDir dir;
    EXPECT_EQ(writeTableCsv(dir.filePath(QStringLiteral("t.csv")), in, kTexts, QLatin1Char(','), nullptr),
              TableCsvWrite::NothingToWrite);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("t.csv"))));

    in = twoChannelTable();
    // The date now contains the separator and has to be quoted, whereas the probe name below is
    // quoted for the quotes it contains, which are doubled.
    in.setTableRows({{"No.", "Date", "CH1", "CH2"}, {"1", "5,3,2024", "1.25", "40"},
                     {"2", "05/03/2024 14:05", "5.5", "80"}});
    in.channelRows[0][0] = QStringLiteral("Probe \"A\"");
    const QStringList lines = tableCsvLines(in, kTexts, QLatin1Char(','));
    EXPECT_TRUE(lines.contains(QStringLiteral("1,\"5,3,2024\",1.25,40,")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\"Probe \"\"A\"\"\",5.5,1.25,")));
    // A tab-separated file leaves commas alone.
    EXPECT_TRUE(tableCsvLines(in, kTexts, QLatin1Char('\t')).contains(QStringLiteral("1\t5,3,2024\t1.25\t40\t")));
}

namespace {

// A reading table as numbers: NaN is a missing reading (an empty cell).
struct NumericTable {
    // The first two headings belong to the number and the date, so each row must hold two values
    // fewer than there are headings: eleven headings go with nine values.
    QStringList headings;
    std::vector<std::vector<double>> rows;   // per row: the values after number and date
    int decimals = 2;
    QChar decimalChar = QLatin1Char('.');
};

QString numberCell(double v, int decimals, QChar decimalChar)
{
    // Checked first because a NaN would otherwise be written as text. The number is formatted with
    // a point in every locale, which is then replaced by the wanted character.
    if (std::isnan(v))
        return QString();
    QString s = QString::number(v, 'f', decimals);
    s.replace(QLatin1Char('.'), decimalChar);
    return s;
}

// The hour comes from the row number, so row 1 is 01:00 and row 24 is 00:00 again. The text holds
// no comma, semicolon or tab, which lets the row source write it without quotes.
QString dateCell(int r) { return QStringLiteral("05/03/2024 %1:00").arg(r % 24, 2, 10, QLatin1Char('0')); }

// The table as its cells show it, with a row source that formats the same numbers straight into
// bytes; quoting is left to the shared cell writer only where the decimal character needs it.
TableCsvInput numericInput(const NumericTable& t, QChar sep)
{
    TableCsvInput in = twoChannelTable();
    in.pointsPerChannel = qint64(t.rows.size());
    // One more than the readings, for the heading row.
    in.tableRowCount = int(t.rows.size()) + 1;
    in.tableColumnCount = int(t.headings.size());
    // Both callbacks keep their own copy of the table, so they remain usable after the argument
    // has gone.
    in.tableCell = [t](int row, int column) -> QString {
        if (row == 0)
            return t.headings.value(column);
        if (column == 0)
            return QString::number(row);
        if (column == 1)
            return dateCell(row);
        // Row 0 is the heading and columns 0 and 1 are number and date, so cell (1, 2) is the
        // first value of the first reading.
        return numberCell(t.rows[std::size_t(row - 1)][std::size_t(column - 2)], t.decimals, t.decimalChar);
    };
    // Valid from row 1 on, as it reads rows[row - 1] and has no branch for the headings; those
    // come from tableCell. It has to write a full row, the separator after the last cell included.
    in.tableRowBytes = [t, sep](int row, QChar separator, QByteArray& out) {
        EXPECT_EQ(separator, sep);
        const char s = char(separator.unicode());
        out += QByteArray::number(row) + s + dateCell(row).toLatin1() + s;
        for (const double v : t.rows[std::size_t(row - 1)]) {
            if (!std::isnan(v)) {
                QByteArray text = QByteArray::number(v, 'f', t.decimals);
                text.replace('.', char(t.decimalChar.unicode()));
                // Quotes are needed only where the decimal character is also the separator: 55.25
                // then becomes "55,25" in quotes, as the shared cell writer would have it.
                if (t.decimalChar == sep)
                    text = '"' + text + '"';
                out += text;
            }
            // Stands outside the NaN test so that a missing reading still takes up its column;
            // without it the later values would move left.
            out += s;
        }
    };
    return in;
}

// A file that cannot be opened gives an empty array, which differs from the non-empty reference
// and so fails the comparison.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The row source must give a file byte for byte like the table's cells: every separator, a
// decimal comma, missing readings, alarm limit columns, non-ASCII headings, bad checksum lines,
// and a table of a single reading row (first and last row the same).
TEST(TableCsv, RowSourceWritesTheSameBytesAsTheCells)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QStringList headings9 = {"No.", "Date/Time", "CH1 °C", "CH2 %RH", "CH3", "CH4", "CH5",
                                   "CH6", "CH7", "CH8", "CH9 Hz"};
    // The last row has no readings at all, so its line is number, date and nine bare separators.
    const std::vector<std::vector<double>> nine = {{-20.5, 55.25, nan, 0, 1e6, -0.004, 3.14159, 99.995, nan},
                                                   {21.125, 40, 1.5, -1.5, 0.5, 2.5, nan, nan, 12345.678},
                                                   {nan, nan, nan, nan, nan, nan, nan, nan, nan}};
    const QStringList withAlarms = {"No.", "Date", "CH1", "Alarm High", "Alarm Low"};
    const std::vector<std::vector<double>> alarmRows = {{4.25, 8, 2}, {9.75, 8, 2}};
    struct Case {
        const char* name;
        NumericTable table;
        QChar separator;
        bool badChecksum;
    };
    const Case cases[] = {
        {"nine channels, comma", {headings9, nine, 2, QLatin1Char('.')}, QLatin1Char(','), false},
        {"decimal comma, semicolon", {headings9, nine, 1, QLatin1Char(',')}, QLatin1Char(';'), false},
        {"decimal comma, tab", {headings9, nine, 3, QLatin1Char(',')}, QLatin1Char('\t'), false},
        {"decimal comma, comma (quoted)", {headings9, nine, 2, QLatin1Char(',')}, QLatin1Char(','), false},
        {"alarm columns, bad checksum", {withAlarms, alarmRows, 2, QLatin1Char('.')}, QLatin1Char(','), true},
        {"single row", {withAlarms, {{-0.5, 8, 2}}, 0, QLatin1Char('.')}, QLatin1Char(';'), false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableCsvInput in = numericInput(c.table, c.separator);
        in.badChecksum = c.badChecksum;
        const QString fast = dir.filePath(QStringLiteral("fast.csv"));
        ASSERT_EQ(writeTableCsv(fast, in, kTexts, c.separator, nullptr), TableCsvWrite::Written);
        // Without a row source the writer falls back to tableCell, so the same input now takes the
        // slower way through the cells.
        in.tableRowBytes = nullptr;
        const QString cells = dir.filePath(QStringLiteral("cells.csv"));
        ASSERT_EQ(writeTableCsv(cells, in, kTexts, c.separator, nullptr), TableCsvWrite::Written);
        // The line list is a third way to the same content, built from the cells and encoded at
        // once. Comparing both files with it also catches a mistake that the two file writers have
        // in common.
        const QByteArray reference = ansiLinesBytes(tableCsvLines(in, kTexts, c.separator));
        EXPECT_EQ(fileBytes(cells), reference);
        EXPECT_EQ(fileBytes(fast), reference);
    }
}

// The dates of manufacture and calibration are dates alone, also on a day whose local midnight
// the zone skips (Santiago puts its clocks forward at midnight): no time follows them.
TEST(LoggerCsv, DatesAloneCarryNoTimeOnADayWithoutMidnight)
{
    const test::ZoneScope zone("America/Santiago");
    const QDate skipped(2022, 9, 11);
    // Where the zone's rules are known this local midnight does not exist and is invalid. If it is
    // valid the gap is missing from the zone data, and the test could not show anything.
    if (QDateTime(skipped, QTime(0, 0), Qt::LocalTime).isValid())
        GTEST_SKIP() << "no zone data for America/Santiago";
    TagSetup t = temperatureLogger();
    t.Date_Of_Manufacture = oledate::fromMoment(skipped, QTime(0, 0));
    t.Date_Of_Calibration = oledate::fromMoment(skipped.addYears(-3), QTime(0, 0));   // 2019-09-08, skipped too
    // The program's own options are needed here, because celsius() would replace the date
    // formatting under test with dayText. contains() compares whole lines, so a time after the
    // date would make the check fail.
    const QStringList lines = loggerCsvLines(t, {}, LoggerCsvOptions::fromAppConfig());
    EXPECT_TRUE(lines.contains(QStringLiteral("Date of Manufacture = ") + Display_Date_Text(skipped))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Last Calibration: = ") + Display_Date_Text(skipped.addYears(-3))))
        << lines.join('\n').toStdString();
}

// A record's texts as a data file holds them, in the exports: a control character is a blank,
// so that a NUL never ends a field (or a tab starts one) for the programs that read these files.
TEST(Exports, AControlCharacterInARecordsTextIsABlankInEveryExport)
{
    // The NUL and the tab each become one blank, so the text has to come out as "AB CD 1" with its
    // length unchanged.
    const QString stored = QStringLiteral("AB") + QChar(0) + QStringLiteral("CD\t1");
    // Each entry puts the text into one field of a record, builds the lines and names the line
    // expected. The table entries use a semicolon as separator, so a tab in their output can come
    // only from the text.
    const struct {
        const char* place;
        std::function<QStringList(const QString&)> lines;
        QString line;
    } places[] = {
        {"the multi-channel table's type",
         [](const QString& t) {
             TableCsvInput in = twoChannelTable();
             in.typeString = t;
             return tableCsvLines(in, kTexts, QLatin1Char(';'));
         },
         QStringLiteral("Type;AB CD 1")},
        {"the multi-channel table's serial number",
         [](const QString& t) {
             TableCsvInput in = twoChannelTable();
             in.serialNo = t;
             return tableCsvLines(in, kTexts, QLatin1Char(';'));
         },
         QStringLiteral("Serial;AB CD 1")},
        {"the logger's serial number",
         [](const QString& t) {
             TagSetup s = temperatureLogger();
             s.Manufacturer_Serial_No = t;
             return loggerCsvLines(s, {}, celsius());
         },
         QStringLiteral("Logger Serial No.: AB CD 1")},
        {"a process logger's units",
         [](const QString& t) {
             TagSetup s = temperatureLogger();
             s.logger_type = 10;
             s.Eng_Units = t;
             LoggerCsvOptions o = celsius();
             // Turning temperature readings off for type 10 brings the unit into the column
             // heading, the line this entry looks for.
             o.temperatureReadings = false;
             return loggerCsvLines(s, {}, o);
         },
         QStringLiteral("Index  , Date/Time,Process Variable (AB CD 1), Alarm Info; ")},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.place);
        const QStringList lines = p.lines(stored);
        EXPECT_TRUE(lines.contains(p.line)) << lines.join('\n').toStdString();
        // Looks through all lines and not just the expected one, in case the raw text is also
        // written somewhere else.
        for (const QString& line : lines)
            EXPECT_FALSE(line.contains(QChar(0)) || line.contains(QLatin1Char('\t'))) << line.toStdString();
    }
}

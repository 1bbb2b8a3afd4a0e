// One alarm level as every window shows it: the Issue form, Logger (Tag) Information, the
// printed readings table, the report page, the Logger Information tree, the e-mail body and the
// logger's CSV. Every one of them takes the level's shortest text and rounds it once to its
// decimals, halves to even (a level typed as 26.45 is 26.4 at one decimal, 2.35 is 2.4, whatever
// the single's binary remainder), in the interface language's decimal character: temperature
// levels in either scale, process levels in engineering and in electrical units alike. The Issue
// form shows the level itself, to be issued again unchanged. A process level is its figure, a
// blank and its unit in every window, print and the e-mail; the CSV file keeps the form its
// readers have always had, the unit straight after the figure.
#include "graphs/exports/logger_csv.h"
#include "output/email_message.h"
#include "output/readings_table_print.h"
#include "reportgraph/logger_info_tree.h"
#include "reportgraph/report_page.h"
#include "serial/download/tag_info_texts.h"
#include "serial/issuedialog/issue_fill.h"
#include "shell/helpers/temperature.h"
#include "shell/types/app_config.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kalvix {
namespace {

enum class View { Celsius, Fahrenheit, Engineering, Electrical };

// The interface language's number form for the time of a test (English: a point, German: a
// comma, with the German locale as the default one), and the view of the readings; the
// program's own are put back afterwards.
class InterfaceNumbers {
public:
    InterfaceNumbers(char decimal, View view) : m_saved(appConfig()), m_locale(QLocale())
    {
        QLocale::setDefault(decimal == ',' ? QLocale(QLocale::German, QLocale::Germany) : QLocale(QLocale::English));
        App_Config& c = appConfig();
        c.Decimal_Char = decimal;
        c.Temperature_Scale = view == View::Fahrenheit ? kScaleFahrenheit : kScaleCelsius;
        c.Temperature_Readings = view == View::Celsius || view == View::Fahrenheit;
        c.Single_Byte_Code_Page = true;
        c.Electrical_Units_Shown = view == View::Electrical;
    }
    ~InterfaceNumbers()
    {
        appConfig() = m_saved;
        QLocale::setDefault(m_locale);
    }

private:
    App_Config m_saved;
    QLocale m_locale;
};

// A logger with both alarms set: a temperature logger (type 3), or a process logger (a
// current-input type 9 unless told) in kPa whose engineering value is zero + span x mA or V.
TagSetup loggerWithAlarms(View view, float high, float low, float zero = 0, float span = 1, int processType = 9)
{
    TagSetup s;
    const bool process = view == View::Engineering || view == View::Electrical;
    s.logger_type = process ? processType : 3;
    s.Manufacturer_Serial_No = QStringLiteral("A1234");
    s.Start_DateTime = 46000.5;
    s.Sample_Rate = 1.0 / 1440.0;
    s.Alarm_Max_Temperature = high;
    s.Alarm_Max_Time = 2;
    s.Alarm_Min_Temperature = low;
    s.Alarm_Min_Time = 3;
    if (process) {
        s.Eng_Units = QStringLiteral("kPa");
        s.Eng_Descriptor = QStringLiteral("Pressure");
        s.Eng_Zero = zero;
        s.Eng_Span = span;
    }
    return s;
}

struct Shown {
    QString issueForm, tagInformation, printedTable, infoTree, email, csv;
    QStringList reportPage;   // every text of the page
};

// The high level as each window shows it.
Shown highLevelEverywhere(const TagSetup& s)
{
    const App_Config& c = appConfig();
    const bool fahrenheit = c.Temperature_Scale == kScaleFahrenheit;
    const QString unit = Temperature_Unit_Text();
    Shown out;
    out.issueForm = serial::issuedialog::alarmLevelText(s.Alarm_Max_Temperature, true, c.Temperature_Readings,
                                                        c.Temperature_Scale, formDecimalChar(), s.logger_type);

    serial::TagInfoInputs info;
    info.setup = s;
    info.temperatureScale = c.Temperature_Scale;
    info.temperatureReadings = c.Temperature_Readings;
    info.electricalUnitsView = c.Electrical_Units_Shown;
    out.tagInformation = serial::tagInfoTexts(info).highSetpoint;

    out.printedTable = output::tablePrintHeader(s, c, QDateTime(QDate(2026, 12, 14), QTime(10, 0))).highSetpoint;

    reportgraph::LoggerInfoInputs in;
    in.temperatureReadings = c.Temperature_Readings;
    in.fahrenheit = fahrenheit;
    in.electricalView = c.Electrical_Units_Shown;
    in.unitText = unit;
    TagSetup copy = s;
    const reportgraph::LoggerInfoTree tree = reportgraph::Build_Logger_Info_Tree(copy, in);
    const reportgraph::InfoNode* node = tree.find(QStringLiteral("HI_SETPOINT"));
    out.infoTree = node ? node->text : QString();

    const QStringList body = output::composeSerialLoggerBody(s).split(u'\n');
    const qsizetype at = body.indexOf(QRegularExpression(QStringLiteral(".*High Alarm Information.*")));
    out.email = at >= 0 && at + 1 < body.size() ? body[at + 1].trimmed() : QString();

    graphs::LoggerCsvOptions o;
    o.decimalChar = formDecimalChar();
    o.temperatureScale = c.Temperature_Scale;
    o.temperatureReadings = c.Temperature_Readings;
    o.electricalView = c.Electrical_Units_Shown;
    o.temperatureUnit = unit;
    for (const QString& line : graphs::loggerCsvLines(s, {}, o))
        if (line.startsWith(QLatin1String("High Alarm Setpoint")))
            out.csv = line.mid(line.indexOf(u'=') + 1).trimmed();

    reportgraph::PageInputs page;
    page.data.setup = &s;
    page.data.settings.Temperature_Readings = c.Temperature_Readings;
    page.data.settings.Fahrenheit = fahrenheit;
    page.data.settings.Electrical_Units_View = c.Electrical_Units_Shown;
    page.data.settings.Unit_Text = unit;
    page.printedAt = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
    for (const reportgraph::PageText& t : reportgraph::pageTexts(page))
        out.reportPage << t.text;
    return out;
}

TEST(AlarmLevelWindows, OneLevelReadsAlikeInEveryWindowAndLanguage)
{
    const struct {
        View view;
        float high;
        float zero, span;   // process loggers
        const char* form;   // the level itself
        const char* one;    // the one-decimal windows (temperatures); the level's text (process)
        const char* csv;    // the CSV's two decimals (temperatures)
    } cases[] = {
        // Typed halves whose singles lie on either side of the half: to the even digit.
        {View::Celsius, 26.45f, 0, 1, "26.45", "26.4", "26.45"},
        {View::Celsius, 2.35f, 0, 1, "2.35", "2.4", "2.35"},
        {View::Celsius, -39.65f, 0, 1, "-39.65", "-39.6", "-39.65"},
        {View::Celsius, 26.15f, 0, 1, "26.15", "26.2", "26.15"},
        {View::Celsius, 26.25f, 0, 1, "26.25", "26.2", "26.25"},
        {View::Celsius, -0.04f, 0, 1, "-0.04", "0.0", "-0.04"},
        {View::Celsius, 20.125f, 0, 1, "20.125", "20.1", "20.12"},
        // Degrees F: the level's shortest text in degrees F, the one typed.
        {View::Fahrenheit, 26.25f, 0, 1, "79.25", "79.2", "79.25"},
        {View::Fahrenheit, float(fahrenheitToCelsius(79.85)), 0, 1, "79.85", "79.8", "79.85"},
        {View::Fahrenheit, float(fahrenheitToCelsius(-39.65)), 0, 1, "-39.65", "-39.6", "-39.65"},
        {View::Fahrenheit, float(fahrenheitToCelsius(36.2345)), 0, 1, "36.2345", "36.2", "36.23"},
        // Process levels in engineering units: the level's shortest text everywhere.
        {View::Engineering, 1234.5677f, -25, 6.25f, "1234.5677", "1234.5677", ""},
        {View::Engineering, 26.45f, -25, 6.25f, "26.45", "26.45", ""},
        {View::Engineering, -39.65f, 0, 1, "-39.65", "-39.65", ""},
        // In electrical units: (level - zero) / span to three decimals, halves to even.
        {View::Electrical, 33.333f, -25, 6.25f, "33.333", "9.333", ""},
        {View::Electrical, 2.3445f, 0, 1, "2.3445", "2.344", ""},
        {View::Electrical, 12.0135f, 0, 1, "12.0135", "12.014", ""},
        {View::Electrical, 26.45f, -25, 6.25f, "26.45", "8.232", ""},
    };
    for (const auto& k : cases) {
        for (const char decimal : {'.', ','}) {
            SCOPED_TRACE(std::string(k.form) + " view " + std::to_string(int(k.view)) + " decimal " + decimal);
            InterfaceNumbers numbers(decimal, k.view);
            const Shown shown = highLevelEverywhere(loggerWithAlarms(k.view, k.high, -300.0f, k.zero, k.span));
            const auto inLanguage = [decimal](const char* text) {
                return QString::fromUtf8(text).replace(u'.', QChar::fromLatin1(decimal));
            };
            const QString form = inLanguage(k.form);
            const QString one = inLanguage(k.one);
            EXPECT_EQ(shown.issueForm, form);
            if (k.view == View::Celsius || k.view == View::Fahrenheit) {
                const QString unit = k.view == View::Fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
                const QString sign = one.startsWith(u'-') ? QString() : QStringLiteral("+");
                EXPECT_EQ(shown.tagInformation, one + unit);
                EXPECT_EQ(shown.printedTable, sign + one + unit);
                EXPECT_TRUE(shown.reportPage.contains(sign + one + unit)) << shown.reportPage.join(u'|').toStdString();
                EXPECT_EQ(shown.infoTree, sign + one + unit);
                EXPECT_EQ(shown.email, sign + one + unit);
                const QString csv = inLanguage(k.csv);
                EXPECT_EQ(shown.csv, (csv.startsWith(u'-') ? QString() : QStringLiteral("+")) + csv + unit);
            } else if (k.view == View::Engineering) {
                EXPECT_EQ(shown.tagInformation, one + QStringLiteral(" kPa"));
                EXPECT_EQ(shown.printedTable, one + QStringLiteral(" kPa"));
                EXPECT_TRUE(shown.reportPage.contains(one + QStringLiteral(" kPa")))
                    << shown.reportPage.join(u'|').toStdString();
                EXPECT_EQ(shown.infoTree, one + QStringLiteral(" kPa"));
                EXPECT_EQ(shown.email, shown.tagInformation);
                EXPECT_EQ(shown.csv, one + QStringLiteral("kPa"));
            } else {
                EXPECT_EQ(shown.tagInformation, one + QStringLiteral(" mA"));
                EXPECT_EQ(shown.printedTable, one + QStringLiteral(" mA"));
                EXPECT_TRUE(shown.reportPage.contains(one + QStringLiteral(" mA")))
                    << shown.reportPage.join(u'|').toStdString();
                EXPECT_EQ(shown.infoTree, one + QStringLiteral(" mA"));
                EXPECT_EQ(shown.csv, one + QStringLiteral("mA"));
                EXPECT_EQ(shown.email, shown.tagInformation);
            }
        }
    }
}

// Every process logger type, current and voltage inputs, writes a level alike in every place:
// the electrical unit its type has in the electrical view, its engineering unit (or none) in the
// other.
TEST(AlarmLevelWindows, AProcessLevelReadsAlikeForEveryProcessLoggerType)
{
    const struct {
        int type;
        View view;
        float high, zero, span;
        const char* units;   // the engineering units as stored
        const char* shown;   // in every window, print and the e-mail
        const char* csv;
    } cases[] = {
        {9, View::Electrical, 50.0f, -25.0f, 6.25f, "bar", "12.000 mA", "12.000mA"},
        {10, View::Electrical, 26.45f, 0.0f, 1.0f, "bar", "26.450 mA", "26.450mA"},
        {14, View::Electrical, 2.3445f, 0.0f, 1.0f, "bar", "2.344 V", "2.344V"},
        {15, View::Electrical, -0.0004f, 0.0f, 1.0f, "bar", "0.000 V", "0.000V"},
        {16, View::Electrical, 33.333f, -25.0f, 6.25f, "bar", "9.333 V", "9.333V"},
        {17, View::Electrical, 8.0f, 0.0f, 1.0f, "", "8.000 V", "8.000V"},
        {9, View::Engineering, 50.0f, -25.0f, 6.25f, " bar ", "50 bar", "50bar"},
        {10, View::Engineering, -3.3f, 0.0f, 1.0f, "%", "-3.3 %", "-3.3%"},
        {14, View::Engineering, 1234.5677f, 0.0f, 1.0f, "bar", "1234.5677 bar", "1234.5677bar"},
        {15, View::Engineering, 4040566.25f, 0.0f, 1.0f, "Pa", "4040566.2 Pa", "4040566.2Pa"},
        {16, View::Engineering, 26.45f, 0.0f, 1.0f, "kPa", "26.45 kPa", "26.45kPa"},
        // No engineering unit: the figure alone, without a blank after it.
        {17, View::Engineering, 50.0f, 0.0f, 1.0f, "  ", "50", "50"},
    };
    for (const auto& k : cases) {
        for (const char decimal : {'.', ','}) {
            SCOPED_TRACE("type " + std::to_string(k.type) + " " + k.shown + " decimal " + decimal);
            InterfaceNumbers numbers(decimal, k.view);
            TagSetup s = loggerWithAlarms(k.view, k.high, 0.0f, k.zero, k.span, k.type);
            s.Eng_Units = QString::fromUtf8(k.units);
            const Shown shown = highLevelEverywhere(s);
            const auto inLanguage = [decimal](const char* text) {
                return QString::fromUtf8(text).replace(u'.', QChar::fromLatin1(decimal));
            };
            const QString level = inLanguage(k.shown);
            EXPECT_EQ(shown.tagInformation, level);
            EXPECT_EQ(shown.printedTable, level);
            EXPECT_TRUE(shown.reportPage.contains(level)) << shown.reportPage.join(u'|').toStdString();
            EXPECT_EQ(shown.infoTree, level);
            EXPECT_EQ(shown.email, level);
            EXPECT_EQ(shown.csv, inLanguage(k.csv));
        }
    }
}

// The report page prints both levels; a level that rounds to zero has no minus sign.
TEST(AlarmLevelWindows, TheReportPagePrintsBothLevels)
{
    for (const char decimal : {'.', ','}) {
        SCOPED_TRACE(decimal);
        InterfaceNumbers numbers(decimal, View::Celsius);
        const Shown shown = highLevelEverywhere(loggerWithAlarms(View::Celsius, 26.25f, -0.04f));
        const QString point(QChar::fromLatin1(decimal));
        const QString texts = shown.reportPage.join(u'|');
        EXPECT_TRUE(shown.reportPage.contains(QStringLiteral("+26") + point + QStringLiteral("2°C"))) << texts.toStdString();
        EXPECT_TRUE(shown.reportPage.contains(QStringLiteral("+0") + point + QStringLiteral("0°C"))) << texts.toStdString();
    }
}

} // namespace
} // namespace kalvix

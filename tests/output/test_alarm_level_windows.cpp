// One alarm level as every window shows it: the Issue form, Logger (Tag) Information, the
// printed readings table, the report page, the Logger Information tree, the e-mail body and the
// logger's CSV. Where a window fixes its decimals they are rounded alike (halves to even: a level
// of 26.25 is 26.2 at one decimal in every one of them), always with the interface language's
// decimal character; the Issue form shows the level itself, to be issued again unchanged.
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
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kalvix {
namespace {

// The interface language's number form for the time of a test (English: a point, Dutch: a
// comma), and the temperature settings; the program's own are put back afterwards.
class InterfaceNumbers {
public:
    InterfaceNumbers(char decimal, int scale) : m_saved(appConfig())
    {
        appConfig().Decimal_Char = decimal;
        appConfig().Temperature_Scale = scale;
        appConfig().Temperature_Readings = true;
        appConfig().Single_Byte_Code_Page = true;
        appConfig().Electrical_Units_Shown = false;
    }
    ~InterfaceNumbers() { appConfig() = m_saved; }

private:
    App_Config m_saved;
};

TagSetup loggerWithAlarms(float high, float low)
{
    TagSetup s;
    s.logger_type = 3;
    s.Manufacturer_Serial_No = QStringLiteral("A1234");
    s.Start_DateTime = 46000.5;
    s.Sample_Rate = 1.0 / 1440.0;
    s.Alarm_Max_Temperature = high;
    s.Alarm_Max_Time = 2;
    s.Alarm_Min_Temperature = low;
    s.Alarm_Min_Time = 3;
    return s;
}

struct Shown {
    QString issueForm, tagInformation, printedTable, infoTree, email, csv;
};

// The high level as each window but the report page shows it.
Shown highLevelEverywhere(const TagSetup& s)
{
    const App_Config& c = appConfig();
    const bool fahrenheit = c.Temperature_Scale == kScaleFahrenheit;
    const QString unit = Temperature_Unit_Text();
    Shown out;
    out.issueForm = serial::issuedialog::alarmLevelText(s.Alarm_Max_Temperature, true, true, c.Temperature_Scale,
                                                        formDecimalChar(), s.logger_type);

    serial::TagInfoInputs info;
    info.setup = s;
    info.temperatureScale = c.Temperature_Scale;
    out.tagInformation = serial::tagInfoTexts(info).highSetpoint;

    out.printedTable = output::tablePrintHeader(s, c, QDateTime(QDate(2026, 12, 14), QTime(10, 0))).highSetpoint;

    reportgraph::LoggerInfoInputs in;
    in.fahrenheit = fahrenheit;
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
    o.temperatureUnit = unit;
    for (const QString& line : graphs::loggerCsvLines(s, {}, o))
        if (line.startsWith(QLatin1String("High Alarm Setpoint")))
            out.csv = line.mid(line.indexOf(u'=') + 1).trimmed();
    return out;
}

TEST(AlarmLevelWindows, OneLevelReadsAlikeInEveryWindowAndLanguage)
{
    const struct {
        char decimal;
        int scale;
        float high;
        const char* form;    // the level itself
        const char* one;     // one decimal, halves to even
        const char* two;     // the CSV's two decimals
        const char* unit;
    } cases[] = {
        {'.', 0, 26.25f, "26.25", "26.2", "26.25", "°C"},
        {',', 0, 26.25f, "26,25", "26,2", "26,25", "°C"},
        {',', 0, 26.35f, "26,35", "26,4", "26,35", "°C"},
        {'.', 0, -5.25f, "-5.25", "-5.2", "-5.25", "°C"},
        {',', 1, 26.25f, "79,25", "79,2", "79,25", "°F"},
        {'.', 1, 26.25f, "79.25", "79.2", "79.25", "°F"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.form) + (k.scale ? " F" : " C"));
        InterfaceNumbers numbers(k.decimal, k.scale);
        const Shown shown = highLevelEverywhere(loggerWithAlarms(k.high, -30.0f));
        const QString unit = QString::fromUtf8(k.unit);
        const QString sign = k.high < 0 ? QString() : QStringLiteral("+");
        EXPECT_EQ(shown.issueForm, QLatin1String(k.form));
        EXPECT_EQ(shown.tagInformation, QLatin1String(k.one) + unit);
        EXPECT_EQ(shown.printedTable, sign + QLatin1String(k.one) + unit);
        EXPECT_EQ(shown.infoTree, sign + QLatin1String(k.one) + unit);
        EXPECT_EQ(shown.email, sign + QLatin1String(k.one) + unit);
        EXPECT_EQ(shown.csv, sign + QLatin1String(k.two) + unit);
    }
}

// The report page prints both levels; each as the other windows show it.
TEST(AlarmLevelWindows, TheReportPagePrintsTheLevelsAsTheOtherWindowsDo)
{
    for (const char decimal : {'.', ','}) {
        SCOPED_TRACE(decimal);
        InterfaceNumbers numbers(decimal, 0);
        const TagSetup s = loggerWithAlarms(26.25f, -0.04f);
        reportgraph::PageInputs page;
        page.data.setup = &s;
        page.data.settings.Unit_Text = Temperature_Unit_Text();
        page.printedAt = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
        QStringList texts;
        for (const reportgraph::PageText& t : reportgraph::pageTexts(page))
            texts << t.text;
        const QString point(QChar::fromLatin1(decimal));
        EXPECT_TRUE(texts.contains(QStringLiteral("+26") + point + QStringLiteral("2°C"))) << texts.join(u'|').toStdString();
        // A level that rounds to zero has no minus sign.
        EXPECT_TRUE(texts.contains(QStringLiteral("+0") + point + QStringLiteral("0°C"))) << texts.join(u'|').toStdString();
    }
}

} // namespace
} // namespace kalvix

// A date alone read back on every day of every zone. Some zones put their clocks forward at
// midnight, so that a day has no local midnight (Santiago, Havana, Beirut, São Paulo until 2019,
// Tehran until 2022): a QDateTime of it is invalid. Every reader of a day value's date (the
// calibration checks and texts of each family, the issue form's factory dates) and every reader of
// a stored date or date-time text (the record list's sort, the device history and its return
// form, the report graph's time boxes) takes such a day as any other.
#include "datafiles/records/open_record_logic.h"
#include "datafiles/records/record_scan.h"
#include "network/netlogger/device_list.h"
#include "network/netlogger/network_config.h"
#include "output/rma_pdf_report.h"
#include "reportgraph/axis_settings.h"
#include "reportgraph/report_graph_view.h"
#include "reportgraph/report_page.h"
#include "serial/issuedialog/issue_fill.h"
#include "shell/download_refusals.h"
#include "shell/helpers/calibration_due.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/tag_setup.h"
#include "support/program_locale.h"
#include "support/zone_scope.h"
#include "tagloggers/history/device_history.h"
#include "tagloggers/mk3/mk3_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace kalvix;

namespace {

const QDate kFirst(2016, 1, 1);
const QDate kLast(2022, 12, 31);

// Sets the interface language and its form for a case, and puts the program's back after.
class EnglishForms {
public:
    EnglishForms()
    {
        setCurrentLanguageOffset(kLanguageEnglish);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    ~EnglishForms() { test::restoreProgramLocale(); }
};

// A reader of a day value: what it makes of the day, as one text.
struct DayReader {
    const char* name;
    std::function<QString(double)> read;
};

std::vector<DayReader> dayReaders()
{
    const QDateTime now(QDate(2020, 6, 15), QTime(12, 0));
    return {
        {"calibration known and due",
         [](double day) {
             return QString::number(calibrationDateKnown(day)) + QLatin1Char(' ')
                    + calibrationDueDate(day, 12).value_or(QDate()).toString(Qt::ISODate);
         }},
        {"report page's calibration due",
         [](double day) {
             TagSetup s;
             s.Date_Of_Calibration = day;
             return reportgraph::printedCalibrationDue(s, true, 12);
         }},
        {"issue form's factory dates",
         [](double day) {
             TagSetup s;
             s.logger_type = 5;
             s.Date_Of_Manufacture = day;
             s.Date_Of_Calibration = day;
             s.Date_Of_First_Use = day;
             return serial::issuedialog::fillFromSetup(s, {}).factoryLines.join(QLatin1Char('|'));
         }},
        {"network configuration's calibration",
         [now](double day) {
             network::ConfigSettings cs;
             cs.calIntervalMonths = 12;
             cs.now = now;
             return network::calibrationDateText(day, QLocale(QLocale::English, QLocale::UnitedKingdom))
                    + (network::calibrationOverdue(day, cs) ? QStringLiteral(" overdue") : QString());
         }},
        {"network list's calibration mark",
         [now](double day) { return QString::number(int(network::calibrationMark(day, 12, now))); }},
        {"Mk3 tag's days to calibration",
         [](double day) { return QString::number(mk3::calibrationDueDays(day, 12, QDate(2020, 6, 15)).value_or(-1)); }},
        {"a refused download's time", [](double day) { return timeBeyondFileText(day, day, day + 1); }},
    };
}

std::vector<QStringList> readAll(const std::vector<DayReader>& readers)
{
    std::vector<QStringList> out;
    for (QDate d = kFirst; d <= kLast; d = d.addDays(1)) {
        const double day = oledate::fromMoment(d, QTime(0, 0));
        QStringList texts;
        for (const DayReader& r : readers)
            texts << r.read(day);
        out.push_back(texts);
    }
    return out;
}

TEST(DateAloneReadBack, ADayValueIsReadAsItsDateOnEveryDay)
{
    const EnglishForms english;
    const std::vector<DayReader> readers = dayReaders();
    // What each reader makes of each day where every day has its midnight.
    std::vector<QStringList> expected;
    {
        const test::ZoneScope utc("UTC");
        expected = readAll(readers);
    }
    const QStringList missing = test::inEachZoneThatSkipsMidnight([&](const test::SkippedMidnight& z) {
        SCOPED_TRACE(z.zone);
        const std::vector<QStringList> read = readAll(readers);
        std::size_t i = 0;
        for (QDate d = kFirst; d <= kLast; d = d.addDays(1), ++i)
            for (std::size_t k = 0; k < readers.size(); ++k)
                ASSERT_EQ(read[i].value(int(k)).toStdString(), expected[i].value(int(k)).toStdString())
                    << readers[k].name << " on " << d.toString(Qt::ISODate).toStdString();
    });
    if (!missing.isEmpty())
        GTEST_SKIP() << "no zone data for " << missing.join(QStringLiteral(", ")).toStdString();
}

// A writer of a day value's text and its reader: the reader gives back the day value written
// (for a writer of the date alone, the start of that day).
struct TextReader {
    const char* name;
    std::function<QString(double)> write;
    std::function<std::optional<double>(const QString&)> read;
    bool dateAlone = false;
};

TEST(DateAloneReadBack, AStoredTextIsReadAsTheDayItNames)
{
    const EnglishForms english;
    // The report graph's time boxes read back into the view of a download.
    TagSetup setup;
    setup.logger_type = 3;
    const QVector<Tag_Reading> readings{{0, 0, 42000.0}, {1000, 0, 47000.0}};
    reportgraph::GraphData data;
    data.setup = &setup;
    data.readings = &readings;
    reportgraph::Report_Graph_View loaded;
    loaded.Y_Min = 0;
    loaded.Y_Max = 1000;
    const auto axisStart = [&](double day) {
        reportgraph::Report_Graph_View view = loaded;
        view.X_Start = day;
        view.X_End = day + 1;
        return reportgraph::axisEntriesFor(view, data).start;
    };
    const auto axisStartRead = [&](const QString& start) -> std::optional<double> {
        reportgraph::Report_Graph_View view = loaded;
        view.X_End = 47000;
        reportgraph::AxisEntries e = reportgraph::axisEntriesFor(view, data);
        e.start = start;
        if (!reportgraph::applyAxisEntries(view, e, data).isEmpty())
            return std::nullopt;
        return view.X_Start;
    };

    const TextReader readers[] = {
        {"record list", records::Record_Date_Text, [](const QString& t) -> std::optional<double> {
             const double day = records::Record_Date_Value(t);
             return day == 0 ? std::nullopt : std::optional<double>(day);
         }},
        {"device history stamp", history::historyDateTimeText, history::parseHistoryDate},
        {"device history date", history::historyDateText, history::parseHistoryDate, true},
        {"return form's history dates", history::historyDateTimeText, output::historyDate},
        {"report graph's time boxes", axisStart, axisStartRead},
    };
    const QStringList missing = test::inEachZoneThatSkipsMidnight([&](const test::SkippedMidnight& z) {
        SCOPED_TRACE(z.zone);
        for (QDate d = kFirst; d <= kLast; d = d.addDays(1)) {
            // Midnight, and a moment of the hour a zone that skips midnight skips.
            for (const QTime& time : {QTime(0, 0), QTime(0, 30, 15)}) {
                const double day = oledate::fromMoment(d, time);
                for (const TextReader& r : readers) {
                    const QString text = r.write(day);
                    const double expected = r.dateAlone ? oledate::fromMoment(d, QTime(0, 0)) : day;
                    ASSERT_EQ(r.read(text), std::optional<double>(expected))
                        << r.name << ": \"" << text.toStdString() << "\" of " << d.toString(Qt::ISODate).toStdString()
                        << ' ' << time.toString().toStdString();
                }
            }
        }
    });
    if (!missing.isEmpty())
        GTEST_SKIP() << "no zone data for " << missing.join(QStringLiteral(", ")).toStdString();
}

} // namespace

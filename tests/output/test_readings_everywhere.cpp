// Every family's readings as its table, the table's print and its CSV file write them: one
// text for each stored reading, the readings' rule's (the reading worked out once, rounded once
// to the column's decimals, halves to even), checked against an oracle of its own that works on
// decimal digits: the stored thousandths of a degree, or a single's shortest text.
#include "datafiles/multi/multi_fixture.h"
#include "graphs/exports/logger_csv.h"
#include "graphs/exports/table_csv.h"
#include "graphs/new_graph_document.h"
#include "graphs/printing/table_page.h"
#include "graphs/table/graph_readings_table.h"
#include "output/readings_table_print.h"
#include "serial/decode/readings_table.h"
#include "shell/helpers/temperature.h"
#include "support/drawn_texts.h"
#include "support/printed_table.h"
#include "support/program_locale.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <string>
#include <vector>

using namespace kalvix;

namespace {

// ---- The oracle: decimal digits only ---------------------------------------------------------

// A plain decimal text ("12.0345", "-0.5", no exponent) rounded to `decimals` places on its
// digits, halves to even; with every one of the decimals when fixed, else without trailing
// zeros. The sign is left to the caller: the text is read without it.
std::string roundedDecimal(std::string text, int decimals, bool fixed)
{
    if (!text.empty() && text[0] == '-')
        text.erase(0, 1);
    const std::size_t point = text.find('.');
    std::string whole = point == std::string::npos ? text : text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    fraction.resize(std::max(fraction.size(), std::size_t(decimals) + 1), '0');
    std::string kept = whole + fraction.substr(0, std::size_t(decimals));
    const char first = fraction[std::size_t(decimals)];
    const bool restAboveZero = fraction.find_first_not_of('0', std::size_t(decimals) + 1) != std::string::npos;
    const bool odd = (kept.back() - '0') % 2 == 1;
    if (first > '5' || (first == '5' && (restAboveZero || odd))) {
        std::size_t i = kept.size();
        for (; i > 0 && kept[i - 1] == '9'; --i)
            kept[i - 1] = '0';
        if (i == 0)
            kept.insert(0, 1, '1');
        else
            ++kept[i - 1];
    }
    std::string out = kept.substr(0, kept.size() - std::size_t(decimals));
    std::string shownFraction = kept.substr(kept.size() - std::size_t(decimals));
    while (!fixed && !shownFraction.empty() && shownFraction.back() == '0')
        shownFraction.pop_back();
    out.erase(0, std::min(out.find_first_not_of('0'), out.size() - 1));
    return shownFraction.empty() ? out : out + "." + shownFraction;
}

// A whole count of 10^-places as its decimal text ("-20.015" for -20015 at 3).
std::string expectedCountText(long long count, int places)
{
    char buf[32];
    std::string digits(buf, std::to_chars(buf, buf + sizeof buf, count < 0 ? -count : count).ptr);
    digits.insert(0, std::size_t(std::max(0, places + 1 - int(digits.size()))), '0');
    digits.insert(digits.size() - std::size_t(places), ".");
    return (count < 0 ? "-" : "") + digits;
}

bool isZero(const std::string& text) { return text.find_first_not_of("0.") == std::string::npos; }

// A counted reading in "+0.00;-0.00": the sign of the reading as stored, two decimals.
std::string signedTwoDecimals(long long count, int places)
{
    const std::string rounded = roundedDecimal(expectedCountText(count, places), 2, true);
    // A reading that rounds to zero is zero.
    const bool zero = rounded.find_first_not_of("0.") == std::string::npos;
    return (count < 0 && !zero ? "-" : "+") + rounded;
}

// A single's shortest text as a plain decimal: the fewest significant digits that read back as
// it (std::to_chars in scientific form), then zeros up to the point (1765303168.0f, which has
// the digits 17653032, is 1765303200).
std::string shortestPlainText(float reading)
{
    char buf[64];
    char* const end = std::to_chars(buf, buf + sizeof buf, std::fabs(reading), std::chars_format::scientific).ptr;
    const std::string text(buf, std::size_t(end - buf));
    const std::size_t e = text.find('e');
    std::string digits = text.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    // The point stands after digit number exponent + 1.
    const int point = exponent + 1;
    if (point <= 0)
        return "0." + std::string(std::size_t(-point), '0') + digits;
    if (point >= int(digits.size()))
        return digits + std::string(std::size_t(point) - digits.size(), '0');
    return digits.substr(0, std::size_t(point)) + "." + digits.substr(std::size_t(point));
}

// A single by the rule: its shortest text, rounded once; never "-0".
std::string singleByRule(float reading, int decimals, bool fixed)
{
    const std::string magnitude = roundedDecimal(shortestPlainText(reading), decimals, fixed);
    return (reading < 0 && !isZero(magnitude) ? "-" : "") + magnitude;
}

QString withDecimal(const std::string& text, QChar decimalChar)
{
    return QString::fromStdString(text).replace(u'.', decimalChar);
}

// ---- The readings of the tables ------------------------------------------------------------

// Thousandths of a degree: every one from -1 to +1 degree (each half of a hundredth and the
// readings that round to zero, either side), then the range of the loggers in steps that meet
// every last digit, and the readings users met apart.
std::vector<qint32> storedTemperatures(qint32 lowest, qint32 highest)
{
    std::vector<qint32> v;
    for (qint32 t = -1000; t <= 1000; ++t)
        v.push_back(t);
    for (qint32 t = lowest; t <= highest; t += 37)
        v.push_back(t);
    for (qint32 t : {20015, 20055, 20025, 20035, -20015, -39995, 69995, highest, lowest})
        v.push_back(t);
    return v;
}

// Process readings as stored (Value) with the store multiplier they are stored by: the
// electrical view's 10^-5 mA or V, and the engineering scales from 0.001 to 1000.
struct ProcessCase {
    int type;
    bool electrical;
    float multiplier;
    int decimals;   // the view's
};

std::vector<qint32> storedProcessValues(float multiplier)
{
    std::vector<qint32> v;
    // Around zero every count, so each half of the view's last digit is met either side.
    for (qint32 c = -1500; c <= 1500; ++c)
        v.push_back(c);
    // A stride over +-2,200,000 (22 mA at 10^-5) that meets every last digit.
    for (qint32 c = -2200000; c <= 2200000; c += 997)
        v.push_back(c);
    for (qint32 c : {-107950, 199995, 199950, 107955, -1, 5, 15, 2147483647, -2147483647})
        v.push_back(c);
    if (multiplier >= 1.0f)
        for (qint32 c : {1765303120, 12345670, 99999990, 60529469})
            v.push_back(c);
    return v;
}

Tag_Reading storedReading(qint32 value, int index)
{
    Tag_Reading r;
    r.Value = value;
    r.Reading_Time = 46000.0 + index / 1440.0;
    return r;
}

// ---- The serial logger's table, its print and its CSV ----------------------------------------

serial::ReadingsTableSettings tableSettings(int type, QChar decimalChar)
{
    serial::ReadingsTableSettings s;
    s.loggerType = type;
    s.locale = decimalChar == u',' ? QLocale(QLocale::German, QLocale::Germany) : QLocale(QLocale::English, QLocale::UnitedKingdom);
    s.reportDate = [](double) { return QStringLiteral("date"); };
    s.reportTime = [](double) { return QStringLiteral("time"); };
    return s;
}

graphs::LoggerCsvOptions csvOptions(QChar decimalChar)
{
    graphs::LoggerCsvOptions o;
    o.decimalChar = decimalChar;
    o.temperatureUnit = QStringLiteral("°C");
    o.createdText = QStringLiteral("now");
    o.dateText = [](double, bool) { return QStringLiteral("date"); };
    return o;
}

// The value field of every reading line of a logger CSV.
QStringList csvValues(const QStringList& lines, QChar decimalChar)
{
    const QChar sep = graphs::loggerCsvSeparator(decimalChar);
    qsizetype at = 0;
    while (at < lines.size() && !lines[at].startsWith(QLatin1String("Index")))
        ++at;
    QStringList values;
    for (++at; at < lines.size() && !lines[at].isEmpty(); ++at)
        values << lines[at].split(sep).value(2);
    return values;
}

// The value column of the first page of the printed table, top to bottom (43 rows).
QStringList printedSerialValues(const serial::ReadingsTable& table)
{
    output::ReadingsTableSnapshot snapshot;
    for (const auto& row : table.rows)
        snapshot.rows.append({{row[1], row[2], row[3], row[4]}, false});
    test::TextCaptureDevice device(output::kTablePrintPageWidth, output::kTablePrintPageHeight);
    QPainter painter(&device);
    output::Render_Table_Print_Page(painter, output::TablePrintHeader{}, snapshot, true, {1, 1, 1});
    painter.end();
    // The page's rows stand 60 units apart from 1660; the value column at 2200.
    QStringList values;
    for (int r = 0; r < output::kTablePrintRowsPerPage && r < table.rows.size(); ++r)
        values << test::drawnTextAt(device.engine.texts, 2200, 1660 + 60 * r);
    return values;
}

// Checks every reading's table cell and CSV cell against the expected texts, and the printed
// page's against the table (the first page: the rows that print alike, as every page prints
// the table's texts as they are).
void expectOneTextEverywhere(const serial::ReadingsTable& table, const QStringList& csv, const QStringList& expected,
                             const QString& unit)
{
    ASSERT_EQ(table.rows.size(), expected.size());
    ASSERT_EQ(csv.size(), expected.size());
    int wrong = 0;
    for (qsizetype i = 0; i < expected.size() && wrong < 10; ++i) {
        const bool tableRight = table.rows[i][3] == expected[i] + unit;
        const bool csvRight = csv[i] == expected[i];
        if (!tableRight || !csvRight) {
            ++wrong;
            ADD_FAILURE() << "reading " << i << ": expected " << expected[i].toStdString() << ", table "
                          << table.rows[i][3].toStdString() << ", CSV " << csv[i].toStdString();
        }
    }
    const QStringList printed = printedSerialValues(table);
    for (qsizetype i = 0; i < printed.size(); ++i)
        EXPECT_EQ(printed[i], table.rows[i][3]) << "printed row " << i + 1;
}

// Puts the readings whose print is checked first: those on a half of the column's last digit.
template <typename Half>
void halvesFirst(std::vector<qint32>& values, Half onAHalf)
{
    std::stable_partition(values.begin(), values.end(), onAHalf);
}

} // namespace

// A serial temperature logger in degrees C and F, in a point and a comma language: the
// thousandths it stores are exact, so their own digits are rounded (20.015 and 20.025 both show
// +20.02; 20.025 °C is 68.045 °F and shows +68.04), the sign that of the rounded reading (-0.005
// shows +0.00).
TEST(ReadingsEverywhere, SerialTemperatureLoggersInDegreesCAndF)
{
    for (const int type : {1, 3}) {
        for (const bool fahrenheit : {false, true}) {
            for (const QChar decimalChar : {QChar(u'.'), QChar(u',')}) {
                SCOPED_TRACE(std::to_string(type) + (fahrenheit ? " F " : " C ") + char(decimalChar.unicode()));
                // Type 1 shows a reading beyond -40 to 75 as faulty.
                std::vector<qint32> stored = type == 1 ? storedTemperatures(-40000, 75000) : storedTemperatures(-40000, 150000);
                // In degrees F a half of a hundredth is 50 ten-thousandths.
                halvesFirst(stored, [fahrenheit](qint32 t) {
                    return fahrenheit ? std::abs((qint64(t) * 18 + 320000) % 100) == 50 : std::abs(t % 10) == 5;
                });
                QVector<Tag_Reading> readings;
                QStringList expected;
                for (const qint32 t : stored) {
                    readings << storedReading(t, int(readings.size()));
                    const std::string text = fahrenheit ? signedTwoDecimals(qint64(t) * 18 + 320000, 4) : signedTwoDecimals(t, 3);
                    expected << withDecimal(text, decimalChar);
                }
                serial::ReadingsTableSettings s = tableSettings(type, decimalChar);
                s.temperatureScale = fahrenheit ? kScaleFahrenheit : kScaleCelsius;
                graphs::LoggerCsvOptions o = csvOptions(decimalChar);
                o.temperatureScale = s.temperatureScale;
                TagSetup setup;
                setup.logger_type = type;
                expectOneTextEverywhere(serial::buildReadingsTable(readings, s),
                                        csvValues(graphs::loggerCsvLines(setup, readings, o), decimalChar), expected,
                                        Temperature_Unit_Text(true, s.temperatureScale));
            }
        }
    }
}

// A process logger in its engineering view (6 decimals, without trailing zeros) and its
// electrical view (mA or V with every decimal: 4 for types 14 and 15, 3 for the others): the
// reading its single holds, by its shortest text ("-1.0795" is "-1.080" at 3 decimals).
TEST(ReadingsEverywhere, ProcessLoggersInTheirEngineeringAndElectricalViews)
{
    const ProcessCase cases[] = {
        {9, true, 0.01f, 3},      {14, true, 0.01f, 4},    {16, true, 0.01f, 3},   {15, true, 0.01f, 4},
        {10, false, 0.001f, 6},   {10, false, 0.1f, 6},    {14, false, 1.0f, 6},   {17, false, 1000.0f, 6},
        {9, false, 0.0001f, 6},
    };
    for (const ProcessCase& c : cases) {
        for (const QChar decimalChar : {QChar(u'.'), QChar(u',')}) {
            SCOPED_TRACE(std::to_string(c.type) + (c.electrical ? " electrical x " : " engineering x ")
                         + std::to_string(c.multiplier) + " " + char(decimalChar.unicode()));
            std::vector<qint32> stored = storedProcessValues(c.multiplier);
            // The electrical view's halves: 50 or 5 of the 10^-5 counts.
            const qint32 lastDigit = c.decimals == 3 ? 100 : 10;
            halvesFirst(stored, [&c, lastDigit](qint32 v) { return c.electrical && std::abs(v % lastDigit) == lastDigit / 2; });
            QVector<Tag_Reading> readings;
            QStringList expected;
            for (const qint32 v : stored) {
                readings << storedReading(v, int(readings.size()));
                const float single = processReadingValue(v, c.multiplier);
                expected << (std::isfinite(single) ? withDecimal(singleByRule(single, c.decimals, c.electrical), decimalChar)
                                                   : QString());
            }
            serial::ReadingsTableSettings s = tableSettings(c.type, decimalChar);
            s.storeMultiplier = c.multiplier;
            s.electricalUnitsView = c.electrical;
            s.electricalUnitText = c.type <= 10 ? QStringLiteral("mA") : QStringLiteral("V");
            graphs::LoggerCsvOptions o = csvOptions(decimalChar);
            o.temperatureReadings = false;
            o.electricalView = c.electrical;
            o.valueScale = double(c.multiplier);
            TagSetup setup;
            setup.logger_type = c.type;
            expectOneTextEverywhere(serial::buildReadingsTable(readings, s),
                                    csvValues(graphs::loggerCsvLines(setup, readings, o), decimalChar), expected, QString());
        }
    }
}

namespace {

// ---- The multi-channel graph's table, its print and its CSV ----------------------------------

class GraphFamilyReadings : public test::multi::MultiFileTest {
protected:
    void TearDown() override
    {
        test::restoreProgramLocale();
        MultiFileTest::TearDown();
    }

    // Readings of a column of `decimals`: decimal texts with one place more, the last a 5 (each a
    // half of the column's last digit), the singles beside them, and readings of every size.
    static QVector<float> readingsFor(int decimals, int count)
    {
        QVector<float> v;
        std::uint32_t seed = 2024u + std::uint32_t(decimals);
        const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        while (v.size() < count) {
            // A half: up to 6 significant digits, so that the single's shortest text is it.
            const int digits = 1 + int(next() % 5);
            long long steps = 0;
            for (int i = 0; i < digits; ++i)
                steps = steps * 10 + (long long)(next() % 10);
            std::string text = expectedCountText((steps * 10 + 5) * (next() % 2 ? -1 : 1), decimals + 1);
            float half = 0;
            std::from_chars(text.data(), text.data() + text.size(), half);
            v << half << std::nextafter(half, 1e30f) << std::nextafter(half, -1e30f);
            // A reading of any size, from 10^-3 to 10^7.
            const double unit = double(next()) / 4294967296.0;
            v << float((next() % 2 ? -1.0 : 1.0) * std::pow(10.0, -3.0 + 10.0 * unit));
        }
        v.resize(count);
        return v;
    }

    // The family's table: each channel's readings set in the trace before the load.
    graphs::ReadingsTable load(test::multi::Download d, const std::vector<std::pair<int, int>>& channelDecimals)
    {
        for (const auto& [channel, decimals] : channelDecimals)
            d.trace.y(channel) = readingsFor(decimals, int(d.trace.XData.size()));
        m_set = std::make_shared<DataSet>(d.dataSet);
        m_loaded = d.trace;
        graphs::LoadEnvironment env;
        env.texts = [](const QString&, const QString& key) { return key; };
        env.dataFromFile = true;
        env.dateText = [](double day) { return QString::number(day); };
        EXPECT_TRUE(m_doc.load(m_set, m_loaded, env)) << m_doc.error().toStdString();
        return graphs::readingsTableOf(m_doc, env.texts, {});
    }

    // The table's reading rows as its CSV file holds them, split into cells.
    static std::vector<QStringList> csvRows(const graphs::ReadingsTable& table, QChar separator)
    {
        graphs::TableCsvInput in;
        in.pointsPerChannel = table.rowCount();
        graphs::setCsvTable(in, table);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("table.csv"));
        QString error;
        EXPECT_EQ(graphs::writeTableCsv(path, in, {}, separator, &error), graphs::TableCsvWrite::Written)
            << error.toStdString();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        std::vector<QStringList> rows;
        for (const QByteArray& line : lines) {
            const QStringList cells = QString::fromLatin1(line.trimmed()).split(separator);
            bool number = false;
            if (cells.size() == table.columnCount() + 1 && cells[0].toInt(&number) == int(rows.size()) + 1 && number)
                rows.push_back(cells);
        }
        return rows;
    }

    // The cells of a column on the first printed page (66 rows).
    static QStringList printedColumn(const graphs::ReadingsTable& table, int column) { return test::printedColumn(table, column); }

    // Every channel column: the cell, its CSV cell and its printed text are the rule's text.
    void expectOneTextEverywhere(const graphs::ReadingsTable& table, const std::vector<std::pair<int, int>>& channelDecimals,
                                 QChar decimalChar)
    {
        const QChar separator = graphs::tableCsvSeparator(false, decimalChar);
        const std::vector<QStringList> csv = csvRows(table, separator);
        ASSERT_EQ(int(csv.size()), table.rowCount());
        for (const auto& [channel, decimals] : channelDecimals) {
            int column = 2;
            while (column < table.columnCount() && table.heading(column) != QStringLiteral("CHANNEL%1").arg(channel))
                ++column;
            ASSERT_LT(column, table.columnCount()) << "channel " << channel;
            const QVector<float>& y = m_plot.subset(m_doc.subsetOfChannel(channel)).y;
            const QStringList printed = printedColumn(table, column);
            int wrong = 0;
            for (int r = 0; r < table.rowCount() && wrong < 10; ++r) {
                const QString expected =
                    std::isfinite(y[r]) ? withDecimal(singleByRule(y[r], decimals, false), decimalChar) : QString();
                const QString cell = table.cell(r, column);
                if (cell != expected || csv[std::size_t(r)][column] != expected
                    || (r < printed.size() && printed[r] != expected)) {
                    ++wrong;
                    ADD_FAILURE() << "channel " << channel << " reading " << y[r] << ": expected "
                                  << expected.toStdString() << ", table " << cell.toStdString() << ", CSV "
                                  << csv[std::size_t(r)][column].toStdString() << ", print "
                                  << printed.value(r).toStdString();
                }
            }
        }
    }

    chart::PlotModel m_plot;
    graphs::NewGraphDocument m_doc{m_plot};
    std::shared_ptr<DataSet> m_set;
    TraceRecord m_loaded;
};

} // namespace

// A multi-channel (button) logger's temperature channel and a network logger's channels, 2
// decimals for temperatures and the like, 6 for the electrical inputs 5, 6 and 8 and the scaled
// counter, in a point and a comma language.
TEST_F(GraphFamilyReadings, MultiChannelAndNetworkLoggers)
{
    struct Family {
        const char* name;
        test::multi::Download download;
        std::vector<std::pair<int, int>> channelDecimals;
    };
    const Family families[] = {
        {"multi-channel", test::multi::buttonDownload(12, 1500), {{1, 2}}},
        {"network", test::multi::networkDownload(1500), {{1, 2}, {3, 2}, {5, 6}, {6, 6}, {7, 2}, {8, 6}, {9, 6}}},
    };
    for (const Family& f : families) {
        const graphs::ReadingsTable table = load(f.download, f.channelDecimals);
        // The cells take the locale's decimal character when they are written.
        for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
            SCOPED_TRACE(std::string(f.name) + " " + locale.name().toStdString());
            QLocale::setDefault(locale);
            expectOneTextEverywhere(table, f.channelDecimals, locale.decimalPoint().front());
        }
    }
}

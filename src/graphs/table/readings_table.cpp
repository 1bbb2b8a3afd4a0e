#include "graphs/table/readings_table.h"

#include "graphs/channel_rows.h"
#include "graphs/cursors/cursor_calc.h"
#include "graphs/exports/csv_text.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/date_time_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/language_text.h"
#include "shell/ole_date.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace kalvix::graphs {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kPrefetchRows = 64;

// A reading as the table shows it, as a number (readingSteps); NaN when missing.
double shownValue(const ReadingsColumn& c, int row)
{
    if (!c.values || row >= c.values->size())
        return kNaN;
    const float v = (*c.values)[row];
    if (!std::isfinite(v))
        return kNaN;
    long long steps = 0;
    if (readingSteps(v, c.decimals, &steps))
        return double(steps) / kStepScales[c.decimals];
    // Too large for its steps to be counted: it has no digits beyond the decimals.
    return double(v);
}

// The digits of a shown value's text, its sign and decimal character aside: a reading keeps
// only the decimals it has, so the widest text need not be the largest value's (99999.123
// beside 100000). 0 where its steps cannot be counted.
int shownDigits(double v, int decimals)
{
    if (!std::isfinite(v) || decimals < 0 || decimals > 15 || std::fabs(v) * kStepScales[decimals] >= 1e15)
        return 0;
    auto steps = static_cast<unsigned long long>(std::llround(std::fabs(v) * kStepScales[decimals]));
    int fraction = decimals;
    for (; fraction > 0 && steps != 0 && steps % 10 == 0; --fraction)
        steps /= 10;
    if (steps == 0)
        return 1;
    int digits = 0;
    for (; steps != 0; steps /= 10)
        ++digits;
    return std::max(digits, fraction + 1);
}

// A reading's cell text, by the one rule for readings (readingSteps): its shortest text rounded
// once to the column's decimals, in the locale's number format; "" when missing.
QString shownText(const ReadingsColumn& c, int row)
{
    if (!c.values || row >= c.values->size())
        return {};
    const float v = (*c.values)[row];
    if (!std::isfinite(v))
        return {};
    long long steps = 0;
    if (readingSteps(v, c.decimals, &steps))
        return rowNumber(double(steps) / kStepScales[c.decimals], c.decimals);
    // Too large for its steps to be counted (it has no digits beyond the decimals then): its
    // own shortest text, with the locale's decimal character and minus sign. A locale with other
    // digits has the locale write the number.
    const QLocale locale;
    if (locale.zeroDigit() != QLatin1String("0"))
        return rowNumber(double(v), c.decimals);
    QString text = readingText(v, c.decimals, u'.');
    text.replace(u'.', locale.decimalPoint());
    if (text.startsWith(u'-'))
        text.replace(0, 1, locale.negativeSign());
    return text;
}

// The cell text of a finite reading, as shownText gives it, written at p.
char* writeReading(char* p, const RowNumberWriter& numbers, float reading, int decimals)
{
    long long steps = 0;
    if (nearestReadingSteps(reading, decimals, &steps))
        return numbers.writeSteps(p, steps, decimals);
    return numbers.decimalPoint() ? writeReadingTextFromDigits(p, reading, decimals, numbers.decimalPoint()) : nullptr;
}

} // namespace

RoundedNumber lethalityTotalNumber(double minutes, bool seconds)
{
    if (seconds)
        return {minutes * 60.0, minutes < 1 ? 2 : 1};
    return {minutes, minutes < 1 ? 4 : minutes < 10 ? 3 : 2};
}

RoundedNumber runningSumNumber(double sum) { return {sum, sum < 1 ? 3 : sum < 10 ? 2 : 1}; }

QString lethalityTotalText(double minutes, bool seconds)
{
    const RoundedNumber n = lethalityTotalNumber(minutes, seconds);
    return rowNumber(n.value, n.decimals);
}

QString runningSumText(double sum)
{
    const RoundedNumber n = runningSumNumber(sum);
    return rowNumber(n.value, n.decimals);
}

ReadingsTable::ReadingsTable(std::shared_ptr<const QVector<double>> x, std::vector<ReadingsColumn> columns,
                             const ReadingsLethality& lethality, QString timeDateHeader,
                             std::function<QString(double day)> dateText)
    : m_x(std::move(x)), m_columns(std::move(columns)), m_timeDateHeader(std::move(timeDateHeader)),
      m_dateText(std::move(dateText))
{
    m_rows = m_x ? int(m_x->size()) : 0;
    addLethalityColumns(lethality);
    addSumColumns();
}

void ReadingsTable::addLethalityColumns(const ReadingsLethality& l)
{
    if (!l.enabled)
        return;
    std::vector<const ReadingsColumn*> channels;
    double highest = -std::numeric_limits<double>::infinity();
    for (const ReadingsColumn& c : m_columns)
        if (c.lethality) {
            channels.push_back(&c);
            highest = std::max(highest, double(c.maxRecordedDegC));
        }
    // Channels that never come within 20 degrees of the minimum would only add columns of 0.
    if (channels.empty() || l.minimumDegC > highest + 20)
        return;
    const bool seconds = l.calcType == 2;
    for (const ReadingsColumn* c : channels) {
        Running r;
        r.kind = seconds ? Running::Seconds : Running::Minutes;
        r.totals.assign(std::size_t(m_rows), kNaN);
        // One reading: the column is there but stays empty, heading included.
        if (m_rows > 1) {
            r.header = c->header + QLatin1Char(':') + l.units;
            r.totals[0] = 0;
            double total = 0;
            const QVector<double>& x = *m_x;
            for (int i = 1; i < m_rows; ++i) {
                // The interval between the rows' times as shown (whole seconds).
                const double minutes =
                    std::abs(std::round(x[i] * 86400.0) - std::round(x[i - 1] * 86400.0)) / 60.0;
                double t = (shownValue(*c, i) + shownValue(*c, i - 1)) / 2.0;
                t = double(float(t));
                if (c->fahrenheit)
                    t = fahrenheitToCelsius(t);
                if (t >= l.minimumDegC) {
                    double step = minutes * std::pow(10.0, (t - l.referenceDegC) / l.z);
                    if (!std::isfinite(step))
                        step = kLethalityCap;
                    total = std::min(total + step, kLethalityCap);
                }
                r.totals[std::size_t(i)] = total;
            }
        }
        m_running.push_back(std::move(r));
    }
    m_lethalityColumns = int(channels.size());
}

void ReadingsTable::addSumColumns()
{
    for (const ReadingsColumn& c : m_columns) {
        if (!c.counter)
            continue;
        Running r;
        r.kind = Running::Sum;
        r.header = c.header + QStringLiteral(":SUM");
        r.totals.resize(std::size_t(m_rows));
        double sum = 0;
        for (int i = 0; i < m_rows; ++i) {
            const double v = shownValue(c, i);
            if (std::isfinite(v))
                sum += v;
            r.totals[std::size_t(i)] = sum;
        }
        m_running.push_back(std::move(r));
    }
}

QString ReadingsTable::heading(int column) const
{
    if (column == 1)
        return m_timeDateHeader;
    if (column >= 2 && column < 2 + int(m_columns.size()))
        return m_columns[std::size_t(column - 2)].header;
    const int k = column - 2 - int(m_columns.size());
    if (k >= 0 && k < int(m_running.size()))
        return m_running[std::size_t(k)].header;
    return {};
}

QString ReadingsTable::cell(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0)
        return {};
    if (column == 0)
        return QString::number(row + 1);
    if (column == 1)
        return m_dateText ? m_dateText((*m_x)[row]) : QString();
    if (column < 2 + int(m_columns.size())) {
        return shownText(m_columns[std::size_t(column - 2)], row);
    }
    const int k = column - 2 - int(m_columns.size());
    if (k >= int(m_running.size()))
        return {};
    const Running& r = m_running[std::size_t(k)];
    const double v = r.totals[std::size_t(row)];
    if (!std::isfinite(v))
        return {};
    if (r.kind == Running::Sum)
        return runningSumText(v);
    if (row == 0)
        return QStringLiteral("0");
    return lethalityTotalText(v, r.kind == Running::Seconds);
}

QList<int> ReadingsTable::widestRows(int column) const
{
    if (m_rows == 0 || column < 2 || column >= columnCount())
        return {};
    const bool reading = column < 2 + int(m_columns.size());
    const auto valueAt = [&](int row) {
        if (reading)
            return shownValue(m_columns[std::size_t(column - 2)], row);
        return m_running[std::size_t(column - 2 - int(m_columns.size()))].totals[std::size_t(row)];
    };
    const int decimals = reading ? m_columns[std::size_t(column - 2)].decimals : -1;
    int lowest = 0, highest = 0, longest = 0, mostDigits = 0;
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (int row = 0; row < m_rows; ++row) {
        const double v = valueAt(row);
        if (v < low) {
            low = v;
            lowest = row;
        }
        if (v > high) {
            high = v;
            highest = row;
        }
        if (reading) {
            if (const int digits = shownDigits(v, decimals); digits > mostDigits) {
                mostDigits = digits;
                longest = row;
            }
        }
    }
    QList<int> rows{0, lowest};
    if (highest != lowest)
        rows << highest;
    if (!rows.contains(longest))
        rows << longest;
    return rows;
}

void ReadingsTable::setDateTexts(std::shared_ptr<DateTimeTexts> texts)
{
    m_dateTexts = std::move(texts);
    m_dateText = [t = m_dateTexts](double day) { return t->text(day); };
}

void ReadingsTable::appendCsvRow(int row, QChar separator, const RowNumberWriter& numbers, DateTimeTexts* dates,
                                 QByteArray& out) const
{
    const int columns = columnCount();
    auto dateCell = [&] { return dates ? dates->text((*m_x)[row]) : cell(row, 1); };
    if (row < 0 || row >= m_rows || separator.unicode() >= 0x80) {
        for (int c = 0; c < columns; ++c)
            appendCsvCellBytes(out, c == 1 && row >= 0 && row < m_rows ? dateCell() : cell(row, c), separator);
        return;
    }
    const char sep = char(separator.unicode());
    // The row is written into room made at the end of out; a cell that needs quotes or is not
    // plain ASCII is written again from its text by the shared cell writer.
    constexpr qsizetype kCellRoom = 128;
    qsizetype at = out.size();
    out.resize(at + kCellRoom * (columns + 1));
    char* p = out.data() + at;
    auto slowCell = [&](char* from, const QString& text) {
        out.truncate(from - out.constData());
        appendCsvCellBytes(out, text, separator);
        at = out.size();
        out.resize(at + kCellRoom * (columns + 1));
        return out.data() + at;
    };
    // A number holds digits, "-" and the decimal character: only that can need quotes.
    const bool numbersNeedQuotes = numbers.decimalPoint() == sep || sep == '-' || (sep >= '0' && sep <= '9');
    auto number = [&](double value, int decimals) {
        char* end = numbers.write(p, value, decimals);
        if (end && !numbersNeedQuotes) {
            *end = sep;
            p = end + 1;
        } else {
            p = slowCell(p, rowNumber(value, decimals));
        }
    };

    p = std::to_chars(p, p + 16, row + 1).ptr;
    *p++ = sep;
    char* date = dates ? dates->writeCsvCell((*m_x)[row], p, p + kCellRoom - 1, sep) : nullptr;
    if (date) {
        *date = sep;
        p = date + 1;
    } else {
        p = slowCell(p, dateCell());
    }
    for (const ReadingsColumn& c : m_columns) {
        const float reading = c.values && row < c.values->size() ? (*c.values)[row] : float(kNaN);
        // Rows are written one after another: the readings some rows ahead are fetched now, so
        // that the columns' values are at hand when their rows come.
        if (c.values && row + kPrefetchRows < c.values->size())
            __builtin_prefetch(c.values->constData() + row + kPrefetchRows);
        if (!std::isfinite(reading)) {
            *p++ = sep;
            continue;
        }
        char* end = writeReading(p, numbers, reading, c.decimals);
        if (end && !numbersNeedQuotes) {
            *end = sep;
            p = end + 1;
        } else {
            p = slowCell(p, shownText(c, row));
        }
    }
    for (const Running& r : m_running) {
        const double v = r.totals[std::size_t(row)];
        if (!std::isfinite(v)) {
            *p++ = sep;
        } else if (r.kind == Running::Sum) {
            const RoundedNumber n = runningSumNumber(v);
            number(n.value, n.decimals);
        } else if (row == 0) {
            *p++ = '0';
            *p++ = sep;
        } else {
            const RoundedNumber n = lethalityTotalNumber(v, r.kind == Running::Seconds);
            number(n.value, n.decimals);
        }
    }
    out.truncate(p - out.constData());
}

QVector<QStringList> ReadingsTable::rows() const
{
    QVector<QStringList> out;
    out.reserve(m_rows + 1);
    QStringList headings;
    for (int c = 0; c < columnCount(); ++c)
        headings << heading(c);
    out << headings;
    for (int r = 0; r < m_rows; ++r) {
        QStringList row;
        for (int c = 0; c < columnCount(); ++c)
            row << cell(r, c);
        out << row;
    }
    return out;
}

void ReadingsTableModel::setTable(ReadingsTable table)
{
    beginResetModel();
    m_table = std::move(table);
    endResetModel();
}

int ReadingsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_table.rowCount();
}

int ReadingsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || m_table.rowCount() == 0 ? 0 : m_table.columnCount();
}

QVariant ReadingsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return m_table.cell(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant ReadingsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_table.heading(section);
    return section + 1;
}

namespace {

// A date typed as three numbers in the order of the locale's short date (day, month, year),
// whatever stands between them and however many digits each has ("15.6.55", "15/06/2055",
// "26. 6. 5."); the year by the Entry form's rule. nullopt when the text is not three such
// numbers or they make no date.
std::optional<QDate> dateOfNumbers(const QString& text, const QLocale& locale)
{
    static const QRegularExpression numbers(
        QStringLiteral("^([0-9]+)[^0-9\\p{L}]+([0-9]+)[^0-9\\p{L}]+([0-9]+)[^0-9\\p{L}]*$"));
    const QRegularExpressionMatch match = numbers.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString picture = locale.dateFormat(QLocale::ShortFormat).toLower();
    std::array<std::pair<qsizetype, char>, 3> order = {{{picture.indexOf(QLatin1Char('d')), 'd'},
                                                         {picture.indexOf(QLatin1Char('m')), 'm'},
                                                         {picture.indexOf(QLatin1Char('y')), 'y'}}};
    std::sort(order.begin(), order.end());
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const QString digits = match.captured(i + 1);
        const int n = digits.size() <= 4 ? digits.toInt() : -1;
        switch (order[std::size_t(i)].second) {
        case 'd': day = digits.size() <= 2 ? n : 0; break;
        case 'm': month = digits.size() <= 2 ? n : 0; break;
        default:
            // Two digits or one are a short year; a year of three digits is none.
            if (digits.size() == 3 || n < 0)
                return std::nullopt;
            year = Entry_Year(n, digits.size() <= 2);
        }
    }
    const QDate date(year, month, day);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

} // namespace

std::optional<double> parseSearchDate(const QString& text, const QLocale& locale)
{
    // The time of day, when given, is the last "h:m" or "h:m:s" of the text.
    static const QRegularExpression clock(QStringLiteral("([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?\\s*$"));
    QString datePart = text.trimmed();
    QTime time(0, 0, 0);
    if (const QRegularExpressionMatch c = clock.match(datePart); c.hasMatch()) {
        time = QTime(c.captured(1).toInt(), c.captured(2).toInt(), c.captured(3).toInt());
        datePart = datePart.left(c.capturedStart()).trimmed();
        while (datePart.endsWith(QLatin1Char('-')) || datePart.endsWith(QLatin1Char(',')))
            datePart = datePart.chopped(1).trimmed();
    }
    if (!time.isValid() || datePart.isEmpty())
        return std::nullopt;
    // One reading of a date of numbers, whatever its separators and widths, so that a two-digit
    // year lies in one century however it is typed; the locale's pictures (month names, the
    // ISO form, the long date) for the rest, their short years by the same rule.
    QDate date = dateOfNumbers(datePart, locale).value_or(QDate());
    if (!date.isValid()) {
        DateLocaleFacts facts;
        facts.locale = locale;
        date = Parse_Entry_Date(datePart, facts).value_or(QDate());
    }
    if (!date.isValid())
        date = locale.toDate(datePart, QLocale::LongFormat);
    if (!date.isValid())
        return std::nullopt;
    return oledate::fromMoment(date, time);
}

QString searchDateNotReadText(const QString& typed)
{
    return Language_Text_Or("MULTI_GRAPH", "SEARCH_NOT_READ", "The date \"%1\" could not be read.").arg(typed.trimmed())
           + QStringLiteral("\n\n") + Language_Text_Or("MULTI_GRAPH", "SEARCH_CANCEL", "Cancel the search?");
}

namespace {

// A day value as a count of the seconds the table shows (the date texts round a reading's time
// to the nearest second): readings whose times carry parts of a second compare as shown.
qint64 shownSecond(double day)
{
    const std::optional<oledate::DaySecond> m = oledate::toDaySecond(day);
    if (!m)
        return day < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return m->day * oledate::kSecondsPerDay + m->second;
}

} // namespace

int rowAtOrAfter(const QVector<double>& x, int rows, double day)
{
    rows = std::min<int>(rows, int(x.size()));
    if (rows <= 0)
        return 0;
    const auto end = x.begin() + rows;
    const auto it = std::lower_bound(x.begin(), end, shownSecond(day),
                                     [](double row, qint64 second) { return shownSecond(row) < second; });
    return it == end ? rows - 1 : int(it - x.begin());
}

} // namespace kalvix::graphs

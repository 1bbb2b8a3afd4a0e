#pragma once

#include <QAbstractTableModel>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The readings table of the multi-channel graph: a row per reading with its number and date
// and time, a column per shown channel, then the running lethality of every temperature
// channel and the running sum of every counter channel. Cells are made when asked for (a
// model over the graph's readings), so a long recording opens at once; only the running
// columns are worked out ahead, in one pass.
namespace kalvix {
class DateTimeTexts;
}

namespace kalvix::graphs {

class RowNumberWriter;

// One channel column.
struct ReadingsColumn {
    int channel = 1;
    QString header;                  // [MULTI_GRAPH] CHANNEL and the channel number
    std::shared_ptr<const QVector<float>> values;   // as the graph shows them
    int decimals = 2;
    // Lethality: the channel carries a temperature for the calculation, whether its values
    // are degrees F (brought to C first) and its highest recorded value in degrees C.
    bool lethality = false;
    bool fahrenheit = false;
    float maxRecordedDegC = 0;
    bool counter = false;            // input type 99: a running sum column
};

struct ReadingsLethality {
    bool enabled = false;
    int calcType = 0;                // 0 F0, 1 PU, 2 A0 (seconds), 3 custom
    double referenceDegC = 121.11;
    double z = 10;
    double minimumDegC = 90;
    QString units;                   // two characters
};

class ReadingsTable {
public:
    ReadingsTable() = default;
    // x: the readings' day values. dateText turns one into the row's date and time.
    ReadingsTable(std::shared_ptr<const QVector<double>> x, std::vector<ReadingsColumn> columns,
                  const ReadingsLethality& lethality, QString timeDateHeader,
                  std::function<QString(double day)> dateText);

    // Every reading of the recording is a row (the heading not counted).
    int rowCount() const { return m_rows; }
    int columnCount() const { return 2 + int(m_columns.size() + m_running.size()); }
    QString heading(int column) const;
    // Cell of reading row `row` (from 0): column 0 its number from 1, column 1 its date.
    QString cell(int row, int column) const;
    // Heading row first, then every reading row.
    QVector<QStringList> rows() const;
    // The rows of a reading or total column whose cells are its widest: those of its largest
    // and its smallest value (a minus sign widens), a reading column's one of most digits, and
    // the first; for sizing the column.
    QList<int> widestRows(int column) const;
    // The rows' dates through one DateTimeTexts (the texts of Local_Date_Text with the time),
    // which the export also writes as bytes straight away.
    void setDateTexts(std::shared_ptr<DateTimeTexts> texts);
    const std::shared_ptr<DateTimeTexts>& dateTexts() const { return m_dateTexts; }
    // Reading row `row` (from 0) as an export file holds it: each cell quoted as needed and
    // followed by the separator, in the file's code page. The bytes the row's cells give,
    // made without a text per cell where the numbers and the date are plain ASCII. The dates
    // come from `dates` (a copy of dateTexts() for each thread that writes rows), else from
    // the table's own date texts.
    void appendCsvRow(int row, QChar separator, const RowNumberWriter& numbers, DateTimeTexts* dates,
                      QByteArray& out) const;
    // The number of lethality and sum columns.
    int lethalityColumns() const { return m_lethalityColumns; }
    int sumColumns() const { return int(m_running.size()) - m_lethalityColumns; }

private:
    struct Running {
        QString header;
        std::vector<double> totals;  // per row; NaN: empty cell
        enum Kind { Minutes, Seconds, Sum } kind = Sum;
    };
    void addLethalityColumns(const ReadingsLethality& l);
    void addSumColumns();

    std::shared_ptr<const QVector<double>> m_x;
    std::vector<ReadingsColumn> m_columns;
    std::vector<Running> m_running;
    int m_lethalityColumns = 0;
    QString m_timeDateHeader;
    std::function<QString(double)> m_dateText;
    std::shared_ptr<DateTimeTexts> m_dateTexts;
    int m_rows = 0;
};

// Text of a running total: lethality minutes (below 1 with 4 decimals, below 10 with 3, else
// 2), A0 seconds (the minutes times 60, 2 decimals while below a minute, else 1), counter sums
// (below 1 with 3 decimals, below 10 with 2, else 1).
QString lethalityTotalText(double minutes, bool seconds);
QString runningSumText(double sum);
// The number and decimals of those texts.
struct RoundedNumber {
    double value = 0;
    int decimals = 0;
};
RoundedNumber lethalityTotalNumber(double minutes, bool seconds);
RoundedNumber runningSumNumber(double sum);

// The table for a view.
class ReadingsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReadingsTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void setTable(ReadingsTable table);
    const ReadingsTable& table() const { return m_table; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    ReadingsTable m_table;
};

// A date (and time) the user typed for the date search, as a day value: three numbers in the
// order of the locale's short date (day, month, year) with any separators and widths, or a date
// as the locale writes it with month names, then hours, minutes and seconds when given. A year
// of one or two digits is read by the Entry form's rule (Entry_Year) however the date is typed.
// nullopt when it is no date.
std::optional<double> parseSearchDate(const QString& text, const QLocale& locale);
// What the date search answers a text parseSearchDate cannot read, in the interface language:
// that the date could not be read, and whether to cancel the search (Yes) or give the date
// again (No).
QString searchDateNotReadText(const QString& typed);

// The first row at or after a day value, both to the second the table shows (a row held at
// 10:04:20.6 shows and is found as 10:04:21); 0 when before the first, the last row when none is.
int rowAtOrAfter(const QVector<double>& x, int rows, double day);

} // namespace kalvix::graphs

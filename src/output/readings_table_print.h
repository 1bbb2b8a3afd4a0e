#pragma once

#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"

#include <QDateTime>
#include <QPicture>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

class QPainter;

// The printed readings table of the report graph: pages of 4000 x 4500 page units (origin top
// left) holding the page title, the print line, the logger's details, three signature lines
// and up to 43 readings, recorded as page records (QPicture) that the printer plays at 90 % of
// the paper. Every row of the table is printed, or only the rows marked for printing.
namespace kalvix::output {

inline constexpr int kTablePrintPageWidth = 4000;
inline constexpr int kTablePrintPageHeight = 4500;
inline constexpr int kTablePrintRowsPerPage = 43;
inline constexpr int kTablePrintTitleMaxLength = 50;

// The readings table as the window holds it. Table row r (from 1) is rows[r - 1]: the date,
// time, value and alarm texts of one reading, and whether the user marked it for printing.
struct ReadingsTableSnapshot {
    struct Row {
        std::array<QString, 4> cells;     // date, time, value, alarms
        bool marked = false;
    };
    QVector<Row> rows;

    int rowCount() const { return int(rows.size()); }
};

// The rows a print takes: how many, and the last of them (table rows from 1; 0 when none).
struct TablePrintRows {
    int count = 0;
    int lastRow = 0;
};
TablePrintRows tablePrintRows(const ReadingsTableSnapshot& table, bool wholeTable);
// Pages of `rows` readings: 43 to a page, at least one.
int tablePrintPageCount(int rows);

// The texts of a page besides the readings, worked out once for the whole print.
struct TablePrintHeader {
    QString title;                // the page title
    QString printLine;            // model, "Standard print, printed on " and the print time
    QString serialNumber, tagNumber, sampleRate, readings, issued;
    QString lowSetpoint, highSetpoint, alarmState, calibrationDue;
    QString ownerManifest;
    QStringList userManifest;     // four lines for the types that keep four, two for the others
    QString valueHeading;         // "Temperature", the electrical unit or the engineering units
};

// The model text at the head of the print line: the type's model name, or for a high-security
// QM461T "QM461T HS " (with "Non Secure" in front when the download failed validation).
QString tablePrintModelText(const TagSetup& setup);
// The header of the logger in `setup` with the settings of `config`, printed at `printedAt`.
// The title is left empty: the user chooses it when the first page is made.
TablePrintHeader tablePrintHeader(const TagSetup& setup, const App_Config& config, const QDateTime& printedAt);

// The title the print offers: "Kalvix Report For " and the company name, or "Kalvix Report".
QString defaultTablePrintTitle(const QString& companyName);
// The title printed: the user's answer trimmed and cut to 50 characters, or the default when
// there is no answer or it is blank.
QString tablePrintTitle(const std::optional<QString>& answer, const QString& defaultTitle);

// What one page draws.
struct TablePrintPage {
    int number = 1;               // from 1
    int lastPage = 1;             // the "of" count of the footer
    int startRow = 1;             // the table row the page starts at
};

// Draws one page onto a painter mapped to page units and returns the row the next page
// starts with (past the table's end when the rows ran out). In marked-row mode the rows not
// marked are skipped without taking space.
int Render_Table_Print_Page(QPainter& painter, const TablePrintHeader& header, const ReadingsTableSnapshot& table,
                            bool wholeTable, const TablePrintPage& page);
// The same page as a page record; *nextRow receives the next page's first row.
QPicture recordTablePrintPage(const TablePrintHeader& header, const ReadingsTableSnapshot& table, bool wholeTable,
                              const TablePrintPage& page, int* nextRow);

} // namespace kalvix::output

/*
 * Turns a snapshot of the readings table and the logger's set-up into printed pages.
 * tablePrintRows and tablePrintPageCount work out how much there is to print, tablePrintHeader
 * fixes the texts that repeat on each page, and Render_Table_Print_Page draws frames, details,
 * signatures and as many readings as fit. It returns the row where the next page starts, so pages
 * have to be made in order. The header's title must be filled, normally from tablePrintTitle,
 * before the first page is drawn. recordTablePrintPage runs the same drawing into a QPicture.
 */
#include "output/readings_table_print.h"

#include "output/pdf_page_frame.h"
#include "reportgraph/logger_info_tree.h"
#include "reportgraph/report_page.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/reading_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/helpers/word_join.h"
#include "shell/language_text.h"
#include "shell/ole_date.h"
#include "shell/strings.h"

#include <QFont>
#include <QLocale>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kalvix::output {

namespace {

constexpr int kLine = 60;                          // the value font's height
constexpr int kFirstRowY = 1660;
// Tested after a row is drawn: after 42 rows y is 1660 + 42 x 60 = 4180 and one more fits; the
// 43rd moves y on to 4240, past this mark. kTablePrintRowsPerPage must change together with this,
// kFirstRowY or kLine, or the page count no longer matches the pages drawn.
constexpr int kPageFullY = 4400 - 3 * kLine;       // 4220
constexpr int kFooterX = 1900;
constexpr int kFooterY = 4360;                     // 4450 - 1.5 x 60
constexpr int kColumnX[] = {600, 1400, 2200, 3000};
constexpr int kManifestRight = 3820;               // the detail frame's right edge, less a margin
constexpr int kFrameBottom = 1050;                 // the detail frame's bottom edge

// A font given as a character cell `height` high with characters `width` wide on average.
// Arial's cell is 1.117 em and its average character 0.395 cell heights wide; where Arial is
// missing the desktop's sans-serif takes its place.
QFont pageFont(int height, int width, bool bold, bool underline = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    // For a cell 60 high and 25 wide this gives 54 pixels (60 / 1.117 = 53.7) and a stretch of 105
    // (2500 / 23.7). Pixels here are page units, since the painter is mapped to them.
    f.setPixelSize(int(std::lround(height / 1.117)));
    f.setStretch(std::clamp(int(std::lround(100.0 * width / (0.395 * height))), 50, 200));
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setUnderline(underline);
    return f;
}

void textAt(QPainter& p, int x, int y, const QString& text)
{
    if (text.isEmpty())
        return;
    // The rectangle only anchors the text at its top left: with TextDontClip and a single line, a
    // long text runs on past the edge and is neither cut nor wrapped.
    p.drawText(QRectF(x, y, kTablePrintPageWidth - x, 200),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine, text);
}

// An alarm counts as set by its time, not its level, so a level of 0 with a time still prints as a
// setpoint.
bool lowAlarmSet(const TagSetup& s) { return s.Alarm_Min_Time != 0; }
bool highAlarmSet(const TagSetup& s) { return s.Alarm_Max_Time != 0; }

QString setpointText(float setpoint, bool set, const TagSetup& s, const App_Config& c)
{
    if (!set)
        return resTextOr(212, "Not Set");
    if (c.Temperature_Readings)
        return setpointTemperatureText(To_Electrical_Units(setpoint, c.Electrical_Units_Shown, s.Eng_Zero, s.Eng_Span),
                                       1, true, c.Temperature_Scale == kScaleFahrenheit,
                                       Temperature_Unit_Text(c.Single_Byte_Code_Page, c.Temperature_Scale));
    // As Logger Information, the information tree and the e-mail write the level.
    return processLevelText(setpoint, s, c.Electrical_Units_Shown);
}

} // namespace

TablePrintRows tablePrintRows(const ReadingsTableSnapshot& table, bool wholeTable)
{
    TablePrintRows rows;
    if (wholeTable) {
        rows.count = table.rowCount();
        rows.lastRow = table.rowCount();
        return rows;
    }
    // Marks on rows 3 and 7 of a ten-row table give count 2 and lastRow 7.
    for (int r = 1; r <= table.rowCount(); ++r) {
        if (table.rows[r - 1].marked) {
            ++rows.count;
            rows.lastRow = r;
        }
    }
    return rows;
}

int tablePrintPageCount(int rows)
{
    // Rounds up: 43 rows give 85 / 43 = 1 page, 44 give 86 / 43 = 2. No rows give 0, raised to 1
    // so that a page without readings is still counted.
    return std::max(1, (rows + kTablePrintRowsPerPage - 1) / kTablePrintRowsPerPage);
}

QString tablePrintModelText(const TagSetup& s)
{
    // Types 3 and 4 with a Tag_Security of 1 are named here, since Logger_Type_Name is not given
    // HS_Validation and could not tell a failed validation.
    if ((s.logger_type == 3 || s.logger_type == 4) && s.Tag_Security == 1)
        return s.HS_Validation ? QStringLiteral("QM461T HS ") : resTextOr(1365, "Non Secure") + QStringLiteral(" QM461T HS ");
    return Logger_Type_Name(s.logger_type, s.Tag_Security);
}

TablePrintHeader tablePrintHeader(const TagSetup& s, const App_Config& c, const QDateTime& printedAt)
{
    const QLocale locale;
    const QString notSet = resTextOr(212, "Not Set");
    TablePrintHeader h;
    // The English print keeps the dates its readers have always had; a translated one writes each
    // date as its language writes a date in words ("Montag, 1. Juni 2026", "1. Juni 2026").
    const bool english = currentLanguageOffset() == kLanguageEnglish;
    const QString printedOn = english ? locale.toString(printedAt.date(), QStringLiteral("dddd d MMM yyyy"))
                                      : Display_Date_Text(printedAt.date(), DateForm::Long);
    h.printLine = reportgraph::printStampText(tablePrintModelText(s), printedOn,
                                              locale.toString(printedAt.time(), QStringLiteral("HH:mm:ss")));
    h.serialNumber = showableText(s.Manufacturer_Serial_No).trimmed();
    h.tagNumber = QString::number(s.Customer_Tag_Number);
    h.readings = QString::number(s.Temperature_log_Size);
    h.lowSetpoint = setpointText(s.Alarm_Min_Temperature, lowAlarmSet(s), s, c);
    h.highSetpoint = setpointText(s.Alarm_Max_Temperature, highAlarmSet(s), s, c);
    h.sampleRate = reportgraph::pageSampleRateText(s);
    // An event count matters only when its own alarm is set: with just the high alarm set, 5 low
    // events and no high ones print No.
    if (!lowAlarmSet(s) && !highAlarmSet(s))
        h.alarmState = notSet;
    else if ((lowAlarmSet(s) && c.Low_Alarm_Events > 0) || (highAlarmSet(s) && c.High_Alarm_Events > 0))
        h.alarmState = resTextOr(1630, "Yes");
    else
        h.alarmState = resTextOr(1631, "No");
    h.calibrationDue = reportgraph::printedCalibrationDue(s, c.Calibration_Valid, c.Cal_Interval);
    const QDateTime issued = oledate::toDateTime(s.Start_DateTime);
    // The time as the table under it writes its readings' times.
    h.issued = reportgraph::printedDateText(issued.date(), "d MMM yyyy") + QStringLiteral(" - ")
               + Display_Time_Text(issued.time());
    h.ownerManifest = reportgraph::printedOwnerManifest(s);
    h.userManifest = reportgraph::printedUserManifests(s);
    // The first case that applies wins. The electrical unit is taken as it is, while engineering
    // units that are blank after trimming give way to PV.
    if (c.Temperature_Readings)
        h.valueHeading = Language_Text_Or("GRAPH_TREE", "TEMPERATURE", "Temperature");
    else if (c.Electrical_Units_Shown)
        h.valueHeading = c.Electrical_Unit;
    else if (const QString units = showableText(s.Eng_Units).trimmed(); !units.isEmpty())
        h.valueHeading = units;
    else
        h.valueHeading = QStringLiteral("PV");
    return h;
}

QString defaultTablePrintTitle(const QString& companyName)
{
    const QString company = companyName.trimmed();
    if (company.isEmpty())
        return resTextOr(1553, "Kalvix Report");
    // The two parts are joined as they are, so resource 1554 has to end in a blank in each
    // language.
    return resTextOr(1554, "Kalvix Report For ") + company;
}

QString tablePrintTitle(const std::optional<QString>& answer, const QString& defaultTitle)
{
    const QString given = answer ? answer->trimmed() : QString();
    if (given.isEmpty())
        return defaultTitle;
    // Trimmed again because the cut at 50 can fall just after a blank. The default title is not
    // cut, however long the company name.
    return given.left(kTablePrintTitleMaxLength).trimmed();
}

int Render_Table_Print_Page(QPainter& p, const TablePrintHeader& h, const ReadingsTableSnapshot& table, bool wholeTable,
                            const TablePrintPage& page)
{
    // The caller's painter gets its font, pen and brush back at restore, so there must be no
    // return between the two.
    p.save();
    const QFont titleFont = pageFont(130, 50, true, true);
    const QFont labelFont = pageFont(60, 25, true);
    const QFont valueFont = pageFont(60, 25, false);
    const QFont smallFont = pageFont(50, 20, false);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(QRect(QPoint(0, 250), QPoint(3850, kFrameBottom)));
    p.drawRect(QRect(QPoint(0, 1100), QPoint(1900, 1500)));
    p.drawRect(QRect(QPoint(1940, 1100), QPoint(3850, 1500)));
    p.setPen(Qt::black);

    p.setFont(titleFont);
    textAt(p, 0, 0, h.title);
    p.setFont(labelFont);
    textAt(p, 0, 150, h.printLine);

    auto label = [&](int x, int y, const QString& text) {
        p.setFont(labelFont);
        textAt(p, x, y, text);
    };
    auto value = [&](int x, int y, const QString& text, const QFont& font) {
        p.setFont(font);
        textAt(p, x, y, text);
    };

    // The logger's details: two columns of label and value.
    struct Detail {
        int y;
        QString leftLabel, leftValue, rightLabel, rightValue;
    };
    const Detail details[] = {
        {300, resTextOr(1369, "Logger Serial No.: "), h.serialNumber, resTextOr(1370, "Lo Alarm Setpoint: "), h.lowSetpoint},
        {390, resTextOr(1371, "Logger Tag No.: "), h.tagNumber, resTextOr(1372, "Hi Alarm Setpoint: "), h.highSetpoint},
        {480, resTextOr(1373, "Sample Rate: "), h.sampleRate, resTextOr(1374, "Alarm(s) Triggered: "), h.alarmState},
        {570, resTextOr(1377, "Logged readings: "), h.readings, resTextOr(214, "Calibration due:"), h.calibrationDue},
        {660, resTextOr(1378, "Issue Time/Date: "), h.issued, QString(), QString()},
    };
    const QString ownerLabel = resTextOr(1381, "Owner Manifest: ");
    const auto userLabel = [](int k) {
        return resTextOr(1383, "User Manifest ") + QLatin1Char(' ') + QString::number(k + 1) + labelColon(QStringLiteral(":"));
    };
    const QString dots(47, QLatin1Char('.'));
    const struct {
        int y;
        QString left, right;
    } signatures[] = {
        {1170, resTextOr(696, "Signature 1: "), resTextOr(697, "Signature 2: ")},
        {1290, resTextOr(698, "Print Name: "), resTextOr(698, "Print Name: ")},
        {1410, resTextOr(699, "Date:"), resTextOr(699, "Date:")},
    };

    // Values stand at 800 and 2800 unless a label of their column (a longer one in another
    // language) would reach them; then the whole column moves right, clear of its longest label.
    p.setFont(labelFont);
    // Measures with the painter's current font, so labelFont has to be set before the call.
    const auto clearOf = [&p](int labelX, int valueX, const QStringList& labels) {
        for (const QString& l : labels) {
            const qreal width = p.boundingRect(QRectF(0, 0, kTablePrintPageWidth, 200),
                                               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, l).width();
            // A left label 700 wide ends at 750 and, with the gap of 40, leaves the values at 800;
            // one 800 wide moves the column to 890.
            valueX = std::max(valueX, labelX + int(std::ceil(width)) + 40);
        }
        return valueX;
    };
    QStringList leftLabels{ownerLabel}, rightLabels;
    // Labels for three user manifests are measured even when fewer print, which keeps the column
    // in the same place for two or three.
    for (int k = 0; k < std::max<int>(3, int(h.userManifest.size())); ++k)
        leftLabels << userLabel(k);
    for (const Detail& d : details) {
        leftLabels << d.leftLabel;
        rightLabels << d.rightLabel;
    }
    // The dotted lines start in the value columns, so the signature labels count towards the width
    // too.
    for (const auto& s : signatures) {
        leftLabels << s.left;
        rightLabels << s.right;
    }
    const int leftValueX = clearOf(50, 800, leftLabels);
    const int rightValueX = clearOf(2000, 2800, rightLabels);

    for (const Detail& d : details) {
        label(50, d.y, d.leftLabel);
        value(leftValueX, d.y, d.leftValue, valueFont);
        if (!d.rightLabel.isEmpty()) {
            label(2000, d.y, d.rightLabel);
            value(rightValueX, d.y, d.rightValue, valueFont);
        }
    }
    // The manifests, each in its row. Four user manifests (keepsFourUserManifests), the fourth of up to
    // 258 characters, stand in closer rows from just below the issue row, the fourth with the
    // rest of the frame to wrap in.
    const bool four = h.userManifest.size() > 3;
    // With four, the owner stands at 720 and the users at 775, 830, 885 and 940, the last keeping
    // 1050 - 5 - 940 = 105 units to wrap in. With the wider spacing from 780 a fourth would start
    // at 1020 and have only 25. Three users end at 1020, inside the frame.
    const int top = four ? 720 : 780, step = four ? 55 : kLine;
    const auto manifestRow = [&](int y, const QString& labelText, const QString& text, int height) {
        label(50, y, labelText);
        p.setFont(smallFont);
        reportgraph::drawFittedText(p, QRect(leftValueX, y, kManifestRight - leftValueX, height), text);
    };
    manifestRow(top, ownerLabel, h.ownerManifest, step);
    for (int k = 0; k < h.userManifest.size(); ++k) {
        const int y = top + step * (k + 1);
        manifestRow(y, userLabel(k), h.userManifest[k], k == 3 ? kFrameBottom - 5 - y : step);
    }

    // Signatures.
    for (const auto& s : signatures) {
        label(50, s.y, s.left);
        value(leftValueX, s.y, dots, valueFont);
        label(2000, s.y, s.right);
        value(rightValueX, s.y, dots, valueFont);
    }

    // Column headings and the readings.
    p.setFont(labelFont);
    // In the interface language, as the table on screen heads its columns.
    textAt(p, 100, 1540, Language_Text_Or("GRAPH_COMMENTS", "INDEX", "Index"));
    textAt(p, 600, 1540, resTextOr(357, "Date"));
    textAt(p, 1400, 1540, resTextOr(358, "Time"));
    textAt(p, 2200, 1540, h.valueHeading);
    textAt(p, 3000, 1540, resTextOr(359, "Alarms"));

    p.setFont(smallFont);
    int y = kFirstRowY;
    // Row numbers count from 1 and the vector from 0, hence row - 1 below; a start under 1 would
    // read before the first row.
    int row = std::max(1, page.startRow);
    for (; row <= table.rowCount(); ++row) {
        const ReadingsTableSnapshot::Row& r = table.rows[row - 1];
        // A skipped row leaves y alone but still advances row, so the printed index is the table's
        // own and can have gaps in marked-row mode.
        if (wholeTable || r.marked) {
            textAt(p, 100, y, QString::number(row));
            for (int c = 0; c < 4; ++c)
                textAt(p, kColumnX[c], y, r.cells[size_t(c)]);
            y += kLine;
        }
        if (y >= kPageFullY) {
            // The break skips the loop's own ++row, so it is done here; otherwise the next page
            // would repeat the last reading. A whole table started at row 1 returns 44 after a
            // full page. In marked-row mode there may be no marked row left from the returned one
            // on, which TablePrintRows::lastRow tells.
            ++row;
            break;
        }
    }

    // Numbered in the interface language, as the other printed reports number their pages.
    PageFrame words;
    // pageOfText takes a whole PageFrame; just these two words are set and the rest keeps its
    // defaults.
    words.pageLabel = Language_Text_Or("PDF_PRINTING", "PAGE", "Page");
    words.ofLabel = Language_Text_Or("PDF_PRINTING", "OF", "of");
    p.setFont(valueFont);
    textAt(p, kFooterX, kFooterY, pageOfText(words, page.number, page.lastPage));
    p.restore();
    return row;
}

QPicture recordTablePrintPage(const TablePrintHeader& header, const ReadingsTableSnapshot& table, bool wholeTable,
                              const TablePrintPage& page, int* nextRow)
{
    QPicture picture;
    QPainter p;
    // When recording cannot begin or end, an empty picture comes back and *nextRow keeps its old
    // value, so the caller has to test the picture before using the row.
    if (!p.begin(&picture))
        return QPicture();
    const int next = Render_Table_Print_Page(p, header, table, wholeTable, page);
    if (!p.end())
        return QPicture();
    // The whole page, not only what was drawn on it, so that every page plays at one scale.
    picture.setBoundingRect(QRect(0, 0, kTablePrintPageWidth, kTablePrintPageHeight));
    if (nextRow)
        *nextRow = next;
    return picture;
}

} // namespace kalvix::output

/*
 * Lays out and paints a logger's one-page printed report: title, detail frame, signatures and
 * graph. pageTexts collects the texts with positions in page units, and renderReportPage reads
 * their roles from that list: the first three entries are headings, and the x position tells
 * labels from values. It maps the painter to page units, moves value columns clear of long labels,
 * sends manifests through drawFittedText and draws the plot from a copy of the view. The list's
 * order and x positions are therefore a contract between the two. A setup must be present.
 */
#include "reportgraph/report_page.h"

#include "reportgraph/logger_info_tree.h"

#include "reportgraph/report_graph_renderer.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/reading_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/sample_rate_texts.h"
#include "shell/helpers/temperature.h"
#include "shell/helpers/word_join.h"
#include "shell/language_text.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/logger_types.h"

#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kalvix::reportgraph {

namespace {

// In page units, like the other coordinates here. It is both the row pitch below and the line
// height handed to the graph when printing.
constexpr int kLineHeight = 60;
// The right edge of the manifests' room: the detail frame's, less a margin.
constexpr int kManifestRight = 3820;

// The size is in pixels of the painter's window, so text scales with the page and not with the
// printer's resolution.
QFont pageFont(int height, bool bold, bool underline = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(height);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

QString dateTimeText(double day) { return Display_Date_Time_Text(day); }

// A delay of 0 marks the alarm as not set, whatever level the setpoint holds.
QString pageSetpointText(float setpoint, qint16 delay, const GraphData& data)
{
    if (delay == 0)
        return text(212, "Not Set");
    const TagSetup& s = *data.setup;
    const GraphSettings& g = data.settings;
    if (!takesProcessLevels(s.logger_type))
        return setpointTemperatureText(To_Electrical_Units(setpoint, g.Electrical_Units_View, s.Eng_Zero, s.Eng_Span),
                                       1, true, g.Fahrenheit, g.Unit_Text);
    // As Logger Information, the information tree and the e-mail write the level.
    return processLevelText(setpoint, s, g.Electrical_Units_View);
}

} // namespace

QString pageSampleRateText(const TagSetup& setup)
{
    const int t = setup.logger_type;
    // Type 11 lies between the two ranges and takes the minutes form, like the types not listed.
    const bool rounded = (t >= 3 && t <= 10) || t == 12 || t == 13 || t == 22 || t == 23;
    return sampleRateText(setup.Sample_Rate, rounded ? SampleRateForm::Rounded : SampleRateForm::Minutes);
}

QString pageTitle(const PageInputs& in)
{
    const QString title = in.data.setup->GraphTitle;
    // An empty title leaves this true as well, so it is handled like one of NUL characters: the
    // company name is used next, then the plain title.
    bool onlyNul = true;
    for (QChar c : title)
        onlyNul = onlyNul && c == QChar(0);
    if (!onlyNul)
        return title.trimmed();
    if (!in.companyName.trimmed().isEmpty())
        return text(1282, "Kalvix Graph for ") + in.companyName.trimmed();
    return text(1281, "Kalvix Graph.");
}

QString checksumBanner(const TagSetup& setup)
{
    // The case of both checksums must be tested first, or one of the single messages would hide
    // the other. An empty result means that no banner is drawn.
    if (!setup.Log_Checksum_OK && setup.Record_Checksum_Bad)
        return text(1286, "FILE AND TEMPERATURE LOG CHECKSUM INVALID");
    if (!setup.Log_Checksum_OK)
        return text(1118, "TEMPERATURE LOG CHECKSUM INVALID");
    if (setup.Record_Checksum_Bad)
        return text(1117, "TAG FILE CHECKSUM INVALID");
    return {};
}

// The cross and the "Selected Point" box are for a single point. Once a second one has filled
// value2 they are left out, as they are with a hidden cursor or no loaded graph.
bool pageShowsCursor(const PageInputs& in)
{
    return in.points.value2.isEmpty() && in.view.Graph_Loaded && !in.view.Cursor_Hidden;
}

QString printStampText(const QString& model, const QString& date, const QString& time)
{
    return joinWords({model, text(1367, "Standard print, printed on "), date, text(1561, "at"), time});
}

// The picture applies to English only; other languages ignore it and use the named form of the
// date.
QString printedDateText(const QDate& date, const char* englishPicture)
{
    if (currentLanguageOffset() == kLanguageEnglish)
        return QLocale().toString(date, QLatin1String(englishPicture));
    return Display_Date_Text(date, DateForm::Named);
}

QString printedCalibrationDue(const TagSetup& setup, bool calibrationValid, int intervalMonths)
{
    if (!calibrationValid || setup.Date_Of_Calibration == 0 || intervalMonths == 0)
        return text(212, "Not Set");
    // Adding calendar months keeps the day where it exists and otherwise takes the last day of the
    // month: 31 January plus one month is the end of February.
    return printedDateText(oledate::toDate(setup.Date_Of_Calibration).addMonths(intervalMonths), "dd MMM yyyy");
}

QString printDialogTitle(const TagSetup& setup)
{
    return Logger_Type_Name(setup.logger_type, setup.Tag_Security) + QLatin1Char(' ') + text(1280, "Graph");
}

// The first three entries must stay title, print stamp and page number, because renderReportPage
// picks their fonts by index and leaves them out of the column shift. A fourth value in an entry
// marks a manifest and gives the height it may fill.
std::vector<PageText> pageTexts(const PageInputs& in)
{
    const TagSetup& s = *in.data.setup;
    std::vector<PageText> out;
    QString model = Logger_Type_Name(s.logger_type, s.Tag_Security) + QLatin1Char(' ');
    if ((s.logger_type == 3 || s.logger_type == 4) && s.Tag_Security == 1)
        model = s.HS_Validation ? QStringLiteral("QM461T HS ")
                                : text(1365, "Non Secure") + QStringLiteral(" QM461T HS ");
    out.push_back({0, 0, pageTitle(in)});
    out.push_back({0, 150, printStampText(model, Display_Date_Text(in.printedAt.date(), DateForm::Long),
                                          Display_Time_Text(in.printedAt.time()))});
    out.push_back({3550, 70, text(1368, "Page 1 of 1.")});

    QString alarms;
    // Events count only for an alarm whose delay is set: low events with a low delay of 0 do not
    // turn the answer to "Yes".
    if (s.Alarm_Min_Time == 0 && s.Alarm_Max_Time == 0)
        alarms = text(212, "Not Set");
    else if ((s.Alarm_Min_Time != 0 && in.lowAlarmEvents > 0) || (s.Alarm_Max_Time != 0 && in.highAlarmEvents > 0))
        alarms = text(1630, "Yes");
    else
        alarms = text(1631, "No");
    const QString calDue = printedCalibrationDue(s, in.calibrationChecksumOK, in.calIntervalMonths);

    struct Row { QString l1, v1, l2, v2; };
    const Row rows[] = {
        {text(1369, "Logger Serial No.: "), showableText(s.Manufacturer_Serial_No).trimmed(),
         text(1370, "Lo Alarm Setpoint: "), pageSetpointText(s.Alarm_Min_Temperature, s.Alarm_Min_Time, in.data)},
        {text(1371, "Logger Tag No.: "), QString::number(s.Customer_Tag_Number), text(1372, "Hi Alarm Setpoint: "),
         pageSetpointText(s.Alarm_Max_Temperature, s.Alarm_Max_Time, in.data)},
        {text(1373, "Sample Rate: "), pageSampleRateText(s), text(1374, "Alarm(s) Triggered: "), alarms},
        {text(1377, "Logged readings: "), QString::number(s.Temperature_log_Size), text(214, "Calibration due:"), calDue},
        {text(1378, "Issue Time/Date: "), dateTimeText(s.Start_DateTime), text(1379, "Graph Start: "),
         dateTimeText(in.view.X_Start)},
        {QString(), QString(), text(1380, "Graph Stop: "), dateTimeText(in.view.X_End)},
    };
    // The rows are 90 units apart, at y = 300 to 750. The step is skipped after the last one, so r
    // ends at 550, which the manifests and signatures start from.
    int r = 100;
    for (int i = 0; i < 6; ++i) {
        const int y = r + 200;
        if (!rows[i].l1.isEmpty()) {
            out.push_back({50, y, rows[i].l1});
            out.push_back({800, y, rows[i].v1});
        }
        out.push_back({2000, y, rows[i].l2});
        out.push_back({2800, y, rows[i].v2});
        if (i < 5)
            r += int(roundHalfEvenToInteger(1.5 * kLineHeight));
    }

    // Manifests.
    const int manifestsFrom = r;
    const QStringList manifest = printedUserManifests(s);
    const QString owner = printedOwnerManifest(s);
    const auto userLabel = [](int k) {
        return text(1383, "User Manifest ") + QString::number(k + 1) + labelColon(QStringLiteral(":"));
    };
    if (manifest.size() > 3) {
        // Four user manifests (keepsFourUserManifests), the fourth of up to 258 characters: closer rows
        // from just below the graph stop row, the fourth with the rest of the frame to wrap in.
        constexpr int kTop = 800, kStep = 55, kFrameBottom = 1115;
        // The owner stands at 800 and four user rows at 855, 910, 965 and 1020. The last gets 1115
        // - 1020 = 95 units of height, the others 55.
        out.push_back({50, kTop, text(1381, "Owner Manifest: ")});
        out.push_back({800, kTop, owner, kStep});
        for (int k = 0; k < manifest.size(); ++k) {
            const int y = kTop + kStep * (k + 1);
            out.push_back({50, y, userLabel(k)});
            out.push_back({800, y, manifest[k], k + 1 < manifest.size() ? kStep : kFrameBottom - y});
        }
    } else {
        // From r = 550 the owner's row stands at 870 and up to three user rows at 930, 990 and
        // 1050, above the frame's bottom at 1120.
        r += 2 * kLineHeight;
        out.push_back({50, r + 200, text(1381, "Owner Manifest: ")});
        out.push_back({800, r + 200, owner, kLineHeight});
        for (int k = 0; k < manifest.size(); ++k) {
            r += kLineHeight;
            out.push_back({50, r + 200, userLabel(k)});
            out.push_back({800, r + 200, manifest[k], kLineHeight});
        }
    }
    // The signatures stand where they stand for every type: below the owner's row and three more.
    r = manifestsFrom + 5 * kLineHeight;

    // Signatures.
    const QString dots(47, QLatin1Char('.'));
    // With r at 850 here, the signatures stand at 1210, the names at 1340 and the dates at 1450,
    // inside the frames that run from 1150 to 1530.
    r += 3 * kLineHeight;
    out.push_back({50, r + 180, text(696, "Signature 1: ")});
    out.push_back({800, r + 180, dots});
    out.push_back({2000, r + 180, text(697, "Signature 2: ")});
    out.push_back({2800, r + 180, dots});
    r += int(roundHalfEvenToInteger(2.5 * kLineHeight));
    for (int x : {50, 2000}) {
        out.push_back({x, r + 160, text(698, "Print Name: ")});
        // The extra 50 puts the right column at 2800, not 2750. renderReportPage shifts only
        // values at 800 or from 2800 on, so another x would leave the dots behind.
        out.push_back({x + 750 + (x == 2000 ? 50 : 0), r + 160, dots});
    }
    r += 2 * kLineHeight;
    for (int x : {50, 2000}) {
        out.push_back({x, r + 150, text(699, "Date:")});
        out.push_back({x + 750 + (x == 2000 ? 50 : 0), r + 150, dots});
    }
    return out;
}

QString printedOwnerManifest(const TagSetup& s)
{
    const int t = s.logger_type;
    // What the issue writes and the read reads: the serial loggers of four user manifests and
    // the temperature buttons.
    if (!(keepsFourUserManifests(t) || (t >= 11 && t <= 13) || t == 22 || t == 23))
        return text(1382, "Not supported");
    return ownerManifestText(s.Owner_Manifest_Text);
}

QStringList printedUserManifests(const TagSetup& s) { return userManifestLines(s); }

// Tries fonts until the wrapped text fits the box and, if none does, prints as many lines as fit
// with the last one elided. The painter's font is restored at the end.
void drawFittedText(QPainter& p, const QRect& box, const QString& text)
{
    if (text.isEmpty() || box.width() <= 0 || box.height() <= 0)
        return;
    p.save();
    const QFont base = p.font();
    // A stretch of 0 means that none was set; it counts as 100 so the percentages below have a
    // base.
    const int baseStretch = base.stretch() > 0 ? base.stretch() : 100;
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    QFont font = base;
    bool fits = false;
    // Smaller first, then narrower: the first font whose wrapped lines fit the box.
    for (int size = 100; size >= 70 && !fits; size -= 10) {
        // All five widths are tried at one size before the next smaller size, so 100 % high and 60
        // % wide comes before 90 % high at full width.
        for (int stretch = 100; stretch >= 60 && !fits; stretch -= 10) {
            font = base;
            // A font given in points reports a pixel size of -1 and has to be scaled through its
            // point size.
            if (base.pixelSize() > 0)
                font.setPixelSize(std::max(1, base.pixelSize() * size / 100));
            else
                font.setPointSizeF(base.pointSizeF() * size / 100);
            font.setStretch(baseStretch * stretch / 100);
            // The box's height counts in lines: a row shorter than a line still holds one.
            const QFontMetrics fm(font, p.device());
            // The very tall rectangle leaves wrapping limited by the width alone, so the height
            // returned is what the text really needs.
            const QRect needed = fm.boundingRect(QRect(0, 0, box.width(), 1 << 20), flags, text);
            const int lines = std::max(1, (needed.height() + fm.lineSpacing() / 2) / std::max(1, fm.lineSpacing()));
            // The width is tested as well because a single long word cannot be wrapped and would
            // stick out. With a line spacing of 60, a box of 55 still counts as one line.
            fits = needed.width() <= box.width() && lines <= std::max(1, box.height() / std::max(1, fm.lineSpacing()));
        }
    }
    p.setFont(font);
    // Clipping is off because an accepted line may be slightly taller than its row.
    if (fits) {
        p.drawText(box, flags | Qt::TextDontClip, text);
    } else {
        // The lines the box holds, the last one cut.
        const QFontMetrics fm(font, p.device());
        // The font here is the last one tried, the smallest and narrowest.
        const int lines = std::max(1, box.height() / std::max(1, fm.lineSpacing()));
        QString rest = text;
        for (int line = 0; line < lines && !rest.isEmpty(); ++line) {
            const QRect row(box.left(), box.top() + line * fm.lineSpacing(), box.width(), fm.lineSpacing());
            if (line == lines - 1) {
                p.drawText(row, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, fm.elidedText(rest, Qt::ElideRight, box.width()));
                break;
            }
            // As many words as the row holds.
            qsizetype end = rest.size();
            // Steps back blank by blank until the row fits; a word without a blank before it is
            // shortened letter by letter. Testing for blank > 0 avoids breaking at a leading
            // blank, which would leave the row empty.
            while (end > 0 && fm.horizontalAdvance(rest.left(end)) > box.width()) {
                const qsizetype blank = rest.lastIndexOf(QLatin1Char(' '), end - 1);
                end = blank > 0 ? blank : end - 1;
            }
            p.drawText(row, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, rest.left(end));
            rest = rest.mid(end).trimmed();
        }
    }
    p.restore();
}

void renderReportPage(QPainter& p, const QRect& deviceRect, const PageInputs& in)
{
    p.save();
    // From here on coordinates, pen widths and font pixels are page units, stretched onto the
    // device rectangle.
    p.setViewport(deviceRect);
    p.setWindow(0, 0, kPageWidth, kPageHeight);

    p.setPen(QPen(Qt::black, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(0, 250), QPoint(3850, 1120)));
    p.drawRect(QRect(QPoint(0, 1150), QPoint(1900, 1530)));
    p.drawRect(QRect(QPoint(1940, 1150), QPoint(3850, 1530)));
    const bool cursor = pageShowsCursor(in);
    if (cursor)
        p.drawRect(QRect(QPoint(420, 1680), QPoint(3840, 1780)));

    const QFont title = pageFont(130, true, true), label = pageFont(60, true), value = pageFont(60, false),
                small = pageFont(50, false);
    std::vector<PageText> texts = pageTexts(in);
    // Values stand at 800 and 2800 unless a label of their column (a longer one in another
    // language: "Aufgezeichnete Messwerte:") would reach them; then the whole column moves right,
    // clear of its longest label.
    {
        const QFontMetrics labels(label, p.device());
        int left = 800, right = 2800;
        // Starts at 3 to leave out the headings, which share no column with the values. A label at
        // 50 that is 820 wide ends at 910 with its gap of 40, so the left values move from 800 to
        // 910.
        for (size_t i = 3; i < texts.size(); ++i) {
            const int end = texts[i].x + labels.horizontalAdvance(texts[i].text) + 40;
            if (texts[i].x == 50)
                left = std::max(left, end);
            else if (texts[i].x == 2000)
                right = std::max(right, end);
        }
        for (size_t i = 3; i < texts.size(); ++i) {
            PageText& t = texts[i];
            if (t.x == 800)
                t.x = left;
            else if (t.x >= 2800)
                t.x += right - 2800;
        }
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        const PageText& t = texts[i];
        if (i == 0)
            p.setFont(title);
        else if (i < 3 || t.x == 50 || t.x == 2000)
            p.setFont(label);
        else if (t.manifestHeight > 0)
            p.setFont(small);
        else
            p.setFont(value);
        p.setPen(Qt::black);
        // A manifest's width runs from its possibly shifted x to the fixed right edge, so longer
        // labels leave it less room. Plain text is placed by its baseline, so the ascent is added
        // to make y its top.
        if (t.manifestHeight > 0)
            drawFittedText(p, QRect(t.x, t.y, kManifestRight - t.x, t.manifestHeight), t.text);
        else
            p.drawText(t.x, t.y + QFontMetrics(p.font()).ascent(), t.text);
    }

    // Graph area.
    Report_Graph_View view = in.view;
    // Set on the local copy, so the print pen and line height do not reach the caller's view.
    view.Pen_Width = 3;
    view.Print_Line_Height = kLineHeight;
    const int G = 1820;
    const PaintTarget plot{3400, 4100 - G, true};
    // The header takes the top of the plot and the values get the rest. The same header height
    // must offset both the value labels and the trace, or the labels would not meet their lines.
    const PlotHeader header = plotHeader(in.data, in.legend, plot);
    const PaintTarget values = valueArea(header, plot);
    p.setFont(value);
    p.save();
    p.translate(0, G + header.height);
    drawYLabels(p, view, in.data, {400, values.height, true});
    p.restore();
    p.save();
    p.translate(400, 4100);
    drawXLabels(p, view, {3400, 400, true});
    p.restore();
    p.save();
    p.translate(400, G);
    if (cursor) {
        // Drawn before the clip is set, since it lies 110 units above the plot, in the box framed
        // at 1680 to 1780.
        p.setFont(small);
        p.drawText(400, -110 + QFontMetrics(small).ascent(),
                   Language_Text_Or("REPORT_GRAPH", "SELECTED_POINT", "Selected Point:    %1  on  %2")
                       .arg(in.points.value1, in.points.time1));
    }
    p.setClipRect(QRect(0, 0, 3600, 4100 - G));
    drawPlotHeader(p, in.data, in.legend, header, plot);
    p.save();
    p.translate(0, header.height);
    // Intersected with the outer clip so that the trace stays out of the header; the extra unit
    // keeps a line on the bottom edge visible.
    p.setClipRect(QRect(0, 0, 3600, values.height + 1), Qt::IntersectClip);
    if (view.Graph_Loaded && view.Cursor_Hidden)
        drawGridLines(p, view, values);
    drawAlarmLines(p, view, in.data, values);
    drawTrace(p, view, in.data, values);
    if (cursor)
        drawCursorCross(p, view, in.data, values);
    p.restore();
    const QString banner = checksumBanner(*in.data.setup);
    // Drawn last, outside the value clip, so that the warning lies over the header and the trace.
    if (!banner.isEmpty()) {
        p.setFont(title);
        p.setPen(Qt::black);
        p.drawText(20, 20 + QFontMetrics(title).ascent(), banner);
    }
    p.restore();
    p.restore();
}

} // namespace kalvix::reportgraph

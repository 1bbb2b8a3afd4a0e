/*
 * Turns one device history file into a return form placed at fixed page coordinates. Make_RMA_PDF
 * collects settings, version and system facts through currentRmaContext and hands them to
 * writeRmaReport, which opens the document, places the picture, draws body, header and return
 * address, and closes it. FormWriter stands between the body and its two sides: it answers lookups
 * from a history read once, and passes text and font changes on to the PDF. Font, colour and size
 * are state of the document, so a drawing step either sets them itself or relies on what the step
 * before left behind.
 */
#include "output/pdf_page_frame.h"
#include "output/rma_pdf_report.h"

#include "output/pdf_report_file.h"
#include "platform/clock.h"
#include "platform/profile/ini_document.h"
#include "platform/profile/ini_file.h"
#include "platform/sysinfo/os_facts.h"
#include "shell/helpers/date_texts.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/startup.h"
#include "shell/types/app_config.h"
#include "tagloggers/history/device_history.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <array>

namespace kalvix::output {

using pdf::NumProp;

namespace {

// Devices of this family get the humidity read table and no temperature cycle count.
constexpr int kHumidityFamily = 9;
// Slots are numbered from 1 up to this value in the section names, READ_HISTORY1 to
// READ_HISTORY10. All three tables share it, and at 30 units a row each table takes 300 units, so
// a higher count pushes everything below further down the page.
constexpr int kSlots = 10;
const QString kNotSet = QStringLiteral("Not Set");

// With the value offset of 300, the values of the two pair columns start at 480 and 1530.
constexpr int kLeft = 180;
constexpr int kRight = 1230;     // W/2 + 180
constexpr int kValueOffset = 300;

// One table column: where it starts, the heading printed over it and the history key that fills
// it. Heading and value share x, so moving a column needs one change.
struct Column {
    int x;
    const char* heading;
    const char* key;
};

// Index and time are not in this table because drawBody draws them itself; the time also decides
// whether the slot is shown at all.
constexpr std::array<Column, 6> kIssueColumns{{{630, "sRate", "SAMPLERATE"},
                                                {830, "Res", "RESOLUTION"},
                                                {1030, "mMode", "MEM_MODE"},
                                                {1230, "SonAlarm", "STARTonAlarm"},
                                                {1430, "Doc", "DOC"},
                                                {1630, "Total", "DALLAS"}}};

// Here the start time is a regular column, and its x of 240 is also where drawBody writes "Not
// Set" for an unused slot.
constexpr std::array<Column, 13> kReadColumns{{{240, "Start", "STARTTIME"},
                                               {470, "Finish", "LASTREADING"},
                                               {690, "sRate", "SAMPLERATE"},
                                               {780, "mCount", "MISSION_COUNT"},
                                               {870, "tCycle", "CYCLES"},
                                               {960, "tMin", "TEMP_MIN"},
                                               {1050, "tAve", "TEMP_AVE"},
                                               {1150, "tMax", "TEMP_MAX"},
                                               {1250, "Res", "RESOLUTION"},
                                               {1350, "mMode", "MEM_MODE"},
                                               {1440, "Roll", "ROLLOVEROCCURED"},
                                               {1530, "Full", "LOGGER_FULL"},
                                               {1620, "Total", "DALLAS"}}};

// Differs from the plain table by leaving out the cycle column and by ending in three humidity
// columns. Those must stay last, since a slot without humidity is cut off by count and not by key.
constexpr std::array<Column, 15> kHumidityReadColumns{{{240, "Start", "STARTTIME"},
                                                       {470, "Finish", "LASTREADING"},
                                                       {690, "sRate", "SAMPLERATE"},
                                                       {780, "mCount", "MISSION_COUNT"},
                                                       {870, "tMin", "TEMP_MIN"},
                                                       {960, "tAve", "TEMP_AVE"},
                                                       {1060, "tMax", "TEMP_MAX"},
                                                       {1160, "Res", "RESOLUTION"},
                                                       {1260, "mMode", "MEM_MODE"},
                                                       {1350, "Roll", "ROLLOVEROCCURED"},
                                                       {1440, "Full", "LOGGER_FULL"},
                                                       {1530, "Total", "DALLAS"},
                                                       {1620, "rMin", "RH_MIN"},
                                                       {1710, "rAve", "RH_AVE"},
                                                       {1810, "rMax", "RH_MAX"}}};
// Counts the columns from "Start" to "Total". A column inserted before "rMin" has to raise this
// number too, or "Total" drops out of the rows without humidity.
constexpr int kHumidityColumnsAlways = 12;   // the rest only where the slot's RH_ENABLED is "1"

// The family code the layout follows: the stored number, 0 for a text that is not one.
int layoutFamily(const QString& storedType)
{
    // toInt accepts the whole trimmed text or nothing: " 9 " gives 9, while "9x" and the "?" of an
    // absent entry give 0 and so the layout of family 0.
    bool ok = false;
    const int code = storedType.trimmed().toInt(&ok);
    return ok ? code : 0;
}

// The limits belong to the family and are not read from the history. A family without an entry
// gives an empty text, which drawBody takes as a sign to print no line.
QString cycleThresholds(int family)
{
    switch (family) {
    case 0:
    case 1: return QStringLiteral("Cycle Parameters: Lo=+30°C, Hi=+60°C");
    case 2: return QStringLiteral("Cycle Parameters: Lo=+40°C, Hi=+85°C");
    case 10:
    case 11: return QStringLiteral("Cycle Parameters: Lo=+50°C, Hi=+100°C");
    default: return {};
    }
}

// A history file holds a few dozen short sections, a few kilobytes; the form shows a fixed
// number of them. Only this much of a file is read, once, however large it has grown, so
// the form takes the same time for any file.
constexpr qint64 kHistoryReadBytes = 256 * 1024;

// Gives nullopt when the path is no regular file or cannot be opened; FormWriter then reports
// every value as absent instead of failing.
std::optional<profile::IniDocument> readHistory(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // read returns at most the given number of bytes, so a shorter file comes in whole and
    // whatever lies behind the limit is not seen by the parser.
    return profile::IniDocument::fromBytes(file.read(kHistoryReadBytes));
}

// Holds the document by reference, so the document must outlive the writer. The history is parsed
// in the constructor, and later lookups do not touch the file again.
class FormWriter {
public:
    FormWriter(PdfDocument& doc, const QString& history) : m_doc(doc), m_history(readHistory(history)) {}

    // As a read of the settings file gives it: "?" when absent or empty, at most 254
    // characters.
    QString value(const QString& section, const char* key) const
    {
        // A history that could not be read and a key that is missing both end up as nullopt here,
        // so the callers need only one test for "absent".
        const std::optional<QString> v = m_history ? m_history->value(section, QLatin1String(key)) : std::nullopt;
        if (!v || v->isEmpty())
            return kIniAbsent;
        return v->left(254);
    }
    // A count: its text when it is a whole number in range, "Damaged" when it is not.
    QString count(const QString& section, const char* key) const
    {
        // "?" passes through unchanged, so an absent count is not mistaken for a damaged one. "42"
        // stays "42", while "-3" and "12a" become "Damaged".
        const QString v = value(section, key);
        bool ok = false;
        const qlonglong n = v.trimmed().toLongLong(&ok);
        // The stored text is returned and not the parsed number, so leading zeros or blanks are
        // printed as they stand.
        return v == kIniAbsent || (ok && n >= 0) ? v : QStringLiteral("Damaged");
    }
    void text(int x, int y, const QString& t) { PDF_Check_Result(m_doc.textOut(x, y, t), m_doc); }
    void bold(bool on) { PDF_Set_Num_Prop(m_doc, NumProp::Bold, on ? 1 : 0); }
    void colour(int c) { PDF_Set_Num_Prop(m_doc, NumProp::Colour, c); }
    // The body text runs at size 6; a caller that changes the size has to set it back itself.
    void size(int s) { PDF_Set_Num_Prop(m_doc, NumProp::FontSize, s); }
    // Label at x and its value 300 to the right.
    void pair(int x, int y, const QString& label, const QString& v)
    {
        text(x, y, label);
        text(x + kValueOffset, y, v);
    }
    // Leaves bold switched off whatever it was before, so the rows below a title need no font
    // change of their own.
    void title(int y, const QString& t)
    {
        bold(true);
        text(kLeft, y, t);
        bold(false);
    }

private:
    PdfDocument& m_doc;
    std::optional<profile::IniDocument> m_history;
};

// Draws from top to bottom with one running y, so a step added anywhere shifts everything after
// it. It expects the 6 point, black, non-bold font set by writeRmaReport. For a device without
// humidity the last line lands at y = 1880, short of the 2000 at which the picture is placed.
void drawBody(FormWriter& f, const RmaContact& contact, const RmaContext& ctx)
{
    const QString type = f.value(QStringLiteral("LOGGER"), "TYPE");
    // Only the layout uses this number. The printed device type comes from the stored text, so an
    // absent type still shows as "?" although the layout falls back to family 0.
    const int family = layoutFamily(type);
    const bool humidity = family == kHumidityFamily;
    const QString last = QStringLiteral("LAST_UPDATE");

    int y = 200;
    f.title(y, QStringLiteral("Return the goods and this document to the address at the end of this form, once "
                              "approval has been received from your supplier."));
    y += 50;
    f.pair(kLeft, y, QStringLiteral("Customer"), contact.name);
    f.pair(kRight, y, QStringLiteral("Phone"), contact.phone);
    y += 35;
    f.pair(kLeft, y, QStringLiteral("Email"), contact.email);
    f.pair(kRight, y, QStringLiteral("Country"), contact.country);
    y += 35;
    f.pair(kLeft, y, QStringLiteral("Address"), contact.address);
    y += 75;
    f.pair(kLeft, y, QStringLiteral("Device Type:"), rmaDeviceType(type));
    f.pair(kRight, y, QStringLiteral("Serial Number:"), f.value(QStringLiteral("LOGGER"), "SERIAL"));
    y += 50;
    f.title(y, QStringLiteral("Last Operation"));
    y += 35;
    f.pair(kLeft, y, QStringLiteral("Operation"), f.value(last, "TYPE"));
    f.pair(kRight, y, QStringLiteral("Date of Manufacture"), f.value(last, "DOM"));
    y += 35;
    f.pair(kLeft, y, QStringLiteral("Occured"), f.value(last, "STAMP"));
    f.pair(kRight, y, QStringLiteral("Date of Calibration"), f.value(last, "DOC"));
    y += 35;
    f.pair(kLeft, y, QStringLiteral("Reading Total (since new)"), f.value(last, "DALLAS"));
    // The threshold line takes 30 units even when its family has no text, so the issue title sits
    // at 630 for these devices and at 600 for humidity ones.
    if (!humidity) {
        f.pair(kRight, y, QStringLiteral("Temperature Cycle Count"), f.count(last, "TOTAL_CYCLES"));
        y += 30;
        const QString thresholds = cycleThresholds(family);
        if (!thresholds.isEmpty()) {
            // The small blue note changes shared document state; without the reset to size 6 and
            // black all the tables below would inherit it.
            f.size(5);
            f.colour(kPdfBlue);
            f.text(kRight, y, thresholds);
            f.size(6);
            f.colour(kPdfBlack);
        }
    }

    // Issues.
    y += 50;
    f.title(y, QStringLiteral("Issue History"));
    y += 50;
    f.text(180, y, QStringLiteral("Index"));
    f.text(330, y, QStringLiteral("Time"));
    for (const Column& c : kIssueColumns)
        f.text(c.x, y, QLatin1String(c.heading));
    for (int slot = 1; slot <= kSlots; ++slot) {
        y += 30;
        const QString section = QStringLiteral("ISSUE_HISTORY%1").arg(slot);
        f.text(180, y, QString::number(slot));
        const QString stamp = f.value(section, "STAMP");
        // A slot counts as used only when its stamp parses as a date. The "?" of a missing section
        // does not, so the row keeps its index and shows "Not Set".
        if (!historyDate(stamp)) {
            f.text(330, y, kNotSet);
            continue;
        }
        f.text(330, y, stamp);
        for (const Column& c : kIssueColumns)
            f.text(c.x, y, f.value(section, c.key));
    }

    // Reads.
    y += 50;
    f.title(y, QStringLiteral("Read History"));
    y += 50;
    f.text(180, y, QStringLiteral("Index"));
    // Both tables are constexpr arrays of different length, so a pointer with a count lets one
    // loop serve either of them.
    const Column* columns = humidity ? kHumidityReadColumns.data() : kReadColumns.data();
    const int columnCount = humidity ? int(kHumidityReadColumns.size()) : int(kReadColumns.size());
    for (int i = 0; i < columnCount; ++i)
        f.text(columns[i].x, y, QLatin1String(columns[i].heading));
    for (int slot = 1; slot <= kSlots; ++slot) {
        y += 30;
        const QString section = QStringLiteral("READ_HISTORY%1").arg(slot);
        f.text(180, y, QString::number(slot));
        if (!historyDate(f.value(section, "STARTTIME"))) {
            f.text(240, y, kNotSet);
            continue;
        }
        // Only the text "1" switches the humidity values on; an absent entry reads as "?" and
        // leaves them off.
        const bool rh = humidity && f.value(section, "RH_ENABLED").trimmed() == QLatin1String("1");
        // A humidity device shows 15 values with the switch on and 12 without, while any other
        // device shows its 13. The headings are drawn in full either way.
        const int shown = humidity && !rh ? kHumidityColumnsAlways : columnCount;
        for (int i = 0; i < shown; ++i)
            f.text(columns[i].x, y, f.value(section, columns[i].key));
    }

    // Errors.
    y += 50;
    f.title(y, QStringLiteral("Error History"));
    y += 50;
    f.text(180, y, QStringLiteral("Index"));
    f.text(280, y, QStringLiteral("Time"));
    f.text(580, y, QStringLiteral("Error"));
    for (int slot = 1; slot <= kSlots; ++slot) {
        y += 30;
        const QString section = QStringLiteral("ERROR_HISTORY%1").arg(slot);
        f.text(180, y, QString::number(slot));
        const QString time = f.value(section, "TIME");
        if (!historyDate(time)) {
            f.colour(kPdfBlack);
            f.text(280, y, kNotSet);
            continue;
        }
        f.text(280, y, time);
        // Only the error text is red. Black is restored right after it, so that the next row's
        // index and the section below are not coloured.
        f.colour(kPdfRed);
        f.text(580, y, f.value(section, "ERROR"));
        f.colour(kPdfBlack);
    }

    y += 50;
    f.title(y, QStringLiteral("Computer Information"));
    y += 50;
    f.text(180, y, ctx.systemLabel);
    f.text(430, y, ctx.systemText);
}

// Sets its own font first, because the body leaves a 6 point black one behind. The version line is
// built from the context, so the caller decides what is printed.
void PDF_RMA_Header(PdfDocument& doc, const RmaContext& ctx)
{
    const int w = PDF_Get_Num_Prop(doc, NumProp::PageWidth);
    // The left margin is used for the right edge too, which makes both sides of the page equal.
    const int right = w - ctx.margins.left;
    PDF_Set_Font(doc, kPdfArial, kPdfBlue, 8, true);
    PDF_Check_Result(doc.drawText(180, ctx.margins.top, qRound(w / 2.0), pdf::Align::Left,
                                  QStringLiteral("Return Merchandise Form")),
                     doc);
    // Only weight and size change after the title, so the three lines at the right keep its blue.
    PDF_Set_Num_Prop(doc, NumProp::Bold, 0);
    PDF_Set_Num_Prop(doc, NumProp::FontSize, 6);
    PDF_Check_Result(doc.drawText(0, ctx.margins.top, right, pdf::Align::Right, QStringLiteral("Page 1 of 1.")), doc);
    PDF_Check_Result(doc.drawText(0, ctx.margins.top + 30, right, pdf::Align::Right,
                                  QStringLiteral("Created: ") + ctx.createdAt),
                     doc);
    PDF_Check_Result(doc.drawText(0, ctx.margins.top + 60, right, pdf::Align::Right,
                                  ctx.applicationTitle + QStringLiteral(" V%1.%2.%3")
                                                             .arg(ctx.versionMajor)
                                                             .arg(ctx.versionMinor)
                                                             .arg(ctx.versionRevision)),
                     doc);
}

// Measures upwards from the page bottom, so the address keeps its place whatever the body's
// length.
void PDF_RMA_Return_Address(PdfDocument& doc, const RmaContext& ctx)
{
    const int w = PDF_Get_Num_Prop(doc, NumProp::PageWidth);
    const int h = PDF_Get_Num_Prop(doc, NumProp::PageHeight);
    const PdfMargins& m = ctx.margins;
    // The supplier settings read as "?" when absent; such an entry is left out instead of printing
    // a question mark.
    const auto present = [](const QString& s) { return s != QLatin1String("?"); };
    PDF_Set_Font(doc, kPdfArial, kPdfBlue, 8, false);
    if (present(ctx.contactLine))
        PDF_Check_Result(doc.textOut(m.left, h - m.bottom - 70, ctx.contactLine), doc);
    if (present(ctx.postalAddress))
        PDF_Check_Result(doc.textOut(m.left, h - m.bottom - 35, ctx.postalAddress), doc);
    // Shares its height with the postal address: that one starts at the left margin, this one is
    // set against the right edge.
    if (present(ctx.webAddress))
        PDF_Check_Result(doc.drawText(m.left, h - m.bottom - 35, w - m.left, pdf::Align::Right, ctx.webAddress), doc);
}

} // namespace

// Collects everything that depends on the running program and the machine, so that writeRmaReport
// works from its arguments. The margins keep the defaults of PdfMargins.
RmaContext currentRmaContext(const QDateTime& now)
{
    RmaContext ctx;
    ctx.applicationTitle = kApplicationTitle;
    ctx.title = kApplicationTitle + QStringLiteral(" PDF");
    ctx.company = appConfig().Company_Name;
    ctx.createdAt = Local_Date_Text(now, true);
    ctx.versionMajor = kVersionMajor;
    ctx.versionMinor = kVersionMinor;
    ctx.versionRevision = kVersionRevision;
    const QString ini = Main_Ini_Path();
    const QString supplier = QStringLiteral("SUPPLIER");
    ctx.contactLine = Read_Ini_String(ini, supplier, QStringLiteral("CONTACT_LINE"));
    ctx.postalAddress = Read_Ini_String(ini, supplier, QStringLiteral("POSTAL_ADDRESS"));
    ctx.webAddress = Read_Ini_String(ini, supplier, QStringLiteral("WEB_ADDRESS"));
    const sysinfo::OsFacts facts = sysinfo::currentOsFacts();
    if (facts.isWindows) {
        sysinfo::Windows_Version_Info info;
        // Fills info as a side effect, so it has to run in a statement of its own before the
        // fields of info are read below.
        const QString name = sysinfo::Windows_Version_Name(facts, &info);
        ctx.systemLabel = QStringLiteral("Windows Version");
        ctx.systemText = name + QLatin1Char(' ') + info.Service_Pack + QStringLiteral(" [") + sysinfo::Bitness_Text(facts)
                         + QStringLiteral("] - ") + info.Version_Number + QLatin1Char('.') + info.Build_Number;
    } else {
        ctx.systemLabel = QStringLiteral("Operating System");
        ctx.systemText = facts.prettyName + QStringLiteral(" [") + sysinfo::Bitness_Text(facts) + QStringLiteral("] - ")
                         + facts.kernelVersion;
    }
    return ctx;
}

// Cuts three characters and keeps the dot: "a.ini" with "pdf" gives "a.pdf". The history path
// therefore has to end in a three-character extension.
QString rmaSiblingPath(const QString& historyPath, const QString& suffix)
{
    return historyPath.left(historyPath.size() - 3) + suffix;
}

std::optional<double> historyDate(const QString& text) { return history::parseHistoryDate(text); }

// Does not go through layoutFamily, because that turns unreadable text into 0 and would print a
// model for a device whose type is unknown.
QString rmaDeviceType(const QString& storedType)
{
    bool ok = false;
    const int code = storedType.trimmed().toInt(&ok);
    // An empty model, from unreadable text or from the lookup, makes the stored text appear
    // unchanged.
    const QString model = ok ? history::modelOfFamily(code) : QString();
    return model.isEmpty() ? storedType : model;
}

// Callers have to test written: path is already filled in when a later step fails, and error says
// why.
RmaOutcome writeRmaReport(const QString& historyPath, const RmaContact& contact, const RmaContext& ctx)
{
    RmaOutcome out;
    // Tested before anything is removed, so a wrong history path leaves an earlier form in place.
    if (!QFileInfo(historyPath).isFile()) {
        out.error = QStringLiteral("No history file %1").arg(historyPath);
        return out;
    }
    out.path = rmaSiblingPath(historyPath, QStringLiteral("pdf"));
    // The old form goes first; if it cannot be removed, the function stops before a new document
    // is begun.
    if (QFileInfo::exists(out.path) && !QFile::remove(out.path)) {
        out.error = QStringLiteral("The earlier form %1 could not be replaced").arg(out.path);
        return out;
    }
    PdfDocument doc;
    if (!PDF_Begin_Report(doc, out.path, ctx.title, ctx.company)) {
        out.error = doc.errorMessage();
        return out;
    }
    PDF_Set_Font(doc, kPdfArial, kPdfBlack, 10, true);
    const QString picture = rmaSiblingPath(historyPath, QStringLiteral("jpg"));
    // The picture is optional, and without it the form is still made.
    if (QFileInfo(picture).isFile())
        PDF_Check_Result(doc.stretchDrawFromFile(200, 2000, 1800, 2700, picture), doc);
    // Sets the font that drawBody builds on; its size has to match the 6 that drawBody returns to
    // after the threshold line.
    PDF_Set_Font(doc, kPdfArial, kPdfBlack, 6, false);
    FormWriter writer(doc, historyPath);
    drawBody(writer, contact, ctx);
    PDF_RMA_Header(doc, ctx);
    PDF_RMA_Return_Address(doc, ctx);
    // The form counts as written only once the document has been closed successfully.
    if (!PDF_Check_Result(doc.endDoc(), doc)) {
        out.error = doc.errorMessage();
        return out;
    }
    out.written = true;
    return out;
}

// Takes address before email, unlike checkRmaDetails. All arguments are texts, so a swapped pair
// would compile and simply print in the wrong field.
qint16 Make_RMA_PDF(const QString& historyPath, const QString& contact, const QString& address, const QString& email,
                    const QString& phone, const QString& country)
{
    // Lives until the function returns and so spans both the gathering of the context and the
    // writing.
    BusyPointer busy;
    // The braces fill RmaContact by position, so this order has to follow its members: name,
    // address, email, phone, country.
    const RmaOutcome out = writeRmaReport(historyPath, {contact, address, email, phone, country},
                                          currentRmaContext(appClock().now()));
    if (!out.written) {
        Write_Log(QStringLiteral("RMA report not made: ") + out.error);
        return 0;
    }
    return -1;
}

} // namespace kalvix::output

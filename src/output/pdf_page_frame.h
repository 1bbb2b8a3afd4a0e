#pragma once

#include "platform/pdf/pdf_document.h"

#include <QDateTime>
#include <QString>

// What every PDF report shares: the checked library calls (a failure is written to the
// diagnostic log and the report goes on), the document set-up, the page margins, and the
// header and footer of each page: creation time, page number and count, the owner line, the
// date-format note, the end-of-report mark, the program's title and version and the
// supplier's web address.
namespace kalvix::output {

// The reports' colours as the library takes them (0x00BBGGRR), and their face.
inline constexpr int kPdfBlack = 0;
inline constexpr int kPdfBlue = 0xFF0000;
inline constexpr int kPdfRed = 255;
inline const QString kPdfArial = QStringLiteral("Arial");

using pdf::PdfDocument;

// A library result: kPdfFailed writes "PDF ERROR = " and the document's error text to the
// diagnostic log and gives false; any other value gives true.
bool PDF_Check_Result(int result, const PdfDocument& doc);
bool PDF_Set_Str_Prop(PdfDocument& doc, pdf::StrProp id, const QString& text);
bool PDF_Set_Num_Prop(PdfDocument& doc, pdf::NumProp id, int value);
// The value; kPdfFailed (logged) on failure.
int PDF_Get_Num_Prop(const PdfDocument& doc, pdf::NumProp id);
// The text (empty on failure, logged).
QString PDF_Get_Str_Prop(const PdfDocument& doc, pdf::StrProp id);

// The font of the next texts: name, colour (0x00BBGGRR), size in points, bold and italic;
// the further flags off. Each property is checked on its own.
void PDF_Set_Font(PdfDocument& doc, const QString& name, int colour, int size, bool bold, bool italic = false);

// The set-up shared by every report: output path, title, company, product names, "A4" and the
// options, in the order the library expects them. Ends with BeginDoc; false when that failed
// (the only failure that stops a report).
bool PDF_Begin_Report(PdfDocument& doc, const QString& outputPath, const QString& title, const QString& company);

// Margins in tenths of a millimetre; the right margin equals the left one.
struct PdfMargins {
    int left = 200;
    int top = 100;
    int bottom = 100;
};

// The texts of the header and footer, gathered once per report.
struct PageFrame {
    PdfMargins margins;
    QString createdLabel;      // [PDF_PRINTING] CREATED
    QString createdAt;         // the creation date and time as the user's locale writes them
    QString pageLabel;         // [PDF_PRINTING] PAGE
    QString ofLabel;           // [PDF_PRINTING] OF
    QString ownerText;         // the current data set's owner manifest text
    QString notSetText;        // resource string 212 ("Not Set")
    QString dateFormatLabel;   // [PDF_PRINTING] TIME_DATE_FORMAT
    QString shortDateFormat;   // the user's short-date picture, upper case
    QString timeFormat;        // the user's time picture
    // [PDF_PRINTING] FORMAT_LETTERS: the letters a reader of the language knows for day, month,
    // year, hour, minute and second ("JMAHms" in French), in the pictures' place.
    QString formatLetters = QStringLiteral("DMYHms");
    QString endOfReport;       // [PDF_PRINTING] END_OF_REPORT
    // [PDF_PRINTING] LABEL_VALUE: a label and its value as the language writes them (French
    // puts a blank before the colon).
    QString labelValue = QStringLiteral("%1: %2");
    int versionMajor = 0, versionMinor = 0, versionRevision = 0;
    QString webAddress;        // [SUPPLIER] WEB_ADDRESS of the main settings; "?" when absent
};

// The frame texts of the running program at the given time (language file, locale, owner text
// of item 1 of Logger_Collection, main settings file).
PageFrame currentPageFrame(const QDateTime& now);

// Header of the current page.
void PDF_Page_Header(PdfDocument& doc, const PageFrame& frame, quint16 page, quint16 pages);
// Footer of the current page (the date-format note from page 2 on, the end mark on the last).
void PDF_Page_Footer(PdfDocument& doc, const PageFrame& frame, quint16 page, quint16 pages);

// The date-format note's pictures ("DD/MM/YYYY HH:mm:ss") in the letters of the language
// ("JJ/MM/AAAA HH:mm:ss").
QString formatPictureText(const PageFrame& frame);

// The owner line's text, or empty when none is printed (blank, or holding the not-set text in
// any letter case).
QString ownerLineText(const PageFrame& frame);
// "Page 10 of 12" in the interface language (the printed readings table's footer).
QString pageOfText(const PageFrame& frame, int page, int pages);
// "Page 10 of 12." (the reports' header).
QString pageNumberText(const PageFrame& frame, int page, int pages);
// Title, " [V4.0.4]".
QString titleLineText(const QString& title, const PageFrame& frame);

// The two signature boxes at the foot of the graph and overlay reports, each with its
// signature, name and date lines followed by a run of dots. The boxes take the current colour;
// the texts are blue.
struct SignatureTexts {
    QString signature;   // [ENHANCED_PRINT] SIGNATURE
    QString printName;   // [ENHANCED_PRINT] PRINT_NAME
    QString date;        // [ENHANCED_PRINT] DATE
};
SignatureTexts currentSignatureTexts();
// The top of the signature boxes on a page of that height: whatever the first page draws above
// them must end higher.
int signatureBlockTop(int pageHeight);
void PDF_Signature_Block(PdfDocument& doc, const SignatureTexts& texts);

// The text trimmed of blanks at both ends, without any NUL character, and trimmed again; the
// caller's variable is left trimmed too.
QString Strip_Nul_Chars(QString& text);
// A path ending in ".tmp" (any letter case) with its last three characters replaced by "jpg";
// any other path gives an empty text.
QString Tmp_To_Jpg_Name(const QString& path);

} // namespace kalvix::output

/*
 * Supplies what the PDF reports share: checked access to the document's properties, the start of a
 * report, and the header, footer and signature boxes. currentPageFrame gathers the texts into a
 * PageFrame, and the header and footer then draw from it on each page without asking the settings
 * again. PDF_Begin_Report must come first, because it stores the title that the footer reads back
 * from the document. Drawing failures are logged through PDF_Check_Result and do not stop the
 * page.
 */
#include "output/pdf_page_frame.h"

#include "datafiles/model/logger_collection.h"
#include "graphs/data_set_texts.h"
#include "platform/profile/ini_file.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/word_join.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/platform_routines.h"
#include "shell/startup.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <variant>

namespace kalvix::output {

using pdf::NumProp;
using pdf::StrProp;

namespace {

constexpr int kNotSetStringId = 212;

// Trims blanks only, as the buffers are padded with them.
QString trimBlanks(const QString& text)
{
    // The two ends stop where they meet, so a text of blanks alone becomes empty; tabs and other
    // white space are kept.
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

// As every window shows it: an erased page "Not Set" (which the header leaves out), a text longer
// than the logger holds cut with the word.
QString ownerManifestOfCurrentDataSet()
{
    // Items count from 1, and the collection is tested first because an empty one has no item 1.
    const LoggerCollection& c = Logger_Collection();
    return c.isEmpty() ? QString() : graphs::dataSetOwnerManifestText(c.item(1));
}

} // namespace

bool PDF_Check_Result(int result, const PdfDocument& doc)
{
    // Only the failure code counts as an error; other values pass, which lets the getters send
    // their values through the same test.
    if (result != pdf::kPdfFailed)
        return true;
    Write_Log(QStringLiteral("PDF ERROR = ") + doc.errorMessage());
    return false;
}

bool PDF_Set_Str_Prop(PdfDocument& doc, StrProp id, const QString& text)
{
    return PDF_Check_Result(doc.setStrProp(id, text), doc);
}

bool PDF_Set_Num_Prop(PdfDocument& doc, NumProp id, int value)
{
    return PDF_Check_Result(doc.setNumProp(id, value), doc);
}

int PDF_Get_Num_Prop(const PdfDocument& doc, NumProp id)
{
    const int value = doc.getNumProp(id);
    // A failed read is logged, and the failure code itself goes back to the caller.
    PDF_Check_Result(value, doc);
    return value;
}

QString PDF_Get_Str_Prop(const PdfDocument& doc, StrProp id)
{
    QString buffer;
    // A failed read gives an empty text, whatever the buffer holds by then.
    if (!PDF_Check_Result(doc.getStrProp(id, buffer), doc))
        return {};
    return buffer;
}

void PDF_Set_Font(PdfDocument& doc, const QString& name, int colour, int size, bool bold, bool italic)
{
    // Every attribute is written, those switched off as well, so that nothing carries over from
    // the text drawn before. Callers may then change a single property, as the header does with
    // the size.
    PDF_Set_Str_Prop(doc, StrProp::FontName, name);
    PDF_Set_Num_Prop(doc, NumProp::Colour, colour);
    PDF_Set_Num_Prop(doc, NumProp::FontSize, size);
    PDF_Set_Num_Prop(doc, NumProp::Bold, bold ? 1 : 0);
    PDF_Set_Num_Prop(doc, NumProp::Italic, italic ? 1 : 0);
    PDF_Set_Num_Prop(doc, NumProp::Flag26, 0);
    PDF_Set_Num_Prop(doc, NumProp::Underline, 0);
    PDF_Set_Num_Prop(doc, NumProp::StrikeOut, 0);
}

bool PDF_Begin_Report(PdfDocument& doc, const QString& outputPath, const QString& title, const QString& company)
{
    PDF_Set_Str_Prop(doc, StrProp::OutputPath, outputPath);
    PDF_Set_Str_Prop(doc, StrProp::Title, title);
    PDF_Set_Str_Prop(doc, StrProp::Company, company);
    PDF_Set_Str_Prop(doc, StrProp::ProductOutput, QStringLiteral("Kalvix Output"));
    PDF_Set_Str_Prop(doc, StrProp::Product, QStringLiteral("Kalvix"));
    PDF_Set_Str_Prop(doc, StrProp::PaperName, QStringLiteral("A4"));
    PDF_Set_Num_Prop(doc, NumProp::Option32, 0);
    PDF_Set_Num_Prop(doc, NumProp::Option44, 1);
    // The properties above are set before the document begins. A setter that fails is only logged;
    // the return value depends on beginDoc alone.
    return PDF_Check_Result(doc.beginDoc(), doc);
}

PageFrame currentPageFrame(const QDateTime& now)
{
    const auto lang = [](const char* key) { return Language_Text(QStringLiteral("PDF_PRINTING"), QLatin1String(key)); };
    PageFrame f;
    f.createdLabel = lang("CREATED");
    f.createdAt = Local_Date_Text(now, true);
    f.pageLabel = lang("PAGE");
    f.ofLabel = lang("OF");
    f.ownerText = ownerManifestOfCurrentDataSet();
    f.notSetText = resText(kNotSetStringId);
    f.dateFormatLabel = lang("TIME_DATE_FORMAT");
    f.shortDateFormat = User_Short_Date_Format();
    f.timeFormat = Locale_Time_Format();
    // One letter each for day, month, year, hour, minute and second, in that order. A language
    // text of another length is ignored and the frame keeps the letters it started with.
    const QString letters = Language_Text_Or("PDF_PRINTING", "FORMAT_LETTERS", "DMYHms");
    if (letters.size() == 6)
        f.formatLetters = letters;
    f.endOfReport = lang("END_OF_REPORT");
    // The pattern belongs to the language, so a translation can change the separator or the order
    // of label and value.
    f.labelValue = Language_Text_Or("PDF_PRINTING", "LABEL_VALUE", "%1: %2");
    f.versionMajor = kVersionMajor;
    f.versionMinor = kVersionMinor;
    f.versionRevision = kVersionRevision;
    f.webAddress = Read_Ini_String(Main_Ini_Path(), QStringLiteral("SUPPLIER"), QStringLiteral("WEB_ADDRESS"));
    return f;
}

QString formatPictureText(const PageFrame& frame)
{
    // The length is tested again because a frame can be filled elsewhere, and l[0] to l[5] are
    // read below.
    const QString& l = frame.formatLetters.size() == 6 ? frame.formatLetters : QStringLiteral("DMYHms");
    // Each field letter outside quoted text takes the language's letter, in the picture's case.
    const auto translate = [](const QString& picture, const std::pair<QChar, QChar>* fields, int count) {
        QString out;
        bool quoted = false;
        for (const QChar c : picture) {
            // The quotes themselves stay in the output; only the text between them is shielded
            // from translation.
            if (c == QLatin1Char('\'')) {
                quoted = !quoted;
                out += c;
                continue;
            }
            QChar to = c;
            // The comparison uses the picture's letter and not the replaced one, so a letter
            // already translated is not translated again.
            for (int i = 0; i < count && !quoted; ++i)
                if (c.toUpper() == fields[i].first)
                    to = c.isUpper() ? fields[i].second.toUpper() : fields[i].second.toLower();
            out += to;
        }
        return out;
    };
    // Date and time need separate tables because M is the month in one and the minute in the
    // other. With the letters TMJHms, DD.MM.YYYY becomes TT.MM.JJJJ while HH:mm:ss stays as it is.
    const std::pair<QChar, QChar> date[] = {{u'D', l[0]}, {u'M', l[1]}, {u'Y', l[2]}};
    const std::pair<QChar, QChar> time[] = {{u'H', l[3]}, {u'M', l[4]}, {u'S', l[5]}};
    return translate(upperCasePicture(frame.shortDateFormat), date, 3) + QLatin1Char(' ') + translate(frame.timeFormat, time, 3);
}

QString ownerLineText(const PageFrame& frame)
{
    const QString owner = showableText(frame.ownerText).trimmed();
    // A download saved before its erased manifest page was recognised still holds the filler.
    if (owner.isEmpty() || isErasedMemoryText(owner))
        return {};
    const QString notSet = frame.notSetText.toUpper();
    // The empty test is needed because every text contains the empty one, which would hide every
    // owner. Both sides are in upper case, and the not-set words hide the line wherever they stand
    // in it.
    if (!notSet.isEmpty() && owner.toUpper().contains(notSet))
        return {};
    return owner;
}

QString pageOfText(const PageFrame& frame, int page, int pages)
{
    // With the labels "Page" and "of", page 2 of 5 reads "Page 2 of 5"; pageNumberText adds the
    // full stop.
    return frame.pageLabel + QLatin1Char(' ') + QString::number(page) + QLatin1Char(' ') + frame.ofLabel
           + QLatin1Char(' ') + QString::number(pages);
}

QString pageNumberText(const PageFrame& frame, int page, int pages) { return pageOfText(frame, page, pages) + QLatin1Char('.'); }

QString titleLineText(const QString& title, const PageFrame& frame)
{
    // Only the version pattern goes through arg(), so a percent sign in the title is not taken for
    // a placeholder. Version 2.4.1 gives " [V2.4.1]" after the title.
    return title + QStringLiteral(" [V%1.%2.%3]").arg(frame.versionMajor).arg(frame.versionMinor).arg(frame.versionRevision);
}

void PDF_Page_Header(PdfDocument& doc, const PageFrame& frame, quint16 page, quint16 pages)
{
    const int w = PDF_Get_Num_Prop(doc, NumProp::PageWidth);
    const PdfMargins& m = frame.margins;
    PDF_Set_Font(doc, QStringLiteral("Arial"), kPdfBlue, 8, false);
    // Both values are filled in by one arg() call, so a %2 inside the label is not replaced in
    // turn.
    PDF_Check_Result(doc.drawText(m.left, m.top, qRound(w / 2.0), pdf::Align::Left,
                                  frame.labelValue.arg(frame.createdLabel, frame.createdAt)),
                     doc);
    PDF_Check_Result(doc.drawText(m.left, m.top, w - m.left, pdf::Align::Right, pageNumberText(frame, page, pages)),
                     doc);
    const QString owner = ownerLineText(frame);
    // Without an owner to show, the header ends here with the font still at size 8.
    if (owner.isEmpty())
        return;
    PDF_Set_Num_Prop(doc, NumProp::FontSize, 12);
    PDF_Check_Result(doc.drawText(0, m.top + 30, w, pdf::Align::Centre, owner), doc);
    // Puts back the size that the larger owner line changed, so the font is the same on both ways
    // out.
    PDF_Set_Num_Prop(doc, NumProp::FontSize, 8);
}

void PDF_Page_Footer(PdfDocument& doc, const PageFrame& frame, quint16 page, quint16 pages)
{
    const int w = PDF_Get_Num_Prop(doc, NumProp::PageWidth);
    const int h = PDF_Get_Num_Prop(doc, NumProp::PageHeight);
    const PdfMargins& m = frame.margins;
    // The key to the date and time format is printed from the second page on.
    if (page > 1) {
        PDF_Set_Font(doc, QStringLiteral("Arial"), kPdfBlack, 6, false, true);
        PDF_Check_Result(doc.textOut(150, h - m.bottom - 70,
                                     frame.labelValue.arg(frame.dateFormatLabel, formatPictureText(frame))),
                         doc);
    }
    // Chosen anew on every page, as the line above may have left small black italics.
    PDF_Set_Font(doc, QStringLiteral("Arial"), kPdfBlue, 8, false);
    if (page == pages)
        PDF_Check_Result(doc.textOut(qRound(w / 2.0), h - m.bottom - 20, frame.endOfReport), doc);
    // Needs a variable of its own because Strip_Nul_Chars changes its argument.
    QString title = PDF_Get_Str_Prop(doc, StrProp::Title);
    PDF_Check_Result(doc.textOut(m.left, h - m.bottom, titleLineText(Strip_Nul_Chars(title), frame)), doc);
    // A single question mark stands for no address and is not printed.
    if (frame.webAddress != QLatin1String("?"))
        PDF_Check_Result(doc.drawText(m.left, h - m.bottom, w - m.left, pdf::Align::Right, frame.webAddress), doc);
}

SignatureTexts currentSignatureTexts()
{
    const auto lang = [](const char* key) { return Language_Text(QStringLiteral("ENHANCED_PRINT"), QLatin1String(key)); };
    return {lang("SIGNATURE"), lang("PRINT_NAME"), lang("DATE")};
}

// The boxes are 200 high, which leaves 150 units beneath them for the footer.
int signatureBlockTop(int pageHeight) { return pageHeight - 350; }

void PDF_Signature_Block(PdfDocument& doc, const SignatureTexts& texts)
{
    const int w = PDF_Get_Num_Prop(doc, NumProp::PageWidth);
    const int y0 = signatureBlockTop(PDF_Get_Num_Prop(doc, NumProp::PageHeight));
    const int xc = qRound(w / 2.0);
    PDF_Check_Result(doc.rectangle(200, y0, xc - 50, y0 + 200), doc);
    // The right edge mirrors the left box about the centre: a width of 2100 gives boxes from 200
    // to 1000 and from 1100 to 1900.
    PDF_Check_Result(doc.rectangle(xc + 50, y0, 2 * xc - 200, y0 + 200), doc);
    PDF_Set_Font(doc, QStringLiteral("Arial"), kPdfBlue, 8, false);
    const QString dots(48, QLatin1Char('.'));
    // In both boxes the labels start 12 units and the dots 300 units in from the left edge.
    const struct {
        int labelX, dotsX;
        QString number;
    } boxes[] = {{212, 500, QStringLiteral(" 1")}, {xc + 62, xc + 350, QStringLiteral(" 2")}};
    for (const auto& b : boxes) {
        const QString lines[] = {texts.signature + b.number + labelColon(QStringLiteral(":")),
                                 texts.printName + labelColon(QStringLiteral(" :")),
                                 texts.date + labelColon(QStringLiteral(" :"))};
        // The three lines lie 30, 80 and 130 below the top, inside the box height of 200.
        for (int i = 0; i < 3; ++i) {
            PDF_Check_Result(doc.textOut(b.labelX, y0 + 30 + 50 * i, lines[i]), doc);
            PDF_Check_Result(doc.textOut(b.dotsX, y0 + 30 + 50 * i, dots), doc);
        }
    }
}

QString Strip_Nul_Chars(QString& text)
{
    // The caller's text is trimmed too but keeps its NULs. The second trim catches blanks that
    // stood before a NUL: "ab", a blank and a NUL return "ab".
    text = trimBlanks(text);
    QString bare = text;
    bare.remove(QChar(0));
    return trimBlanks(bare);
}

QString Tmp_To_Jpg_Name(const QString& path)
{
    if (!path.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive))
        return {};
    // Only three characters are cut, so the dot stays: "plot.TMP" becomes "plot.jpg". Any other
    // ending has already returned an empty text.
    return path.left(path.size() - 3) + QStringLiteral("jpg");
}

} // namespace kalvix::output

/*
 * Writes one PDF through a QPainter on a QPdfWriter, while the chosen texts, font and colour live
 * apart in Props. Setters change Props first, and applyLook() copies the look to the painter
 * whenever a page is open, so properties may be set before or after beginDoc(). The drawing calls
 * first ask requirePage(), and failures pass through fail(), which keeps the message. endDoc()
 * closes the file and reads its tail back before the document counts as ended; any other way out
 * goes through abandon(), which deletes an open file.
 */
#include "platform/pdf/pdf_document.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <array>
#include <optional>

namespace kalvix::pdf {

namespace {

// 254 dots per inch: one device unit is exactly a tenth of a millimetre.
constexpr int kResolution = 254;
// Counted in UTF-16 units, as QString::size() does; a longer text is refused, not cut.
constexpr int kMaxStrProp = 255;
// Lines and boxes: a fifth of a millimetre, visible on screen and paper alike.
constexpr double kPenWidth = 2.0;

struct Paper {
    const char* name;
    QPageSize::PageSizeId id;
};
constexpr std::array<Paper, 7> kPapers{{
    {"A3", QPageSize::A3},
    {"A4", QPageSize::A4},
    {"A5", QPageSize::A5},
    {"B5", QPageSize::B5},
    {"Letter", QPageSize::Letter},
    {"Legal", QPageSize::Legal},
    {"Executive", QPageSize::Executive},
}};

// Blanks around the name and its case do not matter: " a4 " finds A4.
std::optional<QPageSize::PageSizeId> paperId(const QString& name)
{
    const QString trimmed = name.trimmed();
    for (const Paper& p : kPapers)
        if (trimmed.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0)
            return p.id;
    return std::nullopt;
}

// Font metrics at the document's resolution, whether or not a page is open.
QFontMetricsF metricsAtResolution(const QFont& font)
{
    // Metrics take their dots per inch from a paint device. This one-pixel image stands in for the
    // page, so text can be measured before beginDoc(), and it is built only once.
    static const QImage probe = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setDotsPerMeterX(10000);   // 254 dpi
        img.setDotsPerMeterY(10000);
        return img;
    }();
    return QFontMetricsF(font, &probe);
}

} // namespace

// Red is the lowest byte, so 0x0000FF is pure red and 0xFF0000 pure blue. Bits above the lowest 24
// are ignored.
QColor colourFromBgr(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// The alpha channel is dropped.
int bgrFromColour(const QColor& colour)
{
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

// Letter, 215.9 x 279.4 mm, becomes 2159 x 2794.
QSize paperSize(const QString& paperName)
{
    const auto id = paperId(paperName);
    if (!id)
        return {};
    const QSizeF mm = QPageSize::size(*id, QPageSize::Millimeter);
    return QSize(qRound(mm.width() * 10), qRound(mm.height() * 10));
}

// The settings outlive the painter, which exists only between beginDoc() and the end of writing.
struct PdfDocument::Props {
    QString outputPath;
    QString fontName = QStringLiteral("Arial");
    QString paperName = QStringLiteral("A4");
    QString title, company, product, productOutput;
    bool bold = false, italic = false, underline = false, strikeOut = false;
    int flag26 = 0, option32 = 0, option44 = 0;
    int colour = 0;
    int fontSize = 10;
};

PdfDocument::PdfDocument() : m_props(std::make_unique<Props>()) {}

// Defined here because the unique_ptr members need the full types of Props, QPdfWriter and
// QPainter to delete them.
PdfDocument::~PdfDocument()
{
    if (!m_ended)
        abandon();
}

// Const, with m_error mutable, so that the getters can report failures too. A later success does
// not clear the message.
int PdfDocument::fail(const QString& message) const
{
    m_error = message;
    return kPdfFailed;
}

bool PdfDocument::begun() const { return m_painter && m_painter->isActive(); }

// Sets the error itself, so callers only have to return; what names the call in the message.
bool PdfDocument::requirePage(const char* what) const
{
    if (begun())
        return true;
    fail(QStringLiteral("%1: no document is open").arg(QLatin1String(what)));
    return false;
}

int PdfDocument::setStrProp(StrProp id, const QString& text)
{
    if (text.size() > kMaxStrProp)
        return fail(QStringLiteral("Text property %1 longer than %2 characters").arg(int(id)).arg(kMaxStrProp));
    Props& p = *m_props;
    switch (id) {
    case StrProp::OutputPath:
        // endDoc() and abandon() find the file to check or delete by this stored path, so it has
        // to stay the path of the open file.
        if (begun())
            return fail(QStringLiteral("The output path cannot change while the document is written"));
        p.outputPath = text;
        break;
    case StrProp::FontName:
        if (text.trimmed().isEmpty())
            return fail(QStringLiteral("Empty font name"));
        p.fontName = text;
        applyLook();
        break;
    case StrProp::PaperName:
        if (!paperId(text))
            return fail(QStringLiteral("Unknown paper \"%1\"").arg(text));
        // The page layout is set once in beginDoc(), while PageHeight and PageWidth follow
        // paperName; a change now would make them disagree with the pages being written.
        if (begun())
            return fail(QStringLiteral("The paper cannot change while the document is written"));
        p.paperName = text;
        break;
    case StrProp::Title: p.title = text; break;
    case StrProp::Company: p.company = text; break;
    case StrProp::Product: p.product = text; break;
    case StrProp::ProductOutput: p.productOutput = text; break;
    default: return fail(QStringLiteral("Unknown text property %1").arg(int(id)));
    }
    return 0;
}

int PdfDocument::getStrProp(StrProp id, QString& buffer) const
{
    const Props& p = *m_props;
    switch (id) {
    case StrProp::OutputPath: buffer = p.outputPath; break;
    case StrProp::FontName: buffer = p.fontName; break;
    case StrProp::PaperName: buffer = p.paperName; break;
    case StrProp::Title: buffer = p.title; break;
    case StrProp::Company: buffer = p.company; break;
    case StrProp::Product: buffer = p.product; break;
    case StrProp::ProductOutput: buffer = p.productOutput; break;
    default: return fail(QStringLiteral("Unknown text property %1").arg(int(id)));
    }
    return 0;
}

int PdfDocument::setNumProp(NumProp id, int value)
{
    Props& p = *m_props;
    switch (id) {
    case NumProp::Bold: p.bold = value != 0; break;
    case NumProp::Italic: p.italic = value != 0; break;
    case NumProp::Underline: p.underline = value != 0; break;
    case NumProp::StrikeOut: p.strikeOut = value != 0; break;
    case NumProp::Flag26: p.flag26 = value; break;
    case NumProp::Option32: p.option32 = value; break;
    case NumProp::Option44: p.option44 = value; break;
    case NumProp::Colour:
        // Only the 24 colour bits are accepted, so what getNumProp() returns is what
        // colourFromBgr() draws with.
        if (value < 0 || value > 0xFFFFFF)
            return fail(QStringLiteral("Colour %1 out of range").arg(value));
        p.colour = value;
        break;
    case NumProp::FontSize:
        if (value <= 0 || value > 500)
            return fail(QStringLiteral("Font size %1 out of range").arg(value));
        p.fontSize = value;
        break;
    case NumProp::PageHeight:
    case NumProp::PageWidth: return fail(QStringLiteral("Property %1 is read only").arg(int(id)));
    default: return fail(QStringLiteral("Unknown numeric property %1").arg(int(id)));
    }
    // Does nothing while no page is open; beginDoc() then applies the collected settings.
    applyLook();
    return 0;
}

int PdfDocument::getNumProp(NumProp id) const
{
    const Props& p = *m_props;
    switch (id) {
    case NumProp::Bold: return p.bold ? 1 : 0;
    case NumProp::Italic: return p.italic ? 1 : 0;
    case NumProp::Underline: return p.underline ? 1 : 0;
    case NumProp::StrikeOut: return p.strikeOut ? 1 : 0;
    case NumProp::Flag26: return p.flag26;
    case NumProp::Option32: return p.option32;
    case NumProp::Option44: return p.option44;
    case NumProp::Colour: return p.colour;
    case NumProp::FontSize: return p.fontSize;
    // Derived from the paper name, so it is known before beginDoc() as well.
    case NumProp::PageHeight: return paperSize(p.paperName).height();
    case NumProp::PageWidth: return paperSize(p.paperName).width();
    }
    return fail(QStringLiteral("Unknown numeric property %1").arg(int(id)));
}

QFont PdfDocument::currentFont() const
{
    const Props& p = *m_props;
    QFont f(p.fontName);
    // Fontconfig maps the Windows names onto metric-compatible faces (Arial -> Liberation
    // Sans); the hint keeps a sans-serif face where no such mapping exists.
    f.setStyleHint(QFont::SansSerif);
    // The painter converts points at the document's resolution: 10 points are 10 / 72 * 254, about
    // 35 units or 3.5 mm.
    f.setPointSize(p.fontSize);
    f.setBold(p.bold);
    f.setItalic(p.italic);
    f.setUnderline(p.underline);
    f.setStrikeOut(p.strikeOut);
    return f;
}

// The one place where Props reach the painter. Every change to the look must end here, or the page
// keeps drawing with the old font or pen.
void PdfDocument::applyLook()
{
    if (!begun())
        return;
    const QFont font = currentFont();
    m_painter->setFont(font);
    // Kept for textOut() and drawText(), which turn a top edge into a baseline, so it must change
    // together with the font.
    m_ascent = metricsAtResolution(font).ascent();
    QPen pen(colourFromBgr(m_props->colour), kPenWidth);
    // Square caps carry a line half a pen width past its ends, so lines that meet at a right angle
    // fill their corner.
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    m_painter->setPen(pen);
    // Without a brush rectangle() draws only the outline and leaves what lies beneath visible.
    m_painter->setBrush(Qt::NoBrush);
}

// All the checks come before the writer is created, so a refused call touches no file.
int PdfDocument::beginDoc()
{
    Props& p = *m_props;
    if (begun())
        return fail(QStringLiteral("The document is already open"));
    // An object writes one finished document at most. After abandon() or a failed endDoc() m_ended
    // is still false, and it may begin again.
    if (m_ended)
        return fail(QStringLiteral("The document has already been written"));
    if (p.outputPath.trimmed().isEmpty())
        return fail(QStringLiteral("No output file given"));
    const auto paper = paperId(p.paperName);
    if (!paper)
        return fail(QStringLiteral("Unknown paper \"%1\"").arg(p.paperName));

    m_writer = std::make_unique<QPdfWriter>(p.outputPath);
    m_writer->setResolution(kResolution);
    // With no margins the origin is the corner of the sheet itself, from which all coordinates
    // count.
    m_writer->setPageLayout(QPageLayout(QPageSize(*paper), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                        QPageLayout::Millimeter));
    m_writer->setTitle(p.title);
    m_writer->setCreator(p.productOutput.isEmpty() ? p.product : p.productOutput);
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_writer.get())) {
        m_painter.reset();
        m_writer.reset();
        QFile::remove(p.outputPath);
        return fail(QStringLiteral("Cannot write the file %1").arg(p.outputPath));
    }
    // Starting the painter has already opened the first page, so newPage() is called only from the
    // second on.
    m_pages = 1;
    m_position = {};
    applyLook();
    return 0;
}

// Returns nothing, so a failure shows only in errorMessage() and in an unchanged page count. The
// painter goes on with its font and pen; only the line position returns to the corner.
void PdfDocument::newPage()
{
    if (!requirePage("NewPage"))
        return;
    if (!m_writer->newPage()) {
        fail(QStringLiteral("Cannot start page %1").arg(m_pages + 1));
        return;
    }
    ++m_pages;
    m_position = {};
}

int PdfDocument::endDoc()
{
    if (!requirePage("EndDoc"))
        return kPdfFailed;
    // The painter has to finish before its device, the writer, is destroyed, and the file is whole
    // only after both steps.
    const bool ended = m_painter->end();
    m_painter.reset();
    m_writer.reset();   // flushes and closes the file
    const QString path = m_props->outputPath;
    QFile file(path);
    bool complete = ended && file.open(QIODevice::ReadOnly) && file.size() > 0;
    if (complete) {
        // A whole file ends with the end-of-file marker; a full disk cuts it short.
        file.seek(std::max<qint64>(0, file.size() - 16));
        complete = file.readAll().contains("%%EOF");
        file.close();
    }
    if (!complete) {
        QFile::remove(path);
        return fail(QStringLiteral("The file %1 could not be written completely").arg(path));
    }
    m_ended = true;
    return 0;
}

void PdfDocument::abandon()
{
    // Must be asked before the painter goes, since begun() depends on it. It keeps a finished
    // file, or one already at the path of a document never begun, from being deleted.
    const bool wasOpen = begun();
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
    m_writer.reset();
    if (wasOpen)
        QFile::remove(m_props->outputPath);
}

int PdfDocument::textOut(int x, int y, const QString& text)
{
    if (!requirePage("TextOut"))
        return kPdfFailed;
    // The top of the line box is the top-left corner asked for: the baseline lies one ascent
    // below it.
    m_painter->drawText(QPointF(x, y + m_ascent), text);
    return 0;
}

// Left ignores right, and Right ignores left. Text wider than the space is neither wrapped nor
// clipped.
int PdfDocument::drawText(int left, int y, int right, Align align, const QString& text)
{
    if (!requirePage("DrawText"))
        return kPdfFailed;
    const double width = metricsAtResolution(m_painter->font()).horizontalAdvance(text);
    double x = left;
    switch (align) {
    case Align::Left: break;
    case Align::Right: x = right - width; break;
    // Between 100 and 500, a text 120 wide starts at (100 + 500 - 120) / 2 = 240.
    case Align::Centre: x = (left + right - width) / 2.0; break;
    default: return fail(QStringLiteral("Unknown alignment %1").arg(int(align)));
    }
    m_painter->drawText(QPointF(x, y + m_ascent), text);
    return 0;
}

int PdfDocument::rectangle(int x1, int y1, int x2, int y2)
{
    if (!requirePage("Rectangle"))
        return kPdfFailed;
    // The corners may come in any order.
    m_painter->drawRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized());
    return 0;
}

// Needs no open page, but beginDoc() and newPage() set the position back to the corner, so a move
// made before them is lost.
void PdfDocument::moveTo(int x, int y) { m_position = QPoint(x, y); }

void PdfDocument::lineTo(int x, int y)
{
    if (!requirePage("LineTo"))
        return;
    m_painter->drawLine(m_position, QPoint(x, y));
    // The end becomes the next start, so successive calls draw a connected line.
    m_position = QPoint(x, y);
}

int PdfDocument::stretchDrawFromFile(int x1, int y1, int x2, int y2, const QString& path)
{
    if (!requirePage("StretchDrawFromFile"))
        return kPdfFailed;
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("Cannot read the picture %1: %2").arg(path, reader.errorString()));
    // The picture fills the box whatever its own proportions.
    m_painter->drawImage(QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized(), image);
    return 0;
}

// paint runs before this call returns, so it may safely refer to the caller's local variables. It
// must leave the painter active, as the painter is used again afterwards.
int PdfDocument::stretchDraw(int x1, int y1, int x2, int y2,
                             const std::function<void(QPainter&, const QRectF&)>& paint)
{
    if (!requirePage("StretchDraw"))
        return kPdfFailed;
    // Calling an empty std::function would throw.
    if (!paint)
        return fail(QStringLiteral("Nothing to draw"));
    const QRectF box = QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized();
    // Saving and restoring keeps the clip, and whatever pen, font or transform paint sets, away
    // from later drawing.
    m_painter->save();
    m_painter->setClipRect(box);
    paint(*m_painter, box);
    m_painter->restore();
    applyLook();
    return 0;
}

// Measures with the font from Props, so layout can be planned before beginDoc(); the result is
// rounded to whole units.
int PdfDocument::textWidth(const QString& text) const
{
    return qRound(metricsAtResolution(currentFont()).horizontalAdvance(text));
}

} // namespace kalvix::pdf

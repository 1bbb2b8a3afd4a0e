/*
 * Turns Poppler's view of a PDF into plain values a test can compare. open() hands out an object
 * only with a loaded document, and the other members use m_doc without checking it. words() fills
 * a cache by page, which text() and findAll() go through; find() takes findAll()'s first hit.
 * render() gives the picture that inkShare() measures, with pageSize() supplying the scale between
 * the two.
 */
#include "support/pdf/pdf_read_back.h"

#include <QDir>
#include <QFile>

#include <poppler-qt6.h>

namespace kalvix::test {

namespace {

// Points (1/72 inch) to tenths of a millimetre.
constexpr double kUnitsPerPoint = 254.0 / 72.0;

QRectF toUnits(const QRectF& points)
{
    // A width of 595 points, for example, becomes 595 * 254 / 72, about 2099 units.
    return QRectF(points.x() * kUnitsPerPoint, points.y() * kUnitsPerPoint, points.width() * kUnitsPerPoint,
                  points.height() * kUnitsPerPoint);
}

} // namespace

std::optional<PdfReadBack> PdfReadBack::open(const QString& path)
{
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
    // A document that needs a password loads but stays locked, so it counts as unreadable too.
    if (!doc || doc->isLocked())
        return std::nullopt;
    PdfReadBack r;
    r.m_doc = std::move(doc);
    return r;
}

// Defaulted here because the header only declares Poppler::Document, and destroying the unique_ptr
// needs the complete type.
PdfReadBack::PdfReadBack(PdfReadBack&&) noexcept = default;
PdfReadBack& PdfReadBack::operator=(PdfReadBack&&) noexcept = default;
PdfReadBack::~PdfReadBack() = default;

int PdfReadBack::pageCount() const { return m_doc->numPages(); }

QSizeF PdfReadBack::pageSize(int page) const
{
    const auto p = m_doc->page(page);
    return p ? p->pageSizeF() * kUnitsPerPoint : QSizeF();
}

std::vector<PdfWord> PdfReadBack::words(int page) const
{
    if (const auto known = m_words.find(page); known != m_words.end())
        return known->second;
    std::vector<PdfWord> out;
    const auto p = m_doc->page(page);
    // A page that does not exist gives no words and is not cached.
    if (!p)
        return out;
    for (const auto& box : p->textList())
        out.push_back({box->text(), toUnits(box->boundingBox())});
    m_words.emplace(page, out);
    return out;
}

QString PdfReadBack::text(int page) const
{
    QStringList parts;
    for (const PdfWord& w : words(page))
        parts << w.text;
    return parts.join(QLatin1Char(' '));
}

std::vector<QRectF> PdfReadBack::findAll(int page, const QString& phrase) const
{
    const QStringList wanted = phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const std::vector<PdfWord> ws = words(page);
    std::vector<QRectF> found;
    // Without this a blank phrase would match at every position, with an empty box.
    if (wanted.isEmpty())
        return found;
    // The phrase length is added on the left because subtracting it from the unsigned size would
    // wrap: two words and a phrase of three give 3 <= 2, so the loop never starts.
    for (size_t i = 0; i + size_t(wanted.size()) <= ws.size(); ++i) {
        QRectF box;
        bool match = true;
        for (qsizetype k = 0; k < wanted.size() && match; ++k) {
            // Whole words must be equal, case and punctuation included: "Total" does not match
            // "Total:".
            match = ws[i + size_t(k)].text == wanted[k];
            box = box.isNull() ? ws[i + size_t(k)].box : box.united(ws[i + size_t(k)].box);
        }
        if (match)
            found.push_back(box);
    }
    return found;
}

std::optional<QRectF> PdfReadBack::find(int page, const QString& phrase) const
{
    const std::vector<QRectF> all = findAll(page, phrase);
    if (all.empty())
        return std::nullopt;
    return all.front();
}

QImage PdfReadBack::render(int page, double dpi) const
{
    const auto p = m_doc->page(page);
    return p ? p->renderToImage(dpi, dpi) : QImage();
}

QString PdfReadBack::title() const { return m_doc->info(QStringLiteral("Title")); }
QString PdfReadBack::creator() const { return m_doc->info(QStringLiteral("Creator")); }

void keepForViewing(const QString& path, const QString& name)
{
    const QString folder = qEnvironmentVariable("KALVIX_KEEP_TEST_PDF");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(name);
    // QFile::copy does not overwrite, so a copy from an earlier run has to go first.
    QFile::remove(target);
    QFile::copy(path, target);
}

void keepForViewing(const QImage& picture, const QString& name)
{
    const QString folder = qEnvironmentVariable("KALVIX_KEEP_TEST_PDF");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    picture.save(QDir(folder).filePath(name));
}

double inkShare(const QImage& page, const QSizeF& pageSize, const QRectF& box)
{
    if (page.isNull() || pageSize.isEmpty())
        return 0;
    // Pixels per unit: at 72 dpi a pixel is a point, so a box starting at 254 units starts at
    // about pixel 72.
    const double sx = page.width() / pageSize.width(), sy = page.height() / pageSize.height();
    // Clipping keeps pixel() inside the image; for a box partly off the page the share covers only
    // the part on it.
    const QRect px = QRectF(box.x() * sx, box.y() * sy, box.width() * sx, box.height() * sy).toRect()
                         .intersected(page.rect());
    if (px.isEmpty())
        return 0;
    qint64 ink = 0;
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x)
            if ((page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                ++ink;
    return double(ink) / (double(px.width()) * px.height());
}

} // namespace kalvix::test

#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Poppler {
class Document;
}

// Reads a written PDF back through Poppler, the way a viewer sees it: pages, their words with
// positions, and pictures of the pages. Positions are tenths of a millimetre from the page's
// top-left corner, like the documents are drawn.
namespace kalvix::test {

// How far, in tenths of a millimetre, a word read back may lie from where a test expects it.
inline constexpr double kPositionTolerance = 10;

struct PdfWord {
    QString text;
    QRectF box;
};

class PdfReadBack {
public:
    // nullopt when the file is missing or not a readable PDF.
    static std::optional<PdfReadBack> open(const QString& path);
    PdfReadBack(PdfReadBack&&) noexcept;
    PdfReadBack& operator=(PdfReadBack&&) noexcept;
    ~PdfReadBack();

    int pageCount() const;
    // Page size in tenths of a millimetre.
    QSizeF pageSize(int page) const;
    // The words of a page (from 0) in the order the file draws them.
    std::vector<PdfWord> words(int page) const;
    // The page's words joined by single blanks.
    QString text(int page) const;
    // Where a run of words reading `phrase` starts (the box around all of them); nullopt when
    // the page does not hold it.
    std::optional<QRectF> find(int page, const QString& phrase) const;
    // Every place the phrase is found.
    std::vector<QRectF> findAll(int page, const QString& phrase) const;
    // The page as a picture at the given resolution.
    QImage render(int page, double dpi = 72) const;
    QString title() const;
    QString creator() const;

private:
    PdfReadBack() = default;
    std::unique_ptr<Poppler::Document> m_doc;
    mutable std::map<int, std::vector<PdfWord>> m_words;   // by page, read once
};

// Copies a written PDF into the folder named by KALVIX_KEEP_TEST_PDF (when set), to look at
// it after the test's temporary folder is gone.
void keepForViewing(const QString& path, const QString& name);
// The same for a picture a test drew (nothing is written unless the variable is set).
void keepForViewing(const QImage& picture, const QString& name);

// Share of the pixels inside a box (tenths of mm) of a rendered page that are not white.
double inkShare(const QImage& page, const QSizeF& pageSize, const QRectF& box);

} // namespace kalvix::test

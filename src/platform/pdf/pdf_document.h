#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class QPainter;
class QPdfWriter;

// One PDF document written page by page: the small drawing interface the reports are written
// against. Coordinates are tenths of a millimetre from the top-left corner of the page (A4 is
// 2100 x 2970), font sizes are points and colours are 0x00BBGGRR numbers. Every call but
// moveTo, lineTo and newPage returns an int, kPdfFailed meaning failure; errorMessage() then
// says why. The document is written to the output path between beginDoc() and endDoc(); a
// document that is destroyed or abandoned before endDoc() succeeded leaves no file behind.
namespace kalvix::pdf {

inline constexpr int kPdfFailed = -1;

// Text properties, numbered as the reports have always set them.
enum class StrProp : int {
    OutputPath = 10,
    FontName = 11,
    PaperName = 13,
    Title = 14,
    Company = 15,
    Product = 16,
    ProductOutput = 17,
};

// Numeric properties. PageHeight and PageWidth are read only (tenths of a millimetre).
enum class NumProp : int {
    Bold = 24,
    Colour = 25,
    Flag26 = 26,          // kept, no effect
    Italic = 27,
    FontSize = 28,
    Underline = 29,
    StrikeOut = 30,
    Option32 = 32,        // kept, no effect
    PageHeight = 34,
    PageWidth = 36,
    Option44 = 44,        // kept, no effect
};

enum class Align : int { Left = 0, Right = 1, Centre = 2 };

// 0x00BBGGRR to a colour and back.
QColor colourFromBgr(int bgr);
int bgrFromColour(const QColor& colour);

class PdfDocument {
public:
    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int setStrProp(StrProp id, const QString& text);
    int setNumProp(NumProp id, int value);
    // The value, or kPdfFailed for an unknown id.
    int getNumProp(NumProp id) const;
    // buffer receives the text (at most 255 characters).
    int getStrProp(StrProp id, QString& buffer) const;

    // Opens the output file and the first page. Fails without a path, with an unknown paper
    // or when the file cannot be written.
    int beginDoc();
    void newPage();
    // Finishes the file. Fails when it could not be written completely; the partial file is
    // then removed.
    int endDoc();
    // Stops writing and removes what was written (a report that failed on the way).
    void abandon();

    bool begun() const;
    bool ended() const { return m_ended; }
    int pageCount() const { return m_pages; }

    // Text whose top-left corner is at (x, y).
    int textOut(int x, int y, const QString& text);
    // Text at height y: from left, ending at right, or centred between them.
    int drawText(int left, int y, int right, Align align, const QString& text);
    // Outline of the box between two corners.
    int rectangle(int x1, int y1, int x2, int y2);
    void moveTo(int x, int y);
    void lineTo(int x, int y);
    // A picture file (JPEG, PNG ...) scaled into the box.
    int stretchDrawFromFile(int x1, int y1, int x2, int y2, const QString& path);
    // Vector drawing scaled into the box: paint receives the painter (clipped to the box, in
    // device units of 0.1 mm) and the box.
    int stretchDraw(int x1, int y1, int x2, int y2, const std::function<void(QPainter&, const QRectF&)>& paint);

    // Width of a text in the current font, tenths of a millimetre.
    int textWidth(const QString& text) const;

    // The text of the last failure.
    QString errorMessage() const { return m_error; }

private:
    int fail(const QString& message) const;
    bool requirePage(const char* what) const;
    QFont currentFont() const;
    void applyLook();

    struct Props;
    std::unique_ptr<Props> m_props;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    double m_ascent = 0;   // of the current font, at the document's resolution
    QPoint m_position;
    int m_pages = 0;
    bool m_ended = false;
    mutable QString m_error;
};

// Page size of a paper name in tenths of a millimetre (portrait); an empty size for a name
// that is not known. "A4" is 2100 x 2970.
QSize paperSize(const QString& paperName);

} // namespace kalvix::pdf

/*
 * Turns QPainter calls into the records of an enhanced metafile, using libUEMF. The painter's
 * state is only noted when it changes; each drawing call maps its shape to device units, selects
 * the pen, brush or font it needs, and appends a record. Objects are created again only when their
 * key differs from the selected one, and a change of clip discards them all. Records collect in a
 * track opened by begin(); end() finishes it, checks the size, syncs the temporary file and
 * renames it to the target. A failed record is remembered, so the result is known only after
 * end().
 */
#include "platform/emf/emf_paint_device.h"

#include "platform/file_replacement.h"
#include "platform/system_error_text.h"

#include <uemf.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>
#include <QTransform>

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kalvix::platform {

namespace {

U_COLORREF colorRef(const QColor& c) { return colorref3_set(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

// Rounds to the nearest unit, so 10.4 becomes 10 and 10.6 becomes 11.
U_POINTL pointL(const QPointF& p) { return point32_set(int32_t(std::lround(p.x())), int32_t(std::lround(p.y()))); }

// Rounds outwards so that the rectangle covers all of r: 10.2 to 20.1 becomes 10 to 21.
U_RECTL rectL(const QRectF& r)
{
    return rectl_set(point32_set(int32_t(std::floor(r.left())), int32_t(std::floor(r.top()))),
                     point32_set(int32_t(std::ceil(r.right())), int32_t(std::ceil(r.bottom()))));
}

// Expects at least one point, which emitPoly() ensures; with none the extremes would stay at their
// start values.
U_RECTL boundsOf(const std::vector<U_POINTL>& pts, int penWidth)
{
    int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    for (const U_POINTL& p : pts) {
        l = std::min(l, p.x);
        t = std::min(t, p.y);
        r = std::max(r, p.x);
        b = std::max(b, p.y);
    }
    // Half the pen's width lies outside the points, rounded up: width 3 gives 2, so points from 10
    // to 50 have bounds from 8 to 52.
    const int32_t h = (penWidth + 1) / 2;
    return rectl_set(point32_set(l - h, t - h), point32_set(r + h, b + h));
}

// A pen or brush as the file holds it, to tell whether the selected one must change.
struct PenKey {
    // With none set, colour and width keep their defaults, so two absent pens compare equal
    // whatever the painter's pen holds.
    bool none = true;
    U_COLORREF colour{};
    int width = 0;
    bool operator==(const PenKey& o) const
    {
        return none == o.none && width == o.width && std::memcmp(&colour, &o.colour, sizeof colour) == 0;
    }
};
struct BrushKey {
    bool none = true;
    U_COLORREF colour{};
    bool operator==(const BrushKey& o) const
    {
        return none == o.none && std::memcmp(&colour, &o.colour, sizeof colour) == 0;
    }
};
struct FontKey {
    QString family;
    // Negative, which in GDI means the height of the characters rather than of the whole cell.
    int height = 0;
    // Tenths of a degree, counted anticlockwise.
    int escapement = 0;
    int weight = 400;
    bool italic = false;
    bool operator==(const FontKey& o) const = default;
};

} // namespace

// Owns the record track and the handle table between begin() and release(). The painter's wishes
// (m_pen, m_brush, m_clip) are kept apart from what the file has selected (the m_selected keys and
// handles), and the select methods bring the second in line with the first just before a shape is
// written.
class EmfPaintEngine final : public QPaintEngine {
public:
    // AllFeatures makes QPainter pass transforms, clips and brushes on as they are instead of
    // emulating them, so the engine has to map the points itself.
    explicit EmfPaintEngine(EmfPaintDevice* device) : QPaintEngine(QPaintEngine::AllFeatures), m_device(device) {}
    ~EmfPaintEngine() override { release(); }

    bool begin(QPaintDevice*) override;
    bool end() override;
    void updateState(const QPaintEngineState& state) override;
    void drawPath(const QPainterPath& path) override;
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
    void drawLines(const QLineF* lines, int count) override;
    void drawRects(const QRectF* rects, int count) override;
    void drawEllipse(const QRectF& r) override;
    void drawPoints(const QPointF* points, int count) override;
    void drawTextItem(const QPointF& p, const QTextItem& textItem) override;
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override;
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override;
    // Values from User upwards are left by Qt to engines of other makers.
    Type type() const override { return Type(QPaintEngine::User + 11); }

    // Set as the last step of end(), once the target has been replaced.
    bool written = false;
    // May stay empty after a failure when the system gave no reason.
    QString error;

private:
    bool append(char* record);
    void release();
    // The square root of the area factor, one number for pen widths and text sizes: scaling by 2
    // and 8 gives 4, and a pure rotation gives 1.
    double scale() const { return std::sqrt(std::fabs(m_transform.determinant())); }
    // Makes the file's selected pen, brush and text colour those of the painter.
    void selectPen(bool none);
    void selectBrush(bool none);
    void selectFont(const QFont& font);
    void applyClip();
    void emitPoly(const QPolygonF& devicePolygon, bool closed, bool fill);

    EmfPaintDevice* m_device;
    EMFTRACK* m_et = nullptr;
    EMFHANDLES* m_eht = nullptr;
    QString m_tempPath;
    // Stays set until the next begin(): after one lost record nothing more is appended, and end()
    // throws the file away.
    bool m_failed = false;

    QTransform m_transform;
    QPen m_pen;
    QBrush m_brush;
    bool m_clipEnabled = false;
    QRectF m_clip;              // device units
    // True while a saved device context is open in the file; there is never more than one.
    bool m_clipSaved = false;

    // 0 means that no object of ours is held.
    uint32_t m_penHandle = 0, m_brushHandle = 0, m_fontHandle = 0;
    PenKey m_selectedPen;
    // False when the file's selection can't be relied on; the next selectPen() then writes its
    // records even if the keys match.
    bool m_penKnown = false;
    BrushKey m_selectedBrush;
    bool m_brushKnown = false;
    FontKey m_selectedFont;
    bool m_fontKnown = false;
    U_COLORREF m_textColour{};
    bool m_textColourKnown = false;
};

// Takes over a record made by one of the library's _set functions. A null record counts as a
// failure, so callers can pass the result straight in without a test.
bool EmfPaintEngine::append(char* record)
{
    if (!record) {
        m_failed = true;
        return false;
    }
    // Once m_failed is set the library isn't called, so the record has to be freed here; otherwise
    // U_REC_FREE leaves that to the library.
    if (m_failed || emf_append(reinterpret_cast<U_ENHMETARECORD*>(record), m_et, U_REC_FREE) != 0) {
        if (m_failed)
            std::free(record);
        m_failed = true;
        return false;
    }
    return true;
}

// Can be called repeatedly, as begin(), end() and the destructor all do.
void EmfPaintEngine::release()
{
    if (m_et) {
        emf_free(&m_et);
        m_et = nullptr;
    }
    if (m_eht) {
        emf_htable_free(&m_eht);
        m_eht = nullptr;
    }
}

bool EmfPaintEngine::begin(QPaintDevice*)
{
    // The engine lives as long as its device and may be started again, so everything left from an
    // earlier picture is reset first.
    release();
    written = false;
    error.clear();
    m_failed = false;
    m_penKnown = m_brushKnown = m_fontKnown = m_textColourKnown = false;
    m_penHandle = m_brushHandle = m_fontHandle = 0;
    m_clipEnabled = m_clipSaved = false;
    m_transform = QTransform();

    // Written beside the target and moved over it at the end, so that a failed picture never
    // replaces a good file.
    const QFileInfo target(m_device->path());
    // "chart.emf" is written as ".chart.emf.part". The same folder keeps both names on one file
    // system, which rename() needs.
    m_tempPath = target.absoluteDir().filePath(QStringLiteral(".%1.part").arg(target.fileName()));
    const QByteArray name = QFile::encodeName(m_tempPath);
    errno = 0;
    if (emf_start(name.constData(), 1 << 20, 1 << 18, &m_et) != 0 || emf_htable_create(128, 128, &m_eht) != 0) {
        // The library's open or allocation says why only through errno; without it the caller's
        // words (the file could not be written) say all there is.
        error = errno != 0 ? systemErrorText(errno) : QString();
        release();
        QFile::remove(m_tempPath);
        return false;
    }
    const QSize s = m_device->size();
    const int dpi = m_device->dotsPerInch();
    // These bounds include their last unit: a width of 800 runs from 0 to 799.
    const U_RECTL bounds = rectl_set(point32_set(0, 0), point32_set(s.width() - 1, s.height() - 1));
    // The frame in hundredths of a millimetre.
    const U_RECTL frame = rectl_set(point32_set(0, 0), point32_set(int32_t(std::lround(s.width() * 2540.0 / dpi)),
                                                                   int32_t(std::lround(s.height() * 2540.0 / dpi))));
    const U_SIZEL device = sizel_set(s.width(), s.height());
    const U_SIZEL millimetres = sizel_set(int32_t(std::lround(s.width() * 25.4 / dpi)),
                                          int32_t(std::lround(s.height() * 25.4 / dpi)));
    // The header has to be the first record. At 96 dots per inch a width of 800 gives a frame of
    // 21167 and a device width of 212 mm.
    append(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, device, millimetres, 0));
    append(U_EMRSETMAPMODE_set(U_MM_TEXT));
    append(U_EMRSETBKMODE_set(U_TRANSPARENT));
    // Matches drawTextItem(), whose position is the left end of the baseline.
    append(U_EMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
    append(U_EMRSETPOLYFILLMODE_set(U_ALTERNATE));
    setActive(true);
    // Tells whether any of the opening records failed, as their results aren't looked at one by
    // one.
    return !m_failed;
}

bool EmfPaintEngine::end()
{
    setActive(false);
    if (!m_et)
        return false;
    // The restore closes the open save before the end record, so that the two stay paired in the
    // file.
    if (m_clipSaved)
        append(U_EMRRESTOREDC_set(-1));
    // Leave the stock objects selected and delete ours.
    append(selectobject_set(U_NULL_PEN, m_eht));
    append(selectobject_set(U_NULL_BRUSH, m_eht));
    for (uint32_t* h : {&m_penHandle, &m_brushHandle, &m_fontHandle})
        if (*h)
            append(deleteobject_set(h, m_eht));
    append(U_EMREOF_set(0, nullptr, m_et));
    const qint64 size = qint64(m_et->used);
    // The library closes the file without asking how its last write went: the size tells.
    errno = 0;
    // The order matters: no finish after a failed record, and the size is compared only after the
    // library has closed the file.
    const bool finished = !m_failed && emf_finish(m_et, m_eht) == 0 && QFileInfo(m_tempPath).size() == size;
    // Copied at once, because release() and the file calls below may change errno.
    const int finishError = errno;
    release();
    if (!finished) {
        // After a failed record errno says nothing about the cause, so the text stays empty.
        error = !m_failed && finishError != 0 ? systemErrorText(finishError) : QString();
        QFile::remove(m_tempPath);
        return false;
    }
    // The old file is replaced in one step, and only by bytes the disk kept.
    if (!fileReplacement::syncPath(m_tempPath, &error)
        || std::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_device->path()).constData()) != 0) {
        if (error.isEmpty())
            error = systemErrorText(errno);
        QFile::remove(m_tempPath);
        return false;
    }
    written = true;
    return true;
}

// Called by the painter before drawing when its state has changed. Pen and brush are only stored
// here and reach the file with the next shape that uses them, whereas a changed clip is written at
// once.
void EmfPaintEngine::updateState(const QPaintEngineState& state)
{
    const DirtyFlags flags = state.state();
    if (flags & DirtyTransform)
        m_transform = state.transform();
    if (flags & DirtyPen)
        m_pen = state.pen();
    if (flags & DirtyBrush)
        m_brush = state.brush();
    if (flags & (DirtyClipEnabled | DirtyClipRegion | DirtyClipPath | DirtyHints | DirtyTransform)) {
        const bool enabled = state.isClipEnabled() && state.clipOperation() != Qt::NoClip;
        QRectF clip;
        if (enabled) {
            // The painter's clip in device units.
            const QPainterPath path = painter() ? painter()->clipPath() : QPainterPath();
            // clipPath() is in logical coordinates, hence the mapping. The file gets a rectangle,
            // so a clip of another shape is reduced to the box around it.
            clip = painter() ? painter()->transform().map(path).boundingRect() : QRectF();
        }
        // The flags also come up for changes that leave the clip as it was; the comparison avoids
        // a needless restore and new objects after it.
        if (enabled != m_clipEnabled || clip != m_clip) {
            m_clipEnabled = enabled;
            m_clip = clip;
            applyClip();
        }
    }
}

// An intersection can only narrow the clip. To move or widen it, the state saved before the last
// one is restored, then saved again, and the new rectangle is applied to that.
void EmfPaintEngine::applyClip()
{
    if (m_clipSaved) {
        append(U_EMRRESTOREDC_set(-1));
        m_clipSaved = false;
        // The restore brought back the stock selections: ours are no longer in use.
        append(selectobject_set(U_NULL_PEN, m_eht));
        append(selectobject_set(U_NULL_BRUSH, m_eht));
        for (uint32_t* h : {&m_penHandle, &m_brushHandle, &m_fontHandle})
            if (*h)
                append(deleteobject_set(h, m_eht));
        m_penHandle = m_brushHandle = m_fontHandle = 0;
        // The text colour is part of the restored state too, so it must be written again like the
        // objects.
        m_penKnown = m_brushKnown = m_fontKnown = m_textColourKnown = false;
    }
    if (!m_clipEnabled)
        return;
    append(U_EMRSAVEDC_set());
    m_clipSaved = true;
    // Rounded outwards, so units partly inside the clip are still painted.
    append(U_EMRINTERSECTCLIPRECT_set(rectL(m_clip)));
}

// With none set, or a painter without a pen, the stock null pen is selected. Otherwise a pen is
// created unless the selected one has the same colour and width.
void EmfPaintEngine::selectPen(bool none)
{
    PenKey key;
    key.none = none || m_pen.style() == Qt::NoPen;
    if (!key.none) {
        key.colour = colorRef(m_pen.color());
        // A cosmetic pen ignores the transform and stays 1 unit wide. Others are scaled: 1.5 at
        // scale 2 gives 3, and 0.2 at scale 1 is raised from 0 to 1.
        key.width = m_pen.isCosmetic() ? 1 : std::max(1, int(std::lround(m_pen.widthF() * scale())));
    }
    if (m_penKnown && key == m_selectedPen)
        return;
    // The old pen is deleted only after another has been selected, since GDI must not delete an
    // object in use.
    uint32_t old = m_penHandle;
    if (key.none) {
        append(selectobject_set(U_NULL_PEN, m_eht));
        m_penHandle = 0;
    } else {
        uint32_t handle = 0;
        // The style is solid whatever the painter's dash pattern. The width is the point's x; GDI
        // ignores its y.
        append(createpen_set(&handle, m_eht, logpen_set(U_PS_SOLID, point32_set(key.width, 0), key.colour)));
        append(selectobject_set(handle, m_eht));
        m_penHandle = handle;
    }
    if (old)
        append(deleteobject_set(&old, m_eht));
    m_selectedPen = key;
    m_penKnown = true;
}

// Works like selectPen(): null brush, same brush or a new one, with the old one deleted last.
void EmfPaintEngine::selectBrush(bool none)
{
    BrushKey key;
    key.none = none || m_brush.style() == Qt::NoBrush;
    if (!key.none)
        key.colour = colorRef(m_brush.color());
    if (m_brushKnown && key == m_selectedBrush)
        return;
    uint32_t old = m_brushHandle;
    if (key.none) {
        append(selectobject_set(U_NULL_BRUSH, m_eht));
        m_brushHandle = 0;
    } else {
        uint32_t handle = 0;
        // Any style other than NoBrush is written as a solid fill in the brush's colour.
        append(createbrushindirect_set(&handle, m_eht, logbrush_set(U_BS_SOLID, key.colour, 0)));
        append(selectobject_set(handle, m_eht));
        m_brushHandle = handle;
    }
    if (old)
        append(deleteobject_set(&old, m_eht));
    m_selectedBrush = key;
    m_brushKnown = true;
}

void EmfPaintEngine::selectFont(const QFont& font)
{
    FontKey key;
    // The file's face name holds 32 units including the closing zero, so 31 remain for the name.
    key.family = font.family().left(31);
    // pixelSize() is -1 for a font set in points; then 9 points at 96 dots per inch give 12
    // pixels.
    double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * m_device->dotsPerInch() / 72.0;
    key.height = -std::max(1, int(std::lround(px * scale())));
    const double angle = std::atan2(m_transform.m12(), m_transform.m11()) * 180.0 / M_PI;
    // Qt turns clockwise on a y axis that points down, GDI anticlockwise, hence the minus:
    // rotate(-90), text running upwards, gives 900.
    key.escapement = int(std::lround(-angle * 10.0));
    key.weight = font.weight();
    key.italic = font.italic();
    if (m_fontKnown && key == m_selectedFont)
        return;
    std::vector<uint16_t> face(32, 0);
    for (int i = 0; i < key.family.size() && i < 31; ++i)
        face[size_t(i)] = key.family.at(i).unicode();
    U_LOGFONT lf = logfont_set(key.height, 0, key.escapement, key.escapement, key.weight, key.italic ? 1 : 0, 0, 0,
                               U_DEFAULT_CHARSET, 0, 0, 0, 0, face.data());
    uint32_t old = m_fontHandle;
    uint32_t handle = 0;
    append(extcreatefontindirectw_set(&handle, m_eht, reinterpret_cast<const char*>(&lf), nullptr));
    append(selectobject_set(handle, m_eht));
    m_fontHandle = handle;
    if (old)
        append(deleteobject_set(&old, m_eht));
    m_selectedFont = key;
    m_fontKnown = true;
}

// Writes one line or polygon whose points are already in device units; callers map them first. An
// open line without a pen leaves no record, as nothing would show.
void EmfPaintEngine::emitPoly(const QPolygonF& poly, bool closed, bool fill)
{
    if (poly.size() < 2)
        return;
    std::vector<U_POINTL> pts;
    pts.reserve(size_t(poly.size()));
    for (const QPointF& p : poly)
        pts.push_back(pointL(p));
    // Has to come before boundsOf(), which reads the width just selected.
    selectPen(false);
    const U_RECTL bounds = boundsOf(pts, m_selectedPen.none ? 0 : m_selectedPen.width);
    if (closed) {
        // A closed shape that isn't filled still goes out as a polygon, with the null brush, so
        // only its outline is drawn.
        selectBrush(!fill);
        append(U_EMRPOLYGON_set(bounds, uint32_t(pts.size()), pts.data()));
    } else if (!m_selectedPen.none) {
        append(U_EMRPOLYLINE_set(bounds, uint32_t(pts.size()), pts.data()));
    }
}

void EmfPaintEngine::drawPath(const QPainterPath& path)
{
    const bool fill = m_brush.style() != Qt::NoBrush;
    // Flattens curves into straight pieces after the transform, so the steps suit the size in the
    // file. The polygons come back in device units, ready for emitPoly().
    for (const QPolygonF& poly : path.toSubpathPolygons(m_transform)) {
        // With a brush every subpath is written as a polygon. Without one, only a subpath of more
        // than two points that ends where it began is; the others stay open lines.
        const bool closed = fill || (poly.size() > 2 && poly.isClosed());
        emitPoly(poly, closed, fill);
    }
}

// PolylineMode leaves the line open and unfilled; the other modes close it and fill it if there is
// a brush.
void EmfPaintEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode)
{
    QPolygonF poly;
    poly.reserve(count);
    for (int i = 0; i < count; ++i)
        poly.append(m_transform.map(points[i]));
    if (mode == PolylineMode)
        emitPoly(poly, false, false);
    else
        emitPoly(poly, true, m_brush.style() != Qt::NoBrush);
}

// Each line is a record of its own, but they share one pen because selectPen() finds its key
// unchanged.
void EmfPaintEngine::drawLines(const QLineF* lines, int count)
{
    for (int i = 0; i < count; ++i)
        emitPoly(QPolygonF{m_transform.map(lines[i].p1()), m_transform.map(lines[i].p2())}, false, false);
}

void EmfPaintEngine::drawRects(const QRectF* rects, int count)
{
    for (int i = 0; i < count; ++i) {
        // A rectangle record has only upright sides, so a turned rectangle is written as a polygon
        // of its mapped corners.
        if (m_transform.isRotating()) {
            emitPoly(m_transform.map(QPolygonF(rects[i])), true, m_brush.style() != Qt::NoBrush);
            continue;
        }
        const QRectF r = m_transform.mapRect(rects[i]);
        selectPen(false);
        selectBrush(m_brush.style() == Qt::NoBrush);
        // GDI rectangles leave out the right and bottom edge: one more unit covers the same area.
        append(U_EMRRECTANGLE_set(rectl_set(pointL(r.topLeft()), pointL(r.bottomRight() + QPointF(1, 1)))));
    }
}

void EmfPaintEngine::drawEllipse(const QRectF& rect)
{
    // An ellipse record is upright as well. The path gets the unmapped rect, because drawPath()
    // applies the transform itself.
    if (m_transform.isRotating()) {
        QPainterPath p;
        p.addEllipse(rect);
        drawPath(p);
        return;
    }
    selectPen(false);
    selectBrush(m_brush.style() == Qt::NoBrush);
    append(U_EMRELLIPSE_set(rectL(m_transform.mapRect(rect))));
}

// Each point is one pixel in the pen's colour, whatever the pen's width; no pen needs to be
// selected for it.
void EmfPaintEngine::drawPoints(const QPointF* points, int count)
{
    const QColor c = m_pen.color();
    for (int i = 0; i < count; ++i)
        append(U_EMRSETPIXELV_set(pointL(m_transform.map(points[i])), colorRef(c)));
}

// Writes the text as characters, not outlines, so a viewer draws it with its own copy of the font.
// The transform reaches it through the font's height and angle and the mapped start point.
void EmfPaintEngine::drawTextItem(const QPointF& p, const QTextItem& item)
{
    const QString text = item.text();
    if (text.isEmpty())
        return;
    selectFont(item.font());
    const U_COLORREF colour = colorRef(m_pen.color());
    // GDI colours text by a setting of its own, not by the pen, so it is tracked separately.
    if (!m_textColourKnown || std::memcmp(&colour, &m_textColour, sizeof colour) != 0) {
        append(U_EMRSETTEXTCOLOR_set(colour));
        m_textColour = colour;
        m_textColourKnown = true;
    }
    // Measured against this device, so that sizes in points follow its dots per inch.
    const QFontMetricsF metrics(item.font(), m_device);
    const double s = scale();
    std::vector<uint32_t> dx(size_t(text.size()), 0);
    // One advance per UTF-16 unit fixes the spacing in the file: 7.3 at scale 2 is 14.6, stored as
    // 15. Negative advances become 0, as the field is unsigned.
    for (qsizetype i = 0; i < text.size(); ++i)
        dx[size_t(i)] = uint32_t(std::max(0L, std::lround(metrics.horizontalAdvance(text.at(i)) * s)));
    std::vector<uint16_t> utf16(size_t(text.size()) + 1, 0);
    for (qsizetype i = 0; i < text.size(); ++i)
        utf16[size_t(i)] = text.at(i).unicode();
    const QPointF at = m_transform.map(p);
    // The box starts one ascent above p, since p lies on the baseline.
    const QRectF box = m_transform.mapRect(QRectF(p.x(), p.y() - metrics.ascent(), metrics.horizontalAdvance(text),
                                                  metrics.height()));
    // The length leaves out the closing zero of utf16. The rectangle from 0 to -1 is empty, and no
    // option asks for clipping or a filled background.
    char* emrtext = emrtext_set(pointL(at), uint32_t(text.size()), 2, utf16.data(), U_ETO_NONE,
                                rectl_set(point32_set(0, 0), point32_set(-1, -1)), dx.data());
    // This block isn't a record and doesn't pass through append(), so its failure has to be noted
    // here.
    if (!emrtext) {
        m_failed = true;
        return;
    }
    append(U_EMREXTTEXTOUTW_set(rectL(box), U_GM_COMPATIBLE, 1.0f, 1.0f, reinterpret_cast<PU_EMRTEXT>(emrtext)));
    // append() deals only with the finished record; the text block remains ours to free.
    std::free(emrtext);
}

void EmfPaintEngine::drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr)
{
    drawImage(r, pm.toImage(), sr, Qt::AutoColor);
}

void EmfPaintEngine::drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags)
{
    // Only the part that is shown goes into the file, widened to whole pixels. The copy has no
    // rows or columns outside it, so the source origin below is 0, 0.
    const QImage part = image.copy(sr.toAlignedRect()).convertToFormat(QImage::Format_RGB32);
    if (part.isNull())
        return;
    const int w = part.width(), h = part.height();
    // A bottom-up 32-bit DIB.
    QByteArray pixels;
    pixels.resize(qsizetype(w) * h * 4);
    // Qt stores the top row first, the file the bottom one: with h = 3, row 0 goes to place 2.
    // Rows of 4-byte pixels need no padding to the 4-byte boundary a DIB asks for.
    for (int y = 0; y < h; ++y)
        std::memcpy(pixels.data() + qsizetype(h - 1 - y) * w * 4, part.constScanLine(y), size_t(w) * 4);
    const U_BITMAPINFOHEADER header =
        bitmapinfoheader_set(w, h, 1, 32, U_BI_RGB, uint32_t(pixels.size()), 0, 0, 0, 0);
    // No colour table, as 32-bit pixels carry their colours themselves.
    PU_BITMAPINFO info = bitmapinfo_set(header, nullptr);
    const QRectF dest = m_transform.mapRect(r);
    // The pixels are stored at their own size, and the viewer stretches them to dest, the upright
    // box around the mapped rectangle.
    append(U_EMRSTRETCHDIBITS_set(rectL(dest), pointL(dest.topLeft()),
                                  point32_set(int32_t(std::lround(dest.width())), int32_t(std::lround(dest.height()))),
                                  point32_set(0, 0), point32_set(w, h), U_DIB_RGB_COLORS, U_SRCCOPY, info,
                                  uint32_t(pixels.size()), pixels.data()));
    std::free(info);
}

// ---------------------------------------------------------------- device

EmfPaintDevice::EmfPaintDevice(const QString& path, QSize size, int dotsPerInch)
    : m_path(path), m_size(size.expandedTo(QSize(1, 1))), m_dpi(std::max(1, dotsPerInch)),
      m_engine(std::make_unique<EmfPaintEngine>(this))
{
}

// Defined here because destroying m_engine needs the complete EmfPaintEngine, which is declared
// only in this source.
EmfPaintDevice::~EmfPaintDevice() = default;

QPaintEngine* EmfPaintDevice::paintEngine() const { return m_engine.get(); }

// Meaningful once the painter has ended; until then it is false.
bool EmfPaintDevice::written() const { return m_engine->written; }

QString EmfPaintDevice::errorString() const { return m_engine->error; }

// The sizes agree with the header begin() writes, so layouts made from these metrics fit the
// frame: 800 units at 96 dots per inch are 212 mm.
int EmfPaintDevice::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth: return m_size.width();
    case PdmHeight: return m_size.height();
    case PdmWidthMM: return int(std::lround(m_size.width() * 25.4 / m_dpi));
    case PdmHeightMM: return int(std::lround(m_size.height() * 25.4 / m_dpi));
    // 32-bit colour has more values than an int can count.
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return m_dpi;
    case PdmDevicePixelRatio: return 1;
    // Qt expects the ratio here multiplied by its own fixed factor; this is that factor for a
    // ratio of 1.
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    default: return 0;
    }
}

} // namespace kalvix::platform

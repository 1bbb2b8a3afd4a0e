#pragma once

#include <QPaintDevice>
#include <QSize>
#include <QString>

#include <memory>

// An enhanced metafile (EMF) as a paint device: whatever a QPainter draws on it becomes EMF
// records (lines, polygons, rectangles, text, bitmaps) written by libUEMF, so the painters that
// draw the screen, the printer and PDFs also make the vector pictures users take into their
// documents. Device units are pixels of `size` at `dotsPerInch`; the file's frame says how
// large the picture is on paper.
//
// The file is written when the painter ends; until then it is kept in memory. Clipping to
// rectangles is kept; other clip shapes clip to their bounding rectangle.
namespace kalvix::platform {

class EmfPaintEngine;

class EmfPaintDevice : public QPaintDevice {
public:
    EmfPaintDevice(const QString& path, QSize size, int dotsPerInch = 96);
    ~EmfPaintDevice() override;

    QPaintEngine* paintEngine() const override;
    // After the painter ended: true when the whole file was written.
    bool written() const;
    QString errorString() const;
    QSize size() const { return m_size; }
    int dotsPerInch() const { return m_dpi; }
    const QString& path() const { return m_path; }

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QString m_path;
    QSize m_size;
    int m_dpi;
    std::unique_ptr<EmfPaintEngine> m_engine;
};

} // namespace kalvix::platform

/*
 * Paints a graph through the caller's painter function, either into an EMF device or into a white
 * image that is then encoded. An empty painter function gives a plain white picture.
 */
#include "graphs/exports/picture_export.h"

#include "platform/emf/emf_paint_device.h"
#include "platform/file_replacement.h"
#include "platform/system_error_text.h"

#include <QPainter>
#include <QSaveFile>

namespace kalvix::graphs {

QImage renderGraphPicture(const GraphPainter& paint, QSize size)
{
    // An image with no width or height cannot be painted on, so each side is at least 1: 0 x 500
    // becomes 1 x 500.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    if (paint)
        paint(p, image.size());
    return image;
}

bool writeGraphPicture(const QString& path, PictureFormat format, QSize size, const GraphPainter& paint,
                       QString* error)
{
    size = size.expandedTo(QSize(1, 1));
    if (format == PictureFormat::Emf) {
        platform::EmfPaintDevice emf(path, size);
        QPainter p;
        if (p.begin(&emf)) {
            p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
            if (paint)
                paint(p, size);
            // Painting ends before written() is asked for the result.
            p.end();
        }
        if (!emf.written() && error)
            *error = emf.errorString();
        return emf.written();
    }
    const QImage image = renderGraphPicture(paint, size);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = fileErrorText(file);
        return false;
    }
    const char* kind = format == PictureFormat::Jpg ? "JPG" : format == PictureFormat::Png ? "PNG" : "BMP";
    // JPG is saved at quality 90; -1 leaves the other formats at Qt's default.
    if (!image.save(&file, kind, format == PictureFormat::Jpg ? 90 : -1)) {
        if (error)
            *error = fileErrorText(file);   // empty where Qt's writer gives no reason: the box says enough
        // QSaveFile has written to a temporary file so far; cancelling drops it and leaves an
        // existing file at path alone.
        file.cancelWriting();
        return false;
    }
    return fileReplacement::commit(file, error);
}

} // namespace kalvix::graphs

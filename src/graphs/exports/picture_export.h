#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

// Graph pictures as files: JPG, BMP and PNG through QImage, EMF as vector records. Each is drawn by
// the graph's own painting code straight into the file the user chose (no working file, no
// clipboard in between).
namespace kalvix::graphs {

enum class PictureFormat { Jpg, Bmp, Emf, Png };

// Draws the graph into a rect of `size` at the painter's origin.
using GraphPainter = std::function<void(QPainter& painter, const QSize& size)>;

// The picture on a white ground.
QImage renderGraphPicture(const GraphPainter& paint, QSize size);

// Writes the picture to path; an old file is replaced only when the new one was written
// whole and kept on the disk. False with the reason in *error.
bool writeGraphPicture(const QString& path, PictureFormat format, QSize size, const GraphPainter& paint,
                       QString* error);

// The size of a JPG export.
inline constexpr QSize kJpgExportSize{1250, 1000};

} // namespace kalvix::graphs

#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// The plot's own export dialogs: what the user picks (a picture format or the plotted data as
// text, where it goes, the picture's size) and the service that asks. The running program
// shows the chart's dialog (platform/ui/chart/plot_export_dialog.h); tests answer from a
// script. Doing the export is left to the caller.
namespace kalvix::chart {

enum class ExportFormat { Emf, Bmp, Jpg, Png, Text };
enum class ExportDestination { File, Clipboard, Printer };
enum class TextSeparator { Tab, Comma };

struct ExportChoice {
    ExportFormat format = ExportFormat::Emf;
    ExportDestination destination = ExportDestination::File;
    QSize size{1000, 700};            // of a picture, in pixels
    TextSeparator separator = TextSeparator::Tab;
    bool operator==(const ExportChoice&) const = default;
};

// The export dialog offers every format; the text export dialog only the data as text.
enum class ExportDialogKind { Export, TextExport };

// Limits of a picture's width and height, in pixels.
inline constexpr int kExportMinPixels = 16;
inline constexpr int kExportMaxPixels = 10000;

// The export dialogs' words: English until the program gives those of its language.
struct ExportDialogWords {
    QString exportTitle = QStringLiteral("Export");
    QString textExportTitle = QStringLiteral("Export Text");
    QString formatFrame = QStringLiteral("Export");
    QString emf = QStringLiteral("EMF (Enhanced Metafile)");
    QString bmp = QStringLiteral("BMP (Windows Bitmap)");
    QString jpg = QStringLiteral("JPG (JPEG picture)");
    QString png = QStringLiteral("PNG (Portable Network Graphics)");
    QString text = QStringLiteral("Text (the plotted data)");
    QString destinationFrame = QStringLiteral("Export destination");
    QString file = QStringLiteral("File");
    QString clipboard = QStringLiteral("Clipboard");
    QString printer = QStringLiteral("Printer");
    QString textFrame = QStringLiteral("Text");
    QString tabSeparated = QStringLiteral("Tab separated");
    QString commaSeparated = QStringLiteral("Comma separated");
    QString sizeFrame = QStringLiteral("Picture size");
    QString width = QStringLiteral("Width:");
    QString height = QStringLiteral("Height:");
    QString pixels = QStringLiteral("pixels");
    QString exportButton = QStringLiteral("Export");
    QString cancelButton = QStringLiteral("Cancel");
};
// The words as the dialog is built, from the program's source of them (English without one).
ExportDialogWords exportDialogWords();
void setExportDialogWords(std::function<ExportDialogWords()> source);

// Asks the user, starting from `initial`; nullopt when cancelled.
using ExportDialogService = std::function<std::optional<ExportChoice>(ExportDialogKind kind, const ExportChoice& initial)>;
// The installed service; until one is installed every dialog is cancelled.
const ExportDialogService& exportDialog();
void setExportDialog(ExportDialogService service);

} // namespace kalvix::chart

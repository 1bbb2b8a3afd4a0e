#pragma once

#include <QString>

#include <functional>
#include <optional>

// The widget-free rules of the main window's commands on the report graph: rebuilding the
// report from its download, and the log descriptor.
namespace kalvix::reportgraph {

// What a rebuild needs of the program; the defaults (fromProgram) close the report window
// through its own close handling and run the decoder of TAG_SETUP's logger type through the
// Open Record seam, the one place that maps logger types to decoders.
struct RedrawSeams {
    std::function<bool()> reportOpen;
    std::function<void()> closeReport;
    std::function<bool()> decodeCurrentDownload;
    static RedrawSeams fromProgram();
};

// ReDraw_Graph: closes the report (without the save question and keeping the logger record)
// and decodes the download again, which opens a new report. Data_Saved (Download_Saved) is
// what it was before; Redraw_Busy is false afterwards. False when no report was open or the
// decode showed nothing.
bool ReDraw_Graph(const RedrawSeams& seams);
bool ReDraw_Graph();

// The longest log descriptor a download keeps.
inline constexpr int kLogDescriptorLength = 32;

// The input box's default: the current descriptor, else model name + " for " + company.
QString logDescriptorDefault(const QString& graphTitle, const QString& modelName, const QString& companyName);
// The descriptor after the input box: the trimmed answer cut to 32 characters; Cancel
// (nullopt) keeps the old descriptor, so a cancelled edit never loses it.
QString logDescriptorAfter(const std::optional<QString>& answer, const QString& oldTitle);

// Logger types whose readings have electrical units (mA or V).
bool hasElectricalUnits(int loggerType);

} // namespace kalvix::reportgraph

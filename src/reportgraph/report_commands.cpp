/*
 * Rebuilds the report graph from the current download and works out the text of the log
 * descriptor. The rebuild runs through RedrawSeams, whose functions a caller can replace;
 * fromProgram ties them to the command host and the Open Record decoder. ReDraw_Graph changes
 * Download_Saved and Redraw_Busy in the shared appConfig while it works, so the order of its steps
 * matters.
 */
#include "reportgraph/report_commands.h"

#include "datafiles/records/open_records.h"
#include "shell/command_states.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

namespace kalvix::reportgraph {

RedrawSeams RedrawSeams::fromProgram()
{
    RedrawSeams s;
    s.reportOpen = [] {
        CommandHost* host = commandHost();
        return host && host->isFormLoaded(QStringLiteral("frmGraphRpt"));
    };
    s.closeReport = [] {
        if (CommandHost* host = commandHost())
            host->unloadForm(QStringLiteral("frmGraphRpt"));
    };
    s.decodeCurrentDownload = [] {
        const records::DecoderChoice choice = records::Decoder_Of_Logger_Type(TAG_SETUP.logger_type);
        const auto& decode = records::openRecordSeams().decodeSingleTrace;
        if (!decode)
            return false;
        // Set after the check that a decode function exists and before it runs, so without one the
        // setting stays as it was.
        appConfig().Temperature_Readings = choice.temperatureReadings;
        return decode(choice.decoder, choice.voltageRange);
    };
    return s;
}

bool ReDraw_Graph(const RedrawSeams& seams)
{
    if (!seams.reportOpen || !seams.reportOpen())
        return false;
    App_Config& c = appConfig();
    // The old report goes without the save question; the new one is built with the download's
    // real saved state, which its data-security label shows.
    const bool saved = c.Download_Saved;
    c.Download_Saved = true;
    c.Redraw_Busy = true;
    if (seams.closeReport)
        seams.closeReport();
    c.Download_Saved = saved;
    const bool shown = seams.decodeCurrentDownload && seams.decodeCurrentDownload();
    c.Redraw_Busy = false;
    return shown;
}

bool ReDraw_Graph() { return ReDraw_Graph(RedrawSeams::fromProgram()); }

QString logDescriptorDefault(const QString& graphTitle, const QString& modelName, const QString& companyName)
{
    // Trimming serves the test alone: a title with text in it is returned with its outer spaces.
    if (!graphTitle.trimmed().isEmpty())
        return graphTitle;
    return modelName + QLatin1Char(' ') + resTextOr(1580, "for") + QLatin1Char(' ') + companyName.trimmed();
}

QString logDescriptorAfter(const std::optional<QString>& answer, const QString& oldTitle)
{
    if (!answer)
        return oldTitle;
    // Trimming before the cut keeps leading spaces from using up the 32 characters; an answer of
    // blanks gives an empty descriptor.
    return answer->trimmed().left(kLogDescriptorLength);
}

bool hasElectricalUnits(int type) { return !electricalUnitText(type).isEmpty(); }

} // namespace kalvix::reportgraph

/*
 * Finds the shown channels of a network download that measure ohms or millivolts, and words the
 * notice about them. The check for the stored mark stands apart: neither the search nor the text
 * consults it, so a caller has to test the mark itself before showing the notice.
 */
#include "datafiles/multichannel/electrical_inputs_stored.h"

#include "shell/language_text.h"

#include <QStringList>

namespace kalvix::multichannel {

bool electricalReadingsMarkedAsRead(const QString& stored)
{
    // Spaces around the mark are ignored but letter case counts; a null or empty text does not
    // match.
    return stored.trimmed() == QLatin1String(kElectricalAsReadMark);
}

std::vector<ElectricalInput> electricalInputsStoredAsTemperatures(const DataSet& dataSet)
{
    std::vector<ElectricalInput> out;
    const auto* network = std::get_if<QM9000_Class>(&dataSet);
    if (!network)
        return out;
    // The save converted channels 1 to 8 by their input type alone, whatever its linearisation.
    for (int n = 1; n <= 8; ++n) {
        // A channel without an item gives a null pointer and is skipped, so gaps in the channels
        // do no harm.
        const Graph_Information* g = network->Graph_Info.find(channelKey(n));
        if (!g || !g->ShowOnGraph)
            continue;
        const bool ohms = (g->InputType == 4 || g->InputType == 9) && g->lin == 12;
        const bool millivolts = g->InputType == 7 && g->lin == 22;
        // The two cases need different input types and cannot both hold, so ohms being false in an
        // entry means millivolts.
        if (ohms || millivolts)
            out.push_back({n, ohms});
    }
    return out;
}

QString electricalInputsStoredText(const std::vector<ElectricalInput>& inputs)
{
    const QString channel = Language_Text_Or("MULTI_GRAPH", "CHANNEL", "Channel");
    QStringList channels;
    // Channel 5 in ohms and channel 7 in millivolts become "Channel 5 (Ω), Channel 7 (mV)" in the
    // default wording.
    for (const ElectricalInput& e : inputs)
        channels << channel + QLatin1Char(' ') + QString::number(e.channel)
                        + (e.ohms ? QStringLiteral(" (\u03A9)") : QStringLiteral(" (mV)"));
    // A translation of this first text must keep %1, or the channel list is lost. An empty list
    // still yields the whole notice with empty brackets, so callers need to test for that first.
    return Language_Text_Or("FILE_OPEN", "ELECTRICAL_STORED_IN_F",
                            "This download holds readings in ohms or millivolts (%1). Earlier releases that saved "
                            "such a download while degrees F were shown stored each of those readings v as "
                            "(v - 32) \u00D7 5/9.")
               .arg(channels.join(QStringLiteral(", ")))
           + QLatin1Char(' ')
           + Language_Text_Or("FILE_OPEN", "ELECTRICAL_SCALE_END",
                              "A reading below 32 \u03A9 or 5 mV was stored as 0 \u03A9 or -15 mV, the end of its "
                              "scale.")
           + QLatin1Char(' ')
           + Language_Text_Or("FILE_OPEN", "ELECTRICAL_READ_BACK",
                              "If this download was saved so, read a value x shown on those channels as "
                              "x \u00D7 9/5 + 32, once for every such save; the file is left as it is:");
}

} // namespace kalvix::multichannel

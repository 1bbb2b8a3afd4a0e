/*
 * Loads marked records through the openFile seam and hands them to a graph or a serial decoder. A
 * single record follows the branch of its logger type, while several must all be multi-channel and
 * share one overlay. The number of data sets held before the first load is the point to which a
 * refused or failed overlay is rolled back. The type is read from the shared configuration after
 * each load, so loading has to come first.
 */
#include "datafiles/records/open_records.h"

#include "datafiles/model/logger_collection.h"
#include "datafiles/singletrace/single_trace_file.h"
#include "platform/prompt.h"
#include "shell/helpers/logger_names.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"

namespace kalvix::records {

namespace {

// Said when a graph the record needs is not part of this build yet.
void tellNotAvailable()
{
    showProgramMessage(Language_Text_Or("LOGGER_FILE", "GRAPH_NOT_AVAILABLE", "The graph for this record is not available."),
                       PromptIcon::Information);
}

// Takes the data sets added since the open began out again, the last one first.
void removeAddedDataSets(int countBefore)
{
    LoggerCollection& c = Logger_Collection();
    // Items count from 1, so count() is the last one's position; removing from the end leaves the
    // earlier data sets at theirs.
    while (c.count() > countBefore) {
        c.remove(c.count());
        Reset_Trace_Data();
    }
}

} // namespace

DecoderChoice Decoder_Of_Logger_Type(int type)
{
    if (type == 1)
        return {SingleTraceDecoder::Mk1, 0, true};
    if (type >= 5 && type <= 8)
        return {SingleTraceDecoder::Thermistor, 0, true};
    if (type == 9 || type == 10)
        return {SingleTraceDecoder::Current, 0, false};
    // The voltage decoders set the reading kind themselves.
    if (type == 14 || type == 15)
        return {SingleTraceDecoder::Voltage, 0, appConfig().Temperature_Readings};
    if (type == 16 || type == 17)
        return {SingleTraceDecoder::Voltage, 1, appConfig().Temperature_Readings};
    // Any type not named above ends here, multi-channel ones such as 11 too, so Open_Records tests
    // for those first.
    return {SingleTraceDecoder::Mk2, 0, true};
}

bool Is_Multi_Channel_Type(int type)
{
    return type == 11 || type == 12 || type == 13 || (type >= 18 && type <= 23);
}

OpenRecordSeams& openRecordSeams()
{
    // Built on the first call and returned by reference: the graph and decoder seams stay empty
    // until a caller fills them in.
    static OpenRecordSeams s = [] {
        OpenRecordSeams d;
        d.openFile = [](const QString& path, qint64 record) { return Open_Logger_File(path, record); };
        return d;
    }();
    return s;
}

OpenOutcome Open_Records(const QList<RecordRef>& records) { return Open_Records(records, openRecordSeams()); }

OpenOutcome Open_Records(const QList<RecordRef>& records, const OpenRecordSeams& seams)
{
    App_Config& cfg = appConfig();
    cfg.Download_Saved = true;
    if (records.isEmpty()) {
        showProgramMessage(resText(311), PromptIcon::Exclamation);
        return OpenOutcome::NothingMarked;
    }
    const int countBefore = Logger_Collection().count();
    // An empty openFile counts as a failed open.
    auto open = [&](const RecordRef& r) { return seams.openFile && seams.openFile(r.first, r.second); };

    if (records.size() == 1) {
        Write_Log(QStringLiteral("Open record ") + QString::number(records.first().second) + QStringLiteral(" of ")
                  + records.first().first);
        if (!open(records.first())) {
            cfg.Data_From_File = false;
            showProgramMessage(resText(312), PromptIcon::Information);
            return OpenOutcome::Failed;
        }
        if (Is_Multi_Channel_Type(cfg.Opened_Logger_Type)) {
            cfg.Data_From_File = true;
            cfg.Download_Saved = true;
            if (!seams.showMultiChannelGraph) {
                removeAddedDataSets(countBefore);
                tellNotAvailable();
                return OpenOutcome::Failed;
            }
            // Unlike the rollback to countBefore, this empties the whole collection, earlier data
            // sets included. The outcome is still Opened.
            if (!seams.showMultiChannelGraph()) {
                // The graph could not load its data: nothing of it stays in memory.
                Logger_Collection().clear();
                Reset_Trace_Data();
            }
            return OpenOutcome::Opened;
        }
        const DecoderChoice choice = Decoder_Of_Logger_Type(TAG_SETUP.logger_type);
        // Stored before the decoder runs, because a voltage decoder then sets the reading kind
        // itself.
        cfg.Temperature_Readings = choice.temperatureReadings;
        if (!seams.decodeSingleTrace) {
            tellNotAvailable();
            return OpenOutcome::Failed;
        }
        seams.decodeSingleTrace(choice.decoder, choice.voltageRange);
        return OpenOutcome::Opened;
    }

    // Every record is loaded and checked before a graph is shown. If the second of three is of
    // type 14, the data sets added so far are taken out and the third is never opened.
    for (const RecordRef& r : records) {
        if (!open(r)) {
            cfg.Data_From_File = false;
            removeAddedDataSets(countBefore);
            showProgramMessage(resText(312), PromptIcon::Information);
            return OpenOutcome::Failed;
        }
        // Read inside the loop, right after this record's open, so that each record is judged by
        // its own type.
        const int type = cfg.Opened_Logger_Type;
        if (!Is_Multi_Channel_Type(type)) {
            showProgramMessage(Language_Text(QStringLiteral("OVERLAY_GRAPH"), QStringLiteral("LOGGER_NOT_SUPPORTED")) + QStringLiteral("\n")
                                   + Language_Text(QStringLiteral("OVERLAY_GRAPH"), QStringLiteral("LOGGER_TYPE"))
                                   + Logger_Type_Name(type),
                               PromptIcon::Exclamation);
            removeAddedDataSets(countBefore);
            return OpenOutcome::Refused;
        }
    }
    // Reached only when all records loaded and passed the type check.
    cfg.Data_From_File = true;
    cfg.Download_Saved = true;
    if (!seams.showOverlayGraph) {
        removeAddedDataSets(countBefore);
        tellNotAvailable();
        return OpenOutcome::Failed;
    }
    seams.showOverlayGraph();
    return OpenOutcome::Opened;
}

} // namespace kalvix::records

/*
 * Keeps three window pointers for the whole process, each null until its setter stores one;
 * nothing here owns or deletes them, so a window going away must be replaced by nullptr.
 */
#include "serial/decode/report_seam.h"

namespace kalvix::serial {

namespace {
ReadProgressView* g_readDialog = nullptr;
ReportGraphSeam* g_reportGraph = nullptr;
AnalysisProgressView* g_analysis = nullptr;
} // namespace

ReadProgressView* readDialog() { return g_readDialog; }
void setReadDialog(ReadProgressView* view) { g_readDialog = view; }
ReportGraphSeam* reportGraph() { return g_reportGraph; }
void setReportGraph(ReportGraphSeam* seam) { g_reportGraph = seam; }
AnalysisProgressView* analysisProgress() { return g_analysis; }
void setAnalysisProgress(AnalysisProgressView* view) { g_analysis = view; }

} // namespace kalvix::serial

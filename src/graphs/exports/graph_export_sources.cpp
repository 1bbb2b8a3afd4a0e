/*
 * Keeps one shared set of graph sources, created on first use.
 */
#include "graphs/exports/graph_export_sources.h"

namespace kalvix::graphs {

GraphExportSources& graphExportSources()
{
    static GraphExportSources sources;
    return sources;
}

} // namespace kalvix::graphs

// The file layer for a database file as it lies: the engine is shown no journal beside the file,
// so none is read or played back, and the reads of a connection may be bounded in time.
#include "platform/jet/jet_file_layer_parts.h"

#include <algorithm>
#include <cstring>

namespace kalvix::jet::detail {

namespace layer {

namespace {

sqlite3_vfs g_asItLies;
thread_local qint64 g_deadlineMs = AsItLiesDeadline::kUnbounded;

int xOpenAsItLies(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    if (flags & SQLITE_OPEN_MAIN_JOURNAL) {
        std::memset(f, 0, sizeof(WrappedFile));
        return SQLITE_CANTOPEN;
    }
    const int rc = openWrapped(vfs, name, f, flags, outFlags);
    if (rc == SQLITE_OK && g_deadlineMs != AsItLiesDeadline::kUnbounded)
        reinterpret_cast<WrappedFile*>(f)->readsUntil = steadyMs() + std::max<qint64>(g_deadlineMs, 0);
    return rc;
}

int xAccessAsItLies(sqlite3_vfs*, const char* n, int f, int* o)
{
    if (n && QByteArray(n).endsWith(kJournalSuffix)) {
        *o = 0;
        return SQLITE_OK;
    }
    return realLayer()->xAccess(realLayer(), n, f, o);
}

} // namespace

void registerAsItLies(const sqlite3_vfs& wrapper)
{
    g_asItLies = wrapper;
    g_asItLies.zName = "kalvix-jet-as-it-lies";
    g_asItLies.xOpen = xOpenAsItLies;
    g_asItLies.xAccess = xAccessAsItLies;
    sqlite3_vfs_register(&g_asItLies, 0);
}

} // namespace layer

AsItLiesDeadline::AsItLiesDeadline(qint64 ms)
    : m_before(layer::g_deadlineMs)
{
    layer::g_deadlineMs = ms;
}

AsItLiesDeadline::~AsItLiesDeadline() { layer::g_deadlineMs = m_before; }

} // namespace kalvix::jet::detail

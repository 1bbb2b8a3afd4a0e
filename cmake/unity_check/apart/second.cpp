/*
 * Logs its argument at debug level, then returns it tripled: 4 gives 12.
 */
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSecond, "kalvix.second")

int thrice(int v) { return 3 * v; }
}

int second(int v) { qCDebug(lcSecond) << v; return thrice(v); }

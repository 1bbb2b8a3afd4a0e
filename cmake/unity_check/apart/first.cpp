// Names of its own, none of them second.cpp's: every batch builds.
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcFirst, "kalvix.first")

int twice(int v) { return 2 * v; }
}

int first(int v) { qCDebug(lcFirst) << v; return twice(v); }

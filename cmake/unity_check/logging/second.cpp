/*
 * Logs one debug message; the unnamed namespace keeps lcSave apart only between separate
 * translation units.
 */
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSave, "kalvix.save")
}

void logSecond() { qCDebug(lcSave) << "second"; }

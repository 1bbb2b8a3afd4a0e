/*
 * Logs one debug message; sharing a translation unit with first.cpp would define lcSave twice.
 */
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSave, "kalvix.save")
}

void keptSecond() { qCDebug(lcSave) << "second"; }

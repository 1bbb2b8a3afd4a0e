// A category of the same name as second.cpp's: each file builds alone, one batch of both does not.
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSave, "kalvix.save")
}

void logFirst() { qCDebug(lcSave) << "first"; }

// second.cpp is kept out of the batches and compiled alone, so its category of the same name
// meets no other file's.
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSave, "kalvix.save")
}

void keptFirst() { qCDebug(lcSave) << "first"; }

/*
 * Keeps the current dialog service as a plain pointer that is never deleted here, so an installed
 * service must outlive its use.
 */
#include "platform/file_dialogs.h"

#include <QRegularExpression>

namespace kalvix {

namespace {

class CancelAll final : public FileDialogService {
public:
    std::optional<QString> saveFileName(const SaveFileRequest&) override { return std::nullopt; }
};

CancelAll g_default;
FileDialogService* g_service = nullptr;

} // namespace

QString filterSuffix(const QString& filter)
{
    // The class bars * and ?, so "(*.*)" yields nothing, while "(*.htm *.html)" yields "htm".
    static const QRegularExpression firstPattern(QStringLiteral("\\(\\s*\\*\\.([^\\s;)*?]+)[\\s;)]"));
    const QRegularExpressionMatch m = firstPattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

FileDialogService& fileDialogs() { return g_service ? *g_service : g_default; }

void setFileDialogService(FileDialogService* service) { g_service = service; }

} // namespace kalvix

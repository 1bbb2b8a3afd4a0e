#include "shell/pass_code.h"

#include "platform/profile/ini_file.h"
#include "platform/secrets/pass_code_store.h"
#include "shell/log.h"

#include <optional>

namespace kalvix {

namespace {

constexpr qint32 kDefault = 517293651;
constexpr qint64 kLargest = 999999999;

const QString kSection = QStringLiteral("MAIN_CONFIG");
const QString kKey = QStringLiteral("PASSCODE");

// A pass-code as text: digits only, 0 to 999999999 (blanks around allowed, as the settings
// file had them).
std::optional<qint32> parseCode(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 9)
        return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const qint64 v = t.toLongLong();
    return v <= kLargest ? std::optional<qint32>(qint32(v)) : std::nullopt;
}

// The settings file of an earlier version kept the pass-code in clear: move it into the store.
void moveFromSettingsFile(secrets::PassCodeStore& store, const QString& iniPath)
{
    const QString left = Read_Ini_String(iniPath, kSection, kKey);
    if (left == kIniAbsent)
        return;
    const secrets::SecretResult stored = store.read(secrets::DeviceSecret::SerialLoggerPassCode);
    if (stored.status == secrets::SecretStatus::NotFound) {
        // A value that is no pass-code (the old program stored the default in its place) is
        // simply removed.
        if (const auto code = parseCode(left)) {
            const secrets::SecretResult w = store.write(secrets::DeviceSecret::SerialLoggerPassCode, QString::number(*code));
            if (!w.ok()) {
                Write_Log(QStringLiteral("Pass-code left in the settings file: the pass-code store cannot take it (%1)").arg(w.error));
                return;
            }
            Write_Log(QStringLiteral("Pass-code moved from the settings file to the pass-code store"));
        }
    } else if (!stored.ok()) {
        // Which one is newer cannot be told: the settings file keeps its copy for now.
        Write_Log(QStringLiteral("Pass-code left in the settings file: the pass-code store cannot be read (%1)").arg(stored.error));
        return;
    }
    // The store already held one (set in Options since): the file's copy is an old one.
    if (Delete_Ini_Key(iniPath, kSection, kKey) == 0)
        Write_Log(QStringLiteral("Unable to remove [MAIN_CONFIG] PASSCODE, file = %1").arg(iniPath));
}

} // namespace

bool Load_Pass_Code(App_Config& config, const QString& iniPath)
{
    secrets::PassCodeStore& store = secrets::passCodeStore();
    moveFromSettingsFile(store, iniPath);

    // Still in the settings file: the store could not take it; use it as it is.
    if (const QString left = Read_Ini_String(iniPath, kSection, kKey); left != kIniAbsent) {
        if (const auto code = parseCode(left)) {
            config.Pass_Code = *code;
            config.Pass_Code_Unreadable = false;
            return true;
        }
    }

    const secrets::SecretResult r = store.read(secrets::DeviceSecret::SerialLoggerPassCode);
    if (r.status == secrets::SecretStatus::NotFound) {
        config.Pass_Code = kDefault;
        config.Pass_Code_Unreadable = false;
        return true;
    }
    std::optional<qint32> code = r.ok() ? parseCode(r.value) : std::nullopt;
    if (!code) {
        Write_Log(QStringLiteral("Pass-code store: %1").arg(r.ok() ? QStringLiteral("the stored pass-code is damaged") : r.error));
        config.Pass_Code = kDefault;
        config.Pass_Code_Unreadable = true;
        return false;
    }
    config.Pass_Code = *code;
    config.Pass_Code_Unreadable = false;
    return true;
}

bool Save_Pass_Code(qint32 code, QString* error)
{
    if (code < 0 || code > kLargest) {
        if (error)
            *error = QStringLiteral("not a pass-code");
        return false;
    }
    const secrets::SecretResult r = secrets::passCodeStore().write(secrets::DeviceSecret::SerialLoggerPassCode, QString::number(code));
    if (!r.ok()) {
        Write_Log(QStringLiteral("Pass-code store: %1").arg(r.error));
        if (error)
            *error = r.error;
        return false;
    }
    Write_Log(QStringLiteral("Pass-code stored"));
    return true;
}

} // namespace kalvix

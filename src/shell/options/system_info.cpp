/*
 * Builds the caption and value pairs of the system information window from language texts, locale,
 * OS facts and a shared set of version callbacks, and opens the main settings file through a
 * replaceable opener. The callbacks have to be set through deviceVersionSources() before
 * System_Info_Rows() runs, since each call asks them afresh and keeps no result.
 */
#include "shell/options/system_info.h"

#include "platform/desktop/desktop_open.h"
#include "platform/sysinfo/os_facts.h"
#include "shell/platform_routines.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <QUrl>

namespace kalvix {

namespace {

std::function<bool(const QString&)> g_opener;

QString resourcesText(const char* key) { return Language_Text(QStringLiteral("RESOURCES_FORM"), QString::fromLatin1(key)); }

QString versionOf(const std::function<QString()>& source)
{
    // Calling an empty std::function would throw, so an unset source becomes an empty text and
    // ends like one that reports only blanks.
    const QString text = source ? source().trimmed() : QString();
    return text.isEmpty() ? resTextOr(353, "N/A") : text;
}

} // namespace

DeviceVersionSources& deviceVersionSources()
{
    static DeviceVersionSources sources;
    return sources;
}

QString Decimal_Char_Text(qint16 code)
{
    // Code 44 gives "Char44 [ ,]": a blank follows the opening bracket, none precedes the closing
    // one.
    return QStringLiteral("Char") + QString::number(code) + QStringLiteral(" [ ") + QChar(code) + QLatin1Char(']');
}

QList<SystemInfoRow> System_Info_Rows()
{
    const DeviceVersionSources& devices = deviceVersionSources();
    // qVersion() is the Qt library loaded at run time, not the one compiled against.
    const QString graphEngine = QStringLiteral("Qt ") + QString::fromLatin1(qVersion());
    return {
        {resourcesText("COUNTRY"), Locale_Country_English()},
        {resourcesText("LANGUAGENAME"), User_Default_Language_Name()},
        {resourcesText("DECIMALPOINT"), Decimal_Char_Text(appConfig().Decimal_Char)},
        {resourcesText("QM2xDRIVER") + QStringLiteral("BDL/"), versionOf(devices.oneWireDriver)},
        {resourcesText("QM9000OCX"), versionOf(devices.networkControl)},
        {QStringLiteral("FTDI D2xx:"), versionOf(devices.ftdiLibrary)},
        {resourcesText("QM9000DRIVER") + QStringLiteral("UDL/"), versionOf(devices.networkDriver)},
        {resourcesText("WINDOWS"), sysinfo::Os_Description(sysinfo::currentOsFacts())},
        {resourcesText("QM46xMk3DRIVER"), versionOf(devices.mk3Driver)},
        {QStringLiteral("QM2x ActiveX Version"), versionOf(devices.oneWireControl)},
        {QStringLiteral("Graph Engine OCX"), graphEngine},
        {QStringLiteral("Graph Engine DLL"), graphEngine},
        {QStringLiteral("Language String File"), Language_Text(QStringLiteral("LANG"), QStringLiteral("VERSION")).trimmed()},
    };
}

void setSettingsFileOpener(std::function<bool(const QString& path)> opener) { g_opener = std::move(opener); }

bool Open_Settings_File_In_Editor()
{
    const QString path = Main_Ini_Path();
    if (g_opener)
        return g_opener(path);
    // fromLocalFile() escapes characters such as # or % in the path, which a plain URL parse would
    // misread.
    return desktop::openWithDesktop(QUrl::fromLocalFile(path)) == desktop::OpenResult::Opened;
}

} // namespace kalvix

/*
 * Turns a record of facts about the operating system into a version name, yes/no answers and a
 * one-line description. currentOsFacts() fills the record from QSysInfo; the other functions work
 * only on the record they are given, so a hand-filled one can stand for any system.
 * Windows_Version_Name() is the gate for the version rules: it gives an empty name unless the
 * record is for Windows and its version is known, and the Is_Windows tests compare that name. The
 * remaining tests read their flags directly.
 */
#include "platform/sysinfo/os_facts.h"

#include <QSysInfo>

namespace kalvix::sysinfo {

OsFacts currentOsFacts()
{
    OsFacts f;
#ifdef Q_OS_WIN
    f.isWindows = true;
#endif
    f.prettyName = QSysInfo::prettyProductName();
    f.kernelVersion = QSysInfo::kernelVersion();
    f.cpuArchitecture = QSysInfo::currentCpuArchitecture();
    // The width is read from the architecture's name: "x86_64" and "arm64" contain "64", "i386"
    // does not.
    f.os64Bit = f.cpuArchitecture.contains(QLatin1String("64"));
    // The Windows version record and the 32-on-64 query do not exist here: versionKnown and
    // wow64EntryPresent stay false, so every Windows rule answers "no".
    return f;
}

namespace {

// Picks the name by platformId first, then by version numbers. An unlisted platformId, or an
// unlisted minor version under platformId 1, gives an empty string; under platformId 2 there is
// always some text, if only "Unknown" or a general name.
QString nameFor(const OsFacts& f)
{
    const quint32 major = f.majorVersion;
    const quint32 minor = f.minorVersion;
    const quint32 build = f.buildNumber;
    // These two matter only for major version 6. When productType is neither 1 nor 3, both are
    // false and the combined name is used: 6.1 then gives "Windows 7/Server 2008 R2".
    const bool workstation = f.productType == 1;
    const bool server = f.productType == 3;
    switch (f.platformId) {
    case 0:
        return QStringLiteral("Win32s");
    case 1:
        // Only the minor version and the build count here; the major version is not looked at.
        // Minor 0 with build 1111 gives "Windows 95 OSR2", and with any other build "Windows 95".
        switch (minor) {
        case 0:
            return build == 1111 ? QStringLiteral("Windows 95 OSR2") : QStringLiteral("Windows 95");
        case 3:
            return build == 1214 ? QStringLiteral("Windows 95 OSR2.5") : QStringLiteral("Windows 95 OSR2.1");
        case 10:
            return build == 2222 ? QStringLiteral("Windows 98SE") : QStringLiteral("Windows 98");
        case 90:
            return QStringLiteral("Windows ME");
        default:
            return QString();
        }
    case 2:
        if (major == 3) {
            if (minor == 1)
                return QStringLiteral("Windows NT 3.1");
            if (minor == 5)
                return QStringLiteral("Windows NT 3.5");
            if (minor == 51)
                return QStringLiteral("Windows NT 3.51");
            // Other minor versions of 3 keep this general name, which Is_Windows_NT3() accepts
            // too.
            return QStringLiteral("Windows NT 3");
        }
        if (major == 4)
            return QStringLiteral("Windows NT 4");
        if (major == 5) {
            switch (minor) {
            case 0: return QStringLiteral("Windows 2000");
            case 1: return QStringLiteral("Windows XP");
            // The product type is not consulted for 5.2, so one name covers both the server and
            // the workstation.
            case 2: return QStringLiteral("Windows Server 2003/ XP x64");
            default: return QStringLiteral("Unknown");
            }
        }
        if (major == 6) {
            switch (minor) {
            case 0:
                return workstation ? QStringLiteral("Windows Vista")
                                   : server ? QStringLiteral("Server 2008") : QStringLiteral("Windows Vista/Server 2008");
            case 1:
                return workstation ? QStringLiteral("Windows 7")
                                   : server ? QStringLiteral("Server 2008 R2") : QStringLiteral("Windows 7/Server 2008 R2");
            case 2:
                return workstation ? QStringLiteral("Windows 8")
                                   : server ? QStringLiteral("Server 2012") : QStringLiteral("Windows 8/Server 2012");
            case 3:
                return workstation ? QStringLiteral("Windows 8.1")
                                   : server ? QStringLiteral("Server 2012 R2") : QStringLiteral("Windows 8/Server 2012 R2");
            case 4:
                return QStringLiteral("Windows 10");
            default:
                return QStringLiteral("Unknown");
            }
        }
        if (major == 10)
            return minor == 1 ? QStringLiteral("Windows 10") : QStringLiteral("Unknown");
        // Reached by major versions other than 3, 4, 5, 6 and 10.
        return QStringLiteral("Windows NT");
    default:
        return QString();
    }
}

} // namespace

QString Windows_Version_Name(const OsFacts& facts, Windows_Version_Info* info)
{
    // On this early return info is left untouched, so a caller that passes one sees the values it
    // had before.
    if (!facts.isWindows || !facts.versionKnown)
        return QString();
    const QString name = nameFor(facts);
    // The record is filled even when no name was found, so the numbers are still there for an
    // unlisted version.
    if (info) {
        info->Platform_Id = facts.platformId;
        info->Version_Name = name;
        info->Version_Number = QString::number(facts.majorVersion) + QLatin1Char('.') + QString::number(facts.minorVersion);
        // Only the low 16 bits are written out: 0x040A08AE gives "2222".
        info->Build_Number = QString::number(facts.buildNumber & 0xFFFFu);
        info->Service_Pack = QStringLiteral("Service Pack: ") + QString::number(facts.servicePackMajor) + QLatin1Char('.')
                             + QString::number(facts.servicePackMinor);
    }
    return name;
}

// Accepts each of the four names nameFor() gives for minor versions 0 and 3 of platformId 1. The
// texts must match those in nameFor() exactly; changing one there alone makes this answer false.
bool Is_Windows_95(const OsFacts& facts)
{
    const QString n = Windows_Version_Name(facts);
    return n == QLatin1String("Windows 95") || n == QLatin1String("Windows 95 OSR2")
           || n == QLatin1String("Windows 95 OSR2.1") || n == QLatin1String("Windows 95 OSR2.5");
}

bool Is_Windows_98(const OsFacts& facts) { return Windows_Version_Name(facts) == QLatin1String("Windows 98"); }

bool Is_Windows_NT3(const OsFacts& facts)
{
    const QString n = Windows_Version_Name(facts);
    return n == QLatin1String("Windows NT 3") || n == QLatin1String("Windows NT 3.1")
           || n == QLatin1String("Windows NT 3.5") || n == QLatin1String("Windows NT 3.51");
}

bool Is_Windows_NT4(const OsFacts& facts) { return Windows_Version_Name(facts) == QLatin1String("Windows NT 4"); }

// The wow64 flag counts only when the system has the query at all, which wow64EntryPresent tells.
bool Is_Wow64(const OsFacts& facts) { return facts.isWindows && facts.wow64EntryPresent && facts.wow64; }

QString Bitness_Text(const OsFacts& facts)
{
    // A 32-bit program on 64-bit Windows reports "64bit" even if os64Bit is false, because the
    // text describes the system and not the program.
    return (Is_Wow64(facts) || facts.os64Bit) ? QStringLiteral("64bit") : QStringLiteral("32bit");
}

bool UAC_Enabled(const OsFacts& facts) { return facts.isWindows && facts.uacEnabled; }

QString Os_Description(const OsFacts& facts)
{
    // For platformId 2, version 5.1, build 2600 and service pack 3.0 this gives "Windows XP
    // Service Pack: 3.0 Version 5.1 Build 2600".
    if (facts.isWindows) {
        Windows_Version_Info info;
        const QString name = Windows_Version_Name(facts, &info);
        return name + QLatin1Char(' ') + info.Service_Pack + QStringLiteral(" Version ") + info.Version_Number
               + QStringLiteral(" Build ") + info.Build_Number;
    }
    return facts.prettyName + QStringLiteral(" (kernel ") + facts.kernelVersion + QStringLiteral(", ")
           + facts.cpuArchitecture + QLatin1Char(')');
}

} // namespace kalvix::sysinfo

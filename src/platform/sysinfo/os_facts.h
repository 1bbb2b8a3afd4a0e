#pragma once

#include <QString>

// Facts about the operating system. The Windows-only rules of the program (version names,
// the refused old versions, 32-bit on 64-bit, user account control) are functions of these
// facts, so they can be checked with any facts; on Linux currentOsFacts() reports "not Windows".
namespace kalvix::sysinfo {

struct OsFacts {
    bool isWindows = false;
    // The extended version record; versionKnown false when the platform call failed.
    bool versionKnown = false;
    quint32 platformId = 0;     // 0 Win32s, 1 Windows 9x, 2 NT
    quint32 majorVersion = 0;
    quint32 minorVersion = 0;
    quint32 buildNumber = 0;    // the whole 32-bit build number
    int productType = 0;        // 1 workstation, 2 domain controller, 3 server
    int servicePackMajor = 0;
    int servicePackMinor = 0;
    bool wow64EntryPresent = false; // the 32-bit-on-64-bit query exists
    bool wow64 = false;             // and says so
    bool os64Bit = false;           // the machine's OS is 64-bit (whatever the program's build)
    bool uacEnabled = false;
    QString prettyName;         // the OS's own name ("Debian GNU/Linux 12 (bookworm)")
    QString kernelVersion;
    QString cpuArchitecture;
};

// The facts of the machine this runs on.
OsFacts currentOsFacts();

// Filled by Windows_Version_Name.
struct Windows_Version_Info {
    quint32 Platform_Id = 0;
    QString Version_Name;
    QString Version_Number;   // "major.minor"
    QString Service_Pack;     // "Service Pack: major.minor"
    QString Build_Number;     // low 16 bits of the build, decimal
};

// The version name by the platform id / version / build / product type table; "" when the
// version is unknown (the record is then left untouched) or not Windows.
QString Windows_Version_Name(const OsFacts& facts, Windows_Version_Info* info = nullptr);
bool Is_Windows_95(const OsFacts& facts);
bool Is_Windows_98(const OsFacts& facts);
bool Is_Windows_NT3(const OsFacts& facts);
bool Is_Windows_NT4(const OsFacts& facts);
// True when a 32-bit program runs on 64-bit Windows (only asked when the query exists).
bool Is_Wow64(const OsFacts& facts);
// "64bit" when Is_Wow64 or the OS is 64-bit, else "32bit".
QString Bitness_Text(const OsFacts& facts);
// User account control; always false off Windows.
bool UAC_Enabled(const OsFacts& facts);

// A line for logs and the system information window: the Windows version text on Windows,
// the OS's own name and kernel elsewhere.
QString Os_Description(const OsFacts& facts);

} // namespace kalvix::sysinfo

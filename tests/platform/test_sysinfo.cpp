/*
 * Feeds hand-built OsFacts records to the functions that name and classify a Windows version, so
 * releases from Win32s to Windows 10 can be checked on a machine that runs none of them. The
 * functions take their facts as an argument, which keeps the cases independent of one another. The
 * last test reads the real machine through currentOsFacts().
 */
#include "platform/sysinfo/os_facts.h"

#include <gtest/gtest.h>

using namespace kalvix::sysinfo;

namespace {

// Builds a Windows record whose version query succeeded. In the 6.0 to 6.3 rows below, the default
// product type 1 gives the desktop name, 3 the server name, and 2 a joint name such as Windows
// 7/Server 2008 R2.
OsFacts windows(quint32 platform, quint32 major, quint32 minor, quint32 build = 0, int product = 1)
{
    OsFacts f;
    f.isWindows = true;
    f.versionKnown = true;
    f.platformId = platform;
    f.majorVersion = major;
    f.minorVersion = minor;
    f.buildNumber = build;
    f.productType = product;
    return f;
}

} // namespace

TEST(WindowsVersion, NameTable)
{
    // An empty name is expected for platform 3 and for version 4.5 of platform 1, while platform 2
    // answers Unknown for versions such as 5.3 and 6.5. The build 0x040A08AE holds 2222 (0x08AE)
    // in its low half and still does not count as Windows 98SE.
    const struct {
        OsFacts facts;
        const char* name;
    } cases[] = {
        {windows(0, 3, 1), "Win32s"},
        {windows(1, 4, 0, 1111), "Windows 95 OSR2"},
        {windows(1, 4, 0, 950), "Windows 95"},
        {windows(1, 4, 3, 1214), "Windows 95 OSR2.5"},
        {windows(1, 4, 3, 1212), "Windows 95 OSR2.1"},
        {windows(1, 4, 10, 2222), "Windows 98SE"},
        {windows(1, 4, 10, 1998), "Windows 98"},
        {windows(1, 4, 10, 0x040A08AE), "Windows 98"}, // the whole 32-bit build is compared
        {windows(1, 4, 90, 3000), "Windows ME"},
        {windows(1, 4, 5), ""},
        {windows(2, 3, 1), "Windows NT 3.1"},
        {windows(2, 3, 5), "Windows NT 3.5"},
        {windows(2, 3, 51), "Windows NT 3.51"},
        {windows(2, 3, 0), "Windows NT 3"},
        {windows(2, 4, 0), "Windows NT 4"},
        {windows(2, 5, 0), "Windows 2000"},
        {windows(2, 5, 1), "Windows XP"},
        {windows(2, 5, 2), "Windows Server 2003/ XP x64"},
        {windows(2, 5, 3), "Unknown"},
        {windows(2, 6, 0, 0, 1), "Windows Vista"},
        {windows(2, 6, 0, 0, 3), "Server 2008"},
        {windows(2, 6, 0, 0, 2), "Windows Vista/Server 2008"},
        {windows(2, 6, 1, 0, 1), "Windows 7"},
        {windows(2, 6, 1, 0, 3), "Server 2008 R2"},
        {windows(2, 6, 1, 0, 2), "Windows 7/Server 2008 R2"},
        {windows(2, 6, 2, 0, 1), "Windows 8"},
        {windows(2, 6, 2, 0, 3), "Server 2012"},
        {windows(2, 6, 2, 0, 2), "Windows 8/Server 2012"},
        {windows(2, 6, 3, 0, 1), "Windows 8.1"},
        {windows(2, 6, 3, 0, 3), "Server 2012 R2"},
        {windows(2, 6, 3, 0, 2), "Windows 8/Server 2012 R2"},
        {windows(2, 6, 4), "Windows 10"},
        {windows(2, 6, 5), "Unknown"},
        {windows(2, 10, 0), "Unknown"},
        {windows(2, 10, 1), "Windows 10"},
        {windows(2, 11, 0), "Windows NT"},
        {windows(3, 1, 0), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Windows_Version_Name(c.facts), QString::fromLatin1(c.name))
            << c.facts.platformId << " " << c.facts.majorVersion << "." << c.facts.minorVersion << " build "
            << c.facts.buildNumber << " type " << c.facts.productType;
}

TEST(WindowsVersion, RecordFields)
{
    // 0x1DB01DB0 has 0x1DB0 in its low half, which is 7600. The record's Build_Number shows just
    // those 16 bits, unlike the name lookup, which compares the full value.
    OsFacts f = windows(2, 6, 1, 0x1DB01DB0u, 1);
    f.servicePackMajor = 1;
    Windows_Version_Info info;
    EXPECT_EQ(Windows_Version_Name(f, &info), QStringLiteral("Windows 7"));
    EXPECT_EQ(info.Platform_Id, 2u);
    EXPECT_EQ(info.Version_Name, QStringLiteral("Windows 7"));
    EXPECT_EQ(info.Version_Number, QStringLiteral("6.1"));
    EXPECT_EQ(info.Build_Number, QStringLiteral("7600"));
    EXPECT_EQ(info.Service_Pack, QStringLiteral("Service Pack: 1.0"));

    // A failed version call leaves the name empty and the record untouched.
    OsFacts unknown = f;
    unknown.versionKnown = false;
    Windows_Version_Info untouched;
    untouched.Version_Name = QStringLiteral("kept");
    EXPECT_EQ(Windows_Version_Name(unknown, &untouched), QString());
    EXPECT_EQ(untouched.Version_Name, QStringLiteral("kept"));
}

TEST(WindowsVersion, RefusedOldVersions)
{
    // The 95 flag covers the later 95 releases too (builds 1111 and 1214), but the 98 flag leaves
    // out 98SE: build 1998 sets it and 2222 does not. A default OsFacts must set none of the four.
    const struct {
        OsFacts facts;
        bool is95, is98, isNt3, isNt4;
    } cases[] = {
        {windows(1, 4, 0, 950), true, false, false, false},   {windows(1, 4, 0, 1111), true, false, false, false},
        {windows(1, 4, 3, 1214), true, false, false, false},  {windows(1, 4, 3, 1), true, false, false, false},
        {windows(1, 4, 10, 1998), false, true, false, false}, {windows(1, 4, 10, 2222), false, false, false, false},
        {windows(1, 4, 90), false, false, false, false},      {windows(2, 3, 51), false, false, true, false},
        {windows(2, 3, 1), false, false, true, false},        {windows(2, 3, 5), false, false, true, false},
        {windows(2, 3, 0), false, false, true, false},        {windows(2, 4, 0), false, false, false, true},
        {windows(2, 5, 0), false, false, false, false},       {OsFacts{}, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Windows_Version_Name(c.facts).toStdString());
        EXPECT_EQ(Is_Windows_95(c.facts), c.is95);
        EXPECT_EQ(Is_Windows_98(c.facts), c.is98);
        EXPECT_EQ(Is_Windows_NT3(c.facts), c.isNt3);
        EXPECT_EQ(Is_Windows_NT4(c.facts), c.isNt4);
    }
}

TEST(WindowsVersion, BitnessAndAccountControl)
{
    OsFacts f = windows(2, 6, 1);
    f.wow64 = true;
    EXPECT_FALSE(Is_Wow64(f)); // the query does not exist: not asked
    f.wow64EntryPresent = true;
    EXPECT_TRUE(Is_Wow64(f));
    EXPECT_EQ(Bitness_Text(f), QStringLiteral("64bit"));
    // For a Windows record the bitness follows the wow64 answer: true gave 64bit above, false
    // gives 32bit.
    f.wow64 = false;
    EXPECT_EQ(Bitness_Text(f), QStringLiteral("32bit"));
    f.uacEnabled = true;
    EXPECT_TRUE(UAC_Enabled(f));

    // isWindows is not set in this record, so the uacEnabled flag has no effect and the bitness
    // comes from os64Bit instead of the wow64 query.
    OsFacts linux64;
    linux64.os64Bit = true;
    linux64.uacEnabled = true;
    EXPECT_FALSE(Is_Wow64(linux64));
    EXPECT_FALSE(UAC_Enabled(linux64));
    EXPECT_EQ(Bitness_Text(linux64), QStringLiteral("64bit"));
}

TEST(WindowsVersion, ThisMachineIsNotWindows)
{
    // On Windows the checks below are compiled out and the call itself is what runs. Elsewhere the
    // version name must be empty while Os_Description still has text.
    const OsFacts f = currentOsFacts();
#ifndef Q_OS_WIN
    EXPECT_FALSE(f.isWindows);
    EXPECT_EQ(Windows_Version_Name(f), QString());
    EXPECT_FALSE(Is_Windows_95(f) || Is_Windows_98(f) || Is_Windows_NT3(f) || Is_Windows_NT4(f));
    EXPECT_FALSE(UAC_Enabled(f));
    EXPECT_FALSE(Os_Description(f).isEmpty());
#endif
}

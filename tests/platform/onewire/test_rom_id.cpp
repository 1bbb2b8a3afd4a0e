#include "platform/onewire/rom_id.h"

#include <gtest/gtest.h>

namespace kalvix::onewire {
namespace {

// owserver names a device in the form its -f option chose; each form gives the same family and
// id, and the CRC where it carries one.
TEST(OwfsDeviceName, EveryFormOwserverListsIsTakenApart)
{
    struct Case {
        const char* name;
        const char* crc;
    };
    const Case forms[] = {
        {"21.0123456789AB", ""},      {"210123456789AB", ""},     {"210123456789ABFF", "FF"},
        {"210123456789AB.FF", "FF"},  {"21.0123456789ABFF", "FF"}, {"21.0123456789AB.FF", "FF"},
        {"/21.0123456789AB", ""},     {"/210123456789AB.FF", "FF"}, {"21.0123456789ab.ff", "ff"},
    };
    for (const Case& c : forms) {
        SCOPED_TRACE(c.name);
        const std::optional<OwfsDeviceName> d = parseOwfsDeviceName(QLatin1String(c.name));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->family, QStringLiteral("21"));
        EXPECT_EQ(d->id.toUpper(), QStringLiteral("0123456789AB"));
        EXPECT_EQ(d->crc, QLatin1String(c.crc));
    }
}

TEST(OwfsDeviceName, WhatIsNoDevicesNameIsRefused)
{
    for (const char* name : {"", "/", "bus.0", "/bus.0", "/settings", "/structure", "21.0123456789A",
                             "21.0123456789ABC", "21..0123456789AB", "21.0123456789AB.", "21.0123456789AB..FF",
                             "21.0123456789AB.FFF", "2.10123456789AB", "21.0123456789AG", "21-0123456789AB",
                             "//21.0123456789AB", "21.0123456789AB/", "/bus.0/21.0123456789AB",
                             "21.0123456789AB/../x", " 21.0123456789AB", "21.0123456789AB.FF.00"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parseOwfsDeviceName(QLatin1String(name)));
    }
    EXPECT_FALSE(parseOwfsDeviceName(QString(11000, QLatin1Char('7'))));
}

// The address owserver gives is taken as the device's serial number only when it is that
// device's own ROM id with a right CRC, whatever form the device was named in.
TEST(OwfsDeviceName, OnlyTheDevicesOwnCheckedRomIdIsItsAddress)
{
    const QString own = QStringLiteral("214AEC29CDBAAB59");
    for (const char* name : {"21.4AEC29CDBAAB", "214AEC29CDBAAB", "214AEC29CDBAAB59", "214AEC29CDBAAB.59",
                             "21.4AEC29CDBAAB59", "21.4AEC29CDBAAB.59", "21.4aec29cdbaab"}) {
        SCOPED_TRACE(name);
        const std::optional<OwfsDeviceName> d = parseOwfsDeviceName(QLatin1String(name));
        ASSERT_TRUE(d);
        EXPECT_TRUE(isRomIdOf(own, *d));
        EXPECT_TRUE(isRomIdOf(own.toLower(), *d));
        EXPECT_FALSE(isRomIdOf(QStringLiteral("214AEC29CDBAAB58"), *d));   // a wrong CRC
        EXPECT_FALSE(isRomIdOf(QStringLiteral("1067C6697351FF8D"), *d));   // another device's, checked
        EXPECT_FALSE(isRomIdOf(own + QLatin1Char('0'), *d));                // overlong
        EXPECT_FALSE(isRomIdOf(QStringLiteral("214AEC29CDBAAG59"), *d));   // not hexadecimal
        EXPECT_FALSE(isRomIdOf(QStringLiteral("../../../etc/pwd"), *d));
        EXPECT_FALSE(isRomIdOf(QString(), *d));
    }
    // A name that carries a CRC must carry the address's.
    EXPECT_FALSE(isRomIdOf(own, *parseOwfsDeviceName(QStringLiteral("21.4AEC29CDBAAB.58"))));
    // Another device of the same family.
    EXPECT_FALSE(isRomIdOf(own, *parseOwfsDeviceName(QStringLiteral("21.0123456789AB"))));
}

} // namespace
} // namespace kalvix::onewire

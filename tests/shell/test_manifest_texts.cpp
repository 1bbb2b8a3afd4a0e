// The texts of a logger record as every window, print, the e-mail and the exports show them:
// control characters as blanks, an erased or empty owner page "Not Set", a manifest cut where a
// logger's memory ends, with the word that says so.
#include "shell/helpers/manifest_texts.h"
#include "shell/types/tag_setup.h"

#include <gtest/gtest.h>

using namespace kalvix;

namespace {

const QChar kNul(0);
const QString kErased(64, QChar(0xFF));

QString cut() { return QLatin1Char(' ') + textCutWord(); }

TEST(ManifestTexts, ControlCharactersAreBlanksAndHideNothing)
{
    const struct {
        QString stored, line, lines;
    } cases[] = {
        {QStringLiteral("Vaccines") + kNul + QStringLiteral("Shelf 4"), QStringLiteral("Vaccines Shelf 4"),
         QStringLiteral("Vaccines Shelf 4")},
        {QString(3, kNul) + QStringLiteral("after"), QStringLiteral("   after"), QStringLiteral("   after")},
        {QStringLiteral("a\tb\r\nc\x1b[2Jd\x7f" "e"), QStringLiteral("a b  c [2Jd e"), QStringLiteral("a b\r\nc [2Jd e")},
        {QStringLiteral("C1") + QChar(0x85) + QStringLiteral("x") + QChar(0x9F), QStringLiteral("C1 x "), QStringLiteral("C1 x ")},
        // Every other character stays: accents, the erased byte, format characters.
        {QStringLiteral("Kühlraum ÿ é") + QChar(0x200D) + QStringLiteral("€"), QStringLiteral("Kühlraum ÿ é") + QChar(0x200D) + QStringLiteral("€"),
         QStringLiteral("Kühlraum ÿ é") + QChar(0x200D) + QStringLiteral("€")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(showableText(c.stored), c.line) << c.stored.toStdString();
        EXPECT_EQ(showableLines(c.stored), c.lines) << c.stored.toStdString();
        EXPECT_EQ(showableText(c.stored).size(), c.stored.size());
    }
}

TEST(ManifestTexts, AnErasedOrEmptyOwnerPageIsNotSet)
{
    const struct {
        QString stored;
        QString shown;
    } cases[] = {
        {kErased, QStringLiteral("Not Set")},
        {kErased + kNul, QStringLiteral("Not Set")},
        {QString(10, QChar(0xFF)), QStringLiteral("Not Set")},
        // Part of a page read as NULs, or kept with blanks between: erased memory all the same.
        {QString(30, QChar(0xFF)) + QString(2, kNul) + QString(32, QChar(0xFF)), QStringLiteral("Not Set")},
        {QString(32, QChar(0xFF)) + QString(32, QLatin1Char(' ')) + QString(32, QChar(0xFF)), QStringLiteral("Not Set")},
        {QString(), QStringLiteral("Not Set")},
        {QStringLiteral("   "), QStringLiteral("Not Set")},
        {QString(64, kNul), QStringLiteral("Not Set")},
        {QStringLiteral(" Kestraven  ") + kNul, QStringLiteral("Kestraven")},
        {QStringLiteral("Owner") + kNul + QStringLiteral("Dept 7"), QStringLiteral("Owner Dept 7")},
        {QStringLiteral("ÿ Kestraven"), QStringLiteral("ÿ Kestraven")},
        // A file may hold more than a logger's 64 characters: cut where the page ends.
        {QString(64, QLatin1Char('o')) + QStringLiteral("rest"), QString(64, QLatin1Char('o')) + cut()},
        {QStringLiteral("Owner").leftJustified(70, QLatin1Char(' ')), QStringLiteral("Owner")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ownerManifestText(c.stored), c.shown) << c.stored.toStdString();
    EXPECT_TRUE(isErasedMemoryText(kErased));
    EXPECT_TRUE(isErasedMemoryText(QString(32, kNul)));
    EXPECT_FALSE(isErasedMemoryText(QString()));
    EXPECT_FALSE(isErasedMemoryText(QStringLiteral("   ")));
    EXPECT_FALSE(isErasedMemoryText(kErased + QLatin1Char('a')));
}

TEST(ManifestTexts, UserManifestsAreCutWhereALoggerEnds)
{
    TagSetup four;
    four.logger_type = 14;
    const QString first = QString(64, QLatin1Char('1')), second = QStringLiteral("two").leftJustified(64),
                  third = QString(64, QLatin1Char(' ')), fourth = QString(258, QLatin1Char('4'));
    four.User_Manifest_Text = first + second + third + fourth;
    const QStringList whole = {first, QStringLiteral("two"), QString(), fourth};
    EXPECT_EQ(userManifestLines(four), whole);
    EXPECT_EQ(userManifestWhole(four), four.User_Manifest_Text);

    // Past the 450 characters a logger holds: cut, the word at the end of the last line.
    four.User_Manifest_Text += QStringLiteral("five hundred");
    EXPECT_EQ(userManifestLines(four), QStringList({first, QStringLiteral("two"), QString(), fourth + cut()}));
    EXPECT_EQ(userManifestWhole(four), first + second + third + fourth + cut());
    // Blanks past it are no more than padding.
    four.User_Manifest_Text = first + QString(500, QLatin1Char(' '));
    EXPECT_EQ(userManifestLines(four), QStringList({first, QString(), QString(), QString()}));
    EXPECT_EQ(userManifestWhole(four), first);
    // A NUL hides nothing; an erased manifest is empty.
    four.User_Manifest_Text = QStringLiteral("Vaccines") + kNul + QStringLiteral("Shelf 4") + kNul;
    EXPECT_EQ(userManifestLines(four).first(), QStringLiteral("Vaccines Shelf 4"));
    four.User_Manifest_Text = QString(450, QChar(0xFF));
    EXPECT_EQ(userManifestLines(four), QStringList({QString(), QString(), QString(), QString()}));
    EXPECT_EQ(userManifestWhole(four), QString());

    // The two-line manifest of 67: lines 1-35 and 36-67, without their trailing blanks.
    TagSetup two;
    two.logger_type = 2;
    two.manifest_text = QStringLiteral("  Line one").leftJustified(35) + QStringLiteral("Line") + kNul + QStringLiteral("two");
    EXPECT_EQ(userManifestLines(two), QStringList({QStringLiteral("  Line one"), QStringLiteral("Line two")}));
    two.manifest_text = QString(35, QLatin1Char('a')) + QString(32, QLatin1Char('b')) + QStringLiteral("c");
    EXPECT_EQ(userManifestLines(two), QStringList({QString(35, QLatin1Char('a')), QString(32, QLatin1Char('b')) + cut()}));
    EXPECT_EQ(userManifestWhole(two), QString(35, QLatin1Char('a')) + QString(32, QLatin1Char('b')) + cut());
}

} // namespace

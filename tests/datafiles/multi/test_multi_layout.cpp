/*
 * Writes the logger, comment and horizontal-line tables of each listed logger type as one line of
 * text apiece, joins the three lines and compares their SHA-256 with a stored digest. A changed
 * table name, primary index, column name, type number, size or column order changes that text and
 * so the digest. The digest shows only that something moved, not what, so the failure message adds
 * the logger type.
 */
#include "datafiles/multichannel/multi_schema.h"
#include "platform/jet/jet_types.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

using namespace kalvix;
using namespace kalvix::multichannel;

namespace {

// A table T with index P on field F and one column A of type 4 and size 8 becomes "T[P:F] A:4:8".
// The type goes in as its enum number, so renumbering the enum also changes the digest.
QString describe(const jet::TableDef& t)
{
    QString text = t.name + QLatin1Char('[') + t.primaryIndexName + QLatin1Char(':') + t.primaryIndexField
                 + QLatin1Char(']');
    for (const auto& f : t.fields)
        text += QStringLiteral(" %1:%2:%3").arg(f.name).arg(int(f.type)).arg(f.size);
    return text;
}

} // namespace

// Files already written hold these exact columns: names, types and order of every table of
// every family must never drift, whatever shape the code that declares them takes.
TEST(MultiLayoutFingerprint, EveryFamilyKeepsItsColumns)
{
    struct Case {
        int type;
        const char* sha256;
    };
    const Case cases[] = {
        {11, "81228a12d4b2032253cf02b815e2c1145361c0951c3a6d842bfa5786477327fc"},
        {12, "81228a12d4b2032253cf02b815e2c1145361c0951c3a6d842bfa5786477327fc"},
        {13, "81228a12d4b2032253cf02b815e2c1145361c0951c3a6d842bfa5786477327fc"},
        {22, "81228a12d4b2032253cf02b815e2c1145361c0951c3a6d842bfa5786477327fc"},
        {23, "81228a12d4b2032253cf02b815e2c1145361c0951c3a6d842bfa5786477327fc"},
        {19, "8a7a8ed3d6d470fc0fc7a04e8235049f3418c18cbaae401da8c36b1692d0a758"},
        {20, "7c9cece326ed9372988038081c829b9b67ed369141ea3f9992141e83ba1ed04d"},
        {21, "7c9cece326ed9372988038081c829b9b67ed369141ea3f9992141e83ba1ed04d"},
        {18, "3422d9e96ed1d53b800d4f3035c8756e9d9068d7017e6f5f39b2bae50875f482"},
    };
    for (const Case& c : cases) {
        const auto layout = multiLayout(c.type);
        // The layout is dereferenced below, so a type without one ends the test here, whereas a
        // wrong digest lets the remaining types run.
        ASSERT_TRUE(layout) << c.type;
        const QString text = describe(layout->loggerTable) + QLatin1Char('\n') + describe(layout->commentTable)
                           + QLatin1Char('\n') + describe(layout->horizontalLineTable);
        EXPECT_EQ(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().toStdString(),
                  std::string(c.sha256))
            << "type " << c.type;
    }
}

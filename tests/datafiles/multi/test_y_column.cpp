#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/y_column_codec.h"

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::multichannel;

// Channel 9 keeps the raw counts, so a column's digits are seen exactly as read.
TEST(YColumnDecode, EveryDigitIsCheckedAndReadingsKeepTheirCounts)
{
    struct Case {
        const char* what;
        QString text;
        bool ok;
        QVector<float> expected;   // the readings, padded to the sample count with zeros
    };
    const Case cases[] = {
        {"upper and lower case digits", QStringLiteral("00FF2b107FFF"), true, {255.0f, 11024.0f, 32767.0f, 0.0f}},
        {"empty marker", QString(QChar(0)), true, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"letter past F in the first digit", QStringLiteral("G000"), false, {}},
        {"space in the last digit of the second reading", QStringLiteral("00010 0 "), false, {}},
        {"character code 0 inside a reading", QStringLiteral("00") + QChar(0) + QStringLiteral("1"), false, {}},
        {"wide letter that looks like a digit", QStringLiteral("000") + QChar(0xFF21), false, {}},
        {"digit plus 128", QStringLiteral("000") + QChar(0xB1), false, {}},
        {"blank text", QStringLiteral("    "), true, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"digit plus 128 in the low byte", QStringLiteral("000") + QChar(0x0130), false, {}},
        {"text not a whole number of readings", QStringLiteral("00010"), false, {}},
        {"more readings than sample times", QStringLiteral("00000000000000000000"), false, {}},
    };
    for (const Case& c : cases) {
        TraceRecord trace = TraceRecord::empty();
        trace.XData = {1.0, 2.0, 3.0, 4.0};
        const auto error = Transfer_YData(trace, c.text, 9, 0, 0, nullptr);
        EXPECT_EQ(!error.has_value(), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(trace.y(9), c.expected) << c.what;
        }
        // The same text as single bytes (as long columns are read from a file) decodes alike.
        const QByteArray latin1 = c.text.toLatin1();
        if (QString::fromLatin1(latin1) != c.text)
            continue;
        TraceRecord fromBytes = TraceRecord::empty();
        fromBytes.XData = trace.XData;
        const auto byteError = Transfer_YData(fromBytes, QLatin1StringView(latin1), 9, 0, 0, nullptr);
        EXPECT_EQ(byteError, error) << c.what;
        EXPECT_EQ(fromBytes.y(9), trace.y(9)) << c.what;
    }
}

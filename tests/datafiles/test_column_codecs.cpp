/*
 * Checks the conversions between values in memory and the texts a data file stores for them:
 * column check values, sample times, reader and temperature logs, raw bytes and the record
 * checksum. Many expectations are fixed texts or numbers, so a mistake made alike in an encoder
 * and its decoder still shows, which a round trip alone would miss. Malformed or out-of-range
 * input has to be refused with an empty result. The cases build their own data and can run in any
 * order; the last one changes the process-wide default locale and leaves it at C.
 */
#include "datafiles/codecs/column_codecs.h"
#include "datafiles/singletrace/record_checksum.h"
#include "datafiles/storable_times.h"
#include "shell/download_refusals.h"
#include "shell/helpers/date_texts.h"
#include "shell/ole_date.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <vector>

using namespace kalvix;

TEST(ColumnCrc, MatchesTheCheckValuesOfTheColumnTexts)
{
    struct Case {
        QString text;
        qint32 crc;
    };
    // The first row is the standard check value of the CRC that starts at FFFF with the reflected
    // polynomial A001. An empty text never enters the loop, so it keeps the start value, 65535.
    const Case cases[] = {
        {QStringLiteral("123456789"), 0x4B37},
        {QString(), 65535},
        {kEmptyColumnMarker, 16575},              // a hidden channel's column
        {QString(40000, QLatin1Char('A')), 10897}, // long columns are checked too
        {QString(QChar(0x20AC)), 57534},          // the euro sign has the single-byte code 80
        {QString(QChar(0xE9)), 52862},
        {QString(QChar(0x4E00)), 0},              // no single-byte code
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRC16_Of_String(c.text), c.crc) << c.text.left(12).toStdString();
        // The same characters as single bytes (long texts read from a file come so).
        const QByteArray latin1 = c.text.toLatin1();
        // Latin-1 has no euro sign or U+4E00, so those texts do not survive the trip and have no
        // byte form to compare; U+00E9 does and is checked both ways.
        if (QString::fromLatin1(latin1) == c.text) {
            EXPECT_EQ(CRC16_Of_String(QLatin1StringView(latin1)), c.crc) << c.text.left(12).toStdString();
        }
    }
}

// The check value of every column is computed several characters at a time; a bit-by-bit
// CRC of the single-byte codes must agree wherever ASCII and code-page characters meet.
TEST(ColumnCrc, AgreesWithABitwiseCrcOnMixedTexts)
{
    // The plain form of the same CRC: start at FFFF, take each byte in low bit first, no final
    // inversion. The cast to quint8 keeps a byte such as E9 from being sign-extended into the
    // upper half.
    const auto bitwise = [](const QByteArray& bytes) {
        quint16 crc = 0xFFFF;
        for (const char ch : bytes) {
            crc ^= quint8(ch);
            for (int b = 0; b < 8; ++b)
                crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
        }
        return qint32(crc);
    };
    // The two arrays run in parallel: codes[j] holds the single-byte codes of pieces[j], so a
    // piece added to one needs its partner at the same index. Their differing lengths shift the
    // code-page characters to varying offsets within a block.
    const QString pieces[] = {QStringLiteral("0A1F"), QStringLiteral("x"), QString(QChar(0xE9)),
                              QStringLiteral("FFFF00"), QString(QChar(0x20AC)), QStringLiteral("7"), QStringLiteral("Zz")};
    const QByteArray codes[] = {"0A1F", "x", "\xE9", "FFFF00", "\x80", "7", "Zz"};
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    quint32 seed = 12345;
    for (int round = 0; round < 300; ++round) {
        QString text;
        QByteArray bytes;
        // From 0 to 22 pieces; the empty text is among them, in round 0 and every 23rd round after
        // it.
        const int parts = round % 23;
        for (int k = 0; k < parts; ++k) {
            seed = seed * 1103515245u + 12345u;
            const size_t j = (seed >> 16) % std::size(pieces);
            text += pieces[j];
            bytes += codes[j];
        }
        EXPECT_EQ(CRC16_Of_String(text), bitwise(bytes)) << text.toStdString();
        const QByteArray latin1 = text.toLatin1();
        if (QString::fromLatin1(latin1) == text) {
            EXPECT_EQ(CRC16_Of_String(QLatin1StringView(latin1)), bitwise(bytes)) << text.toStdString();
        }
    }
}

TEST(SampleTimeColumn, EncodesSecondsFromTheYear2000)
{
    struct Case {
        double day;
        const char* hex;
    };
    const double e2000 = oledate::kE2000;
    // The column holds a signed 32-bit count of seconds as eight hex digits: one day is 86400 =
    // 00015180, one second before 2000 is -1 = FFFFFFFF, and 7FFFFFFF is the largest.
    const Case cases[] = {
        {e2000, "00000000"},
        {e2000 - 1.0 / 86400, "FFFFFFFF"},
        {e2000 + 1.0, "00015180"},
        {e2000 + 1.4 / 86400, "00000001"},   // to the nearest second
        {e2000 + 2147483647.0 / 86400, "7FFFFFFF"},
    };
    for (const Case& c : cases) {
        const auto hex = encodeXData({c.day});
        ASSERT_TRUE(hex) << c.hex;
        EXPECT_EQ(*hex, QString::fromLatin1(c.hex));
        const auto back = decodeXData(hex->toLower(), 1);
        ASSERT_TRUE(back);
        // Compared in seconds, not as days, because 1.4 s was stored as 1 s and the day values
        // differ.
        EXPECT_EQ(oledate::secondsBetween(e2000, back->at(0)), oledate::secondsBetween(e2000, c.day)) << c.hex;
    }
    // A time that would read back on the other side of 2000 is refused, not written wrongly.
    QString error;
    // 2147483648 would be written as 80000000, which reads back as -2147483648, a time in 1931.
    EXPECT_FALSE(encodeXData({e2000 + 2147483648.0 / 86400}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(encodeXData({std::nan("")}));
    EXPECT_FALSE(decodeXData(QStringLiteral("0000000G"), 1));
    // Eight digits hold one time; a count that does not match the text's length is refused.
    EXPECT_FALSE(decodeXData(QStringLiteral("00000000"), 2));
    // The same from single bytes: every digit checked, bytes above 127 included.
    EXPECT_EQ(decodeXData(QLatin1StringView("000151800000000a"), 2), decodeXData(QStringLiteral("000151800000000A"), 2));
    EXPECT_FALSE(decodeXData(QLatin1StringView("0000000G"), 1));
    // A check that dropped the top bit would take this byte for the digit 0.
    EXPECT_FALSE(decodeXData(QLatin1StringView("0000000\xB0"), 1));   // '0' + 128
    EXPECT_FALSE(decodeXData(QLatin1StringView("00000000"), 2));
}

// A read asks the column's own limit before it keeps a time: whatever it takes, the save
// writes; whatever it refuses, the save would refuse too. The refusal names the first time
// that does not fit.
TEST(SampleTimeColumn, AReadRefusesExactlyTheTimesTheSaveRefuses)
{
    const double second = 1.0 / 86400;
    const double first = firstStorableSampleTime(), last = lastStorableSampleTime();
    // The limits lie 2^31 seconds before 2000 and 2^31 - 1 seconds after it.
    EXPECT_EQ(Display_Date_Time_Text(first), Display_Date_Time_Text(QDateTime(QDate(1931, 12, 13), QTime(20, 45, 52))));
    EXPECT_EQ(Display_Date_Time_Text(last), Display_Date_Time_Text(QDateTime(QDate(2068, 1, 19), QTime(3, 14, 7))));
    const double y2070 = oledate::fromMoment(QDate(2070, 1, 1), QTime(0, 0));
    // The encoder itself is the measure here. last + 0.4 s still rounds to the last storable
    // second, while last + 1 s does not fit.
    for (const double t : {first, last, last + 0.4 * second, last + second, first - second, y2070, 0.0, -1e300,
                           std::nan(""), HUGE_VAL, oledate::kE2000}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(sampleTimeStorable(t), encodeXData({t}).has_value());
    }
    EXPECT_TRUE(timesBeyondFileRefusal(std::vector<double>{first, oledate::kE2000, last}).isEmpty());
    // Two of these times do not fit; the text must name 2070, which comes first among them, though
    // not first in the list.
    EXPECT_EQ(timesBeyondFileRefusal(std::vector<double>{oledate::kE2000, y2070, last + second}),
              timeBeyondFileText(y2070, first, last));
    // In words whose year is whole, whatever the locale's short form.
    EXPECT_TRUE(timesBeyondFileRefusal(std::vector<double>{y2070}).contains(QStringLiteral("2070")));
    // A time that is no date at all is named as the number it is.
    EXPECT_TRUE(timesBeyondFileRefusal(std::vector<double>{std::nan("")}).contains(QStringLiteral("nan")));

    // Reader-log dates count from 2005: 2070 fits there, 2074 does not.
    KeyedCollection<ReaderLogClass> log;
    log.add(ReaderLogClass{y2070, QStringLiteral("Acme")}, QStringLiteral("0"));
    EXPECT_TRUE(timesBeyondFileRefusal({}, &log).isEmpty());
    const double y2074 = oledate::fromMoment(QDate(2074, 1, 1), QTime(0, 0));
    log.add(ReaderLogClass{y2074, QStringLiteral("Acme")}, QStringLiteral("1"));
    EXPECT_EQ(timesBeyondFileRefusal({}, &log),
              timeBeyondFileText(y2074, firstStorableReaderLogDate(), lastStorableReaderLogDate()));
    for (const double t : {firstStorableReaderLogDate(), lastStorableReaderLogDate(), y2074,
                           firstStorableReaderLogDate() - second}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(readerLogDateStorable(t), encodeReaderLog({{t, QStringLiteral("Acme")}}).has_value());
    }
}

TEST(ReaderLogColumn, RoundTripsEntriesWithTheirNames)
{
    // A log begins with its entry count as two hex digits, so an empty one is the count alone.
    EXPECT_EQ(encodeReaderLog({}).value(), QStringLiteral("00"));
    const auto empty = parseReaderLog(QStringLiteral("00"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());

    const double when = oledate::kE2005 + 10.25;
    const QVector<ReaderLogEntry> entries{{when, QStringLiteral("  Acme Ltd ")},
                                          {oledate::kE2005, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234")}};
    const auto hex = encodeReaderLog(entries);
    ASSERT_TRUE(hex);
    // Each entry takes 64 digits: 8 for the seconds since 2005 and 56 for a name of 28 characters.
    EXPECT_EQ(hex->size(), 2 + 2 * 64);
    EXPECT_TRUE(hex->startsWith(QStringLiteral("02000D8360")));   // 10.25 days = 885600 s
    const auto back = parseReaderLog(*hex);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2);
    // The name is trimmed, then padded on the left: eight characters of text come back behind 20
    // spaces.
    EXPECT_EQ(back->at(0).name, QStringLiteral("Acme Ltd").rightJustified(28, QLatin1Char(' ')));
    EXPECT_DOUBLE_EQ(back->at(0).date, when);
    EXPECT_EQ(back->at(1).name, QStringLiteral("CDEFGHIJKLMNOPQRSTUVWXYZ1234"));   // the last 28

    EXPECT_FALSE(parseReaderLog(QStringLiteral("01") + hex->mid(2)));        // more entries than the count
    EXPECT_FALSE(parseReaderLog(QStringLiteral("0Z")));
    // The count has one byte, so 255 entries are the most it can tell.
    EXPECT_FALSE(encodeReaderLog(QVector<ReaderLogEntry>(256, entries[0])));
}

TEST(TemperatureLogColumn, SpansMinus200To400Degrees)
{
    // The time passed in belongs to the last value, and earlier ones step back by the interval:
    // with 0.5 days, the first of three lies at 40000 - 2 * 0.5 = 39999.
    const auto log = decodeTemperatureLog(QStringLiteral("8000FFFF0000"), 40000.0, 3, 0.5);
    ASSERT_TRUE(log);
    EXPECT_FLOAT_EQ(log->values[0], 100.0f);
    EXPECT_FLOAT_EQ(log->values[1], 400.0f);
    EXPECT_FLOAT_EQ(log->values[2], -200.0f);
    EXPECT_DOUBLE_EQ(log->times[2], 40000.0);
    EXPECT_DOUBLE_EQ(log->times[0], 39999.0);
    EXPECT_FALSE(decodeTemperatureLog(QStringLiteral("8000"), 40000.0, 2, 0.5));
}

TEST(ByteTexts, HexAndCharacterFormsRoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString hex = bytesToHexText(all);
    EXPECT_TRUE(hex.startsWith(QStringLiteral("000102")));
    EXPECT_TRUE(hex.endsWith(QStringLiteral("FEFF")));
    EXPECT_EQ(hexTextToBytes(hex.toLower(), 256), all);
    EXPECT_EQ(charTextToBytes(bytesToCharText(all), 256), all);
    bool ok = true;
    // A text too short for the bytes asked for is filled up with zeros and reported through ok.
    EXPECT_EQ(hexTextToBytes(QStringLiteral("41"), 2, &ok), QByteArray("A\0", 2));
    EXPECT_FALSE(ok);
}

TEST(RecordChecksum, ReducesLikeTheStoredSixteenBitValue)
{
    struct Case {
        qint64 sum;
        qint32 stored;
    };
    // Sums within the signed 16-bit range stay as they are, 32767 included. Beyond it the
    // remainder by 32767 is kept with its sign: 40000 - 32767 = 7233, and 65534 leaves 0.
    const Case cases[] = {{0, 0}, {32767, 32767}, {32768, 1}, {65534, 0}, {40000, 7233}, {-32768, -32768}, {-40000, -7233}};
    for (const Case& c : cases)
        EXPECT_EQ(Reduce_Record_Checksum(c.sum), c.stored) << c.sum;

    RecordChecksum sum;
    QString text = QStringLiteral("AB") + QChar(0);
    // Character codes are added up, so the zero character adds nothing, and the caller's text is
    // emptied on the way.
    sum.Add_To_Checksum(text, false);
    EXPECT_EQ(sum.sum(), 65 + 66);
    EXPECT_TRUE(text.isEmpty());
    QString longText(32768, QLatin1Char('A'));
    sum.Add_To_Checksum(longText, true);   // skipped
    EXPECT_EQ(sum.sum(), 65 + 66);
}

TEST(RecordChecksum, NumberAndDateTextsIgnoreTheLocale)
{
    // A function, not a finished text, so that each form is made anew under every locale set
    // below.
    struct Case {
        QString (*form)();
        const char* text;
    };
    const Case cases[] = {
        {[] { return RecordChecksum::Checksum_Single_Text(12.5f); }, "12.5"},
        {[] { return RecordChecksum::Checksum_Single_Text(0.1f); }, "0.1"},
        {[] { return RecordChecksum::Checksum_Single_Text(-2.25f); }, "-2.25"},
        {[] { return RecordChecksum::Checksum_Number_Text(1234567); }, "1234567"},
        {[] { return RecordChecksum::Checksum_Seconds_Text(39877.5 + 1.0 / 86400); }, "3445416001"},
        {[] { return RecordChecksum::Checksum_Seconds_Text(1.0 / 1440); }, "60"},
        {[] { return Invariant_Date_Text(oledate::fromMoment(QDate(2009, 3, 5), QTime(14, 7, 9))); }, "05 Mar 2009 14:07:09"},
        {[] { return Invariant_Date_Text(std::nan("")); }, "?"},
        {[] { return Invariant_Date_Text(QStringLiteral("2009-03-05T14:07:09")); }, "05 Mar 2009 14:07:09"},
        {[] { return Invariant_Date_Text(QStringLiteral("not a date")); }, "?"},
    };
    // German and French write a decimal comma and their own month names, so a form that followed
    // the locale would differ from the expected text.
    for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France),
                                  QLocale::c()}) {
        QLocale::setDefault(locale);
        for (const Case& c : cases)
            EXPECT_EQ(c.form(), QString::fromLatin1(c.text)) << locale.name().toStdString();
    }
    QLocale::setDefault(QLocale::c());

    QString withComma = QStringLiteral("12,5,1");
    // Only the first comma changes, and the argument itself is altered as well as returned.
    EXPECT_EQ(Comma_To_Point(withComma), QStringLiteral("12.5,1"));
    EXPECT_EQ(withComma, QStringLiteral("12.5,1"));
}

// A humidity button's dew point that an earlier release stored in degrees F (read, or stored
// again, while degrees F were shown) is told apart from a sound one by the temperature and
// humidity stored beside it, and is put back as the download read it; a dew point that neither
// explains is left alone.
#include "datafiles/multi/multi_fixture.h"
#include "datafiles/multichannel/dew_point_mend.h"
#include "datafiles/multichannel/multi_open.h"
#include "datafiles/multichannel/multi_save.h"
#include "shell/helpers/temperature.h"
#include "shell/strings.h"

#include <gtest/gtest.h>

#include <functional>

namespace kalvix::test::multi {
namespace {

using multichannel::DewPointFinding;
using multichannel::mendDewPointStoredInFahrenheit;

float storedDewPoint(float value) { return onGrid(value, 101, 0); }

// The dew point as the read works it out from the stored temperature and humidity.
QVector<float> dewPointsOf(const TraceRecord& t)
{
    QVector<float> d(t.XData.size());
    for (qsizetype i = 0; i < d.size(); ++i)
        d[i] = storedDewPoint(*dewPointOf(t.y(1)[i], t.y(2)[i]));
    return d;
}

// What an earlier release stored after `conversions` saves of the download shown in degrees F.
QVector<float> convertedTimes(QVector<float> dew, int conversions)
{
    for (int k = 0; k < conversions; ++k)
        for (float& v : dew)
            v = storedDewPoint(float(celsiusToFahrenheit(v)));
    return dew;
}

// A humidity button's download with its real dew point: cold air, so that the dew points lie
// below freezing and on both sides of -40 once converted.
Download soundHumidityDownload(int readings = 60)
{
    Download d = humidityDownload(readings);
    for (int i = 0; i < readings; ++i) {
        d.trace.y(1)[i] = onGrid(float(-30.0 + 0.9 * i), 100, 0);
        d.trace.y(2)[i] = onGrid(float(20.0 + (i * 7) % 75), 8, 0);
    }
    d.trace.y(3) = dewPointsOf(d.trace);
    return d;
}

TEST(DewPointMend, TellsSoundFromStoredInFahrenheitAndMendsOnlyThat)
{
    const Download sound = soundHumidityDownload();
    const QVector<float> read = sound.trace.y(3);
    const struct {
        const char* name;
        int conversions;
        DewPointFinding finding;
    } cases[] = {
        {"sound", 0, DewPointFinding::Sound},
        {"read in F and saved", 1, DewPointFinding::StoredInFahrenheit},
        {"stored in F twice", 2, DewPointFinding::StoredInFahrenheit},
        {"stored in F three times (some at the scale's end)", 3, DewPointFinding::StoredInFahrenheit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraceRecord t = sound.trace;
        t.y(3) = convertedTimes(read, c.conversions);
        const auto check = mendDewPointStoredInFahrenheit(sound.dataSet, t);
        EXPECT_EQ(check.finding, c.finding);
        EXPECT_EQ(check.conversions, c.conversions);
        EXPECT_EQ(t.y(3), read);
        // The other channels are the readings they were.
        EXPECT_EQ(t.y(1), sound.trace.y(1));
        EXPECT_EQ(t.y(2), sound.trace.y(2));
    }
}

TEST(DewPointMend, AHumidityHeldAtItsLimitIsMendedByUndoingTheConversion)
{
    Download d = soundHumidityDownload();
    // The read's humidity was above 100 % (the open holds it at 99.996): its dew point was
    // worked out from more than the file keeps.
    d.trace.y(2)[5] = 99.996f;
    d.trace.y(3)[5] = storedDewPoint(*dewPointOf(d.trace.y(1)[5], 101.2f));
    const QVector<float> read = d.trace.y(3);
    TraceRecord t = d.trace;
    t.y(3) = convertedTimes(read, 1);
    EXPECT_EQ(mendDewPointStoredInFahrenheit(d.dataSet, t).finding, DewPointFinding::StoredInFahrenheit);
    EXPECT_NEAR(t.y(3)[5], read[5], 0.0101);
    t.y(3)[5] = read[5];
    EXPECT_EQ(t.y(3), read);
}

TEST(DewPointMend, WhatNeitherExplainsIsLeftAsItIs)
{
    const Download sound = soundHumidityDownload();
    const struct {
        const char* name;
        std::function<void(Download&)> change;
    } cases[] = {
        {"one dew point off", [](Download& d) { d.trace.y(3)[7] += 0.5f; }},
        {"one in F among degrees C", [](Download& d) { d.trace.y(3)[7] = storedDewPoint(float(celsiusToFahrenheit(d.trace.y(3)[7]))); }},
        {"channels of another kind", [](Download& d) { graphInfo(d.dataSet).item(3).InputType = 102; }},
        {"no humidity stored", [](Download& d) { graphInfo(d.dataSet).item(2).ShowOnGraph = false; }},
        {"a temperature button", [](Download& d) { std::get<iButton_Class>(d.dataSet).logger_type = 12; }},
        {"readings cut short", [](Download& d) { d.trace.y(2).resize(10); }},
        {"every humidity at its limit", [](Download& d) { d.trace.y(2).fill(99.996f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Download d = sound;
        d.trace.y(3) = convertedTimes(sound.trace.y(3), 1);
        c.change(d);
        TraceRecord t = d.trace;
        EXPECT_EQ(mendDewPointStoredInFahrenheit(d.dataSet, t).finding, DewPointFinding::NotTold);
        EXPECT_EQ(t, d.trace);
    }
}

// A file an earlier release saved with the dew point in degrees F opens with it mended and
// says so in the interface language, naming the file, which is left as it is.
TEST_F(MultiFileTest, AnOpenMendsADewPointStoredInFahrenheitAndSaysSo)
{
    ASSERT_GE(Install_Language_Files(), 0);
    for (const int language : {kLanguageEnglish, kLanguageGerman}) {
        SCOPED_TRACE(language);
        setCurrentLanguageOffset(language);
        Download d = soundHumidityDownload();
        const QVector<float> read = d.trace.y(3);
        d.trace.y(3) = convertedTimes(read, 1);
        makeCurrent(d);
        const QString path = dataFileOf(d);
        QFile::remove(path);
        ASSERT_EQ(multichannel::Save_Multi_Data_File(readings()), -1) << m_prompts.messageTexts().join('|').toStdString();
        Release_Logger_Collections();
        const QByteArray before = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const qsizetype said = m_prompts.messages().size();
        ASSERT_TRUE(multichannel::Open_Selected_dB(path, 1));
        EXPECT_EQ(Trace_Data().back().y(3), read);
        ASSERT_EQ(m_prompts.messages().size(), said + 1);
        const QString words = Language_Text(QStringLiteral("FILE_OPEN"), QStringLiteral("DEW_POINT_STORED_IN_F"));
        EXPECT_FALSE(words.isEmpty());
        EXPECT_EQ(m_prompts.messages().last().text, words + QStringLiteral("\n\n") + QDir::toNativeSeparators(path));
        EXPECT_EQ(m_prompts.messages().last().icon, PromptIcon::Information);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);

        // A sound download opens in silence.
        Release_Logger_Collections();
        d.trace.y(3) = read;
        makeCurrent(d);
        QFile::remove(path);
        ASSERT_EQ(multichannel::Save_Multi_Data_File(readings()), -1);
        Release_Logger_Collections();
        const qsizetype before2 = m_prompts.messages().size();
        ASSERT_TRUE(multichannel::Open_Selected_dB(path, 1));
        EXPECT_EQ(Trace_Data().back().y(3), read);
        EXPECT_EQ(m_prompts.messages().size(), before2);
        Release_Logger_Collections();
    }
    setCurrentLanguageOffset(kLanguageEnglish);
}

} // namespace
} // namespace kalvix::test::multi

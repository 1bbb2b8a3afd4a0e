/*
 * Saves a made-up download of each logger family, opens the file again and compares the result
 * with what was in memory, after asStored has reset what the file does not keep. The logger
 * collection, the trace data and appConfig are state shared by saving and opening, so both tests
 * empty the collection and traces in between; otherwise they could compare leftovers instead of
 * what the file holds. One test follows a single download through, the other checks which rows
 * remain after three saves.
 */
#include "multi_fixture.h"

#include "datafiles/codecs/column_codecs.h"
#include "datafiles/multichannel/multi_open.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/multichannel/multi_schema.h"

#include <QDir>

using namespace kalvix;
using namespace kalvix::multichannel;
using namespace kalvix::test::multi;

namespace {

// What a stored download gives back: the fields a file does not keep are left at their
// initial values, and the few texts the writer trims come back trimmed.
DataSet asStored(DataSet ds)
{
    // The branch is chosen at compile time because each one names members that the other classes
    // need not have.
    std::visit([](auto& d) {
        using T = std::decay_t<decltype(d)>;
        for (auto& g : d.Graph_Info) {
            g.MaxRecordedValue = 0;
            g.MinRecordedValue = 0;
        }
        if constexpr (std::is_same_v<T, iButton_Class>) {
            d.UserCal.clear();
            d.Enclosure_Compensated = 0;
        } else if constexpr (std::is_same_v<T, QM46xMk3TagClass>) {
            d.Temp_Channel.reset();
            d.Date_Of_Manufacture = 0;
            d.TempChecksum = 0;
            d.LEDblinkRate = 0;
            d.PassCodeSet = false;
            d.SystemState = 0;
            auto& lp = *d.Log_Params;
            lp.Delayed_Start_Secs = 0;
            lp.FIFO_Memory = 0;
            lp.Alarm_Flags = 0;
            lp.Roll_Over_Occured = false;
            lp.Delay_Count_Down = 0;
            // The one field in this branch that is expected back as 1 rather than as zero, false
            // or empty.
            lp.ParameterCount = 1;
        } else {
            d.USER_CALIBRATION.clear();
            d.Low_Battery = d.OnBoardADC_Fitted = d.ExpansionADC_Fitted = d.LCD_Fitted = false;
            d.OnBoardRH_Fitted = d.OnBoard_Eeprom_Fitted = d.Expansion_Eeprom_Fitted = d.bad_cal = false;
            d.Log_Params->ScanRate = 0;
            d.Log_Params->WhenFullStopReading = false;
            d.Log_Params->Delayed_Start = 0;
            for (int n = 1; n <= d.Temp_Hum_Input.count(); ++n) {
                auto& c = d.Temp_Hum_Input.item(n);
                // A channel saved without an ID is expected back with its key as ID; an ID that is
                // present must return unchanged, spaces included.
                if (c.ID_String.isEmpty())
                    c.ID_String = channelKey(n);
                c.Alarm_Time2 = 0;
                c.Resolution = 0;
            }
            d.Frequency->ID_String = d.Frequency->ID_String.trimmed();
        }
    }, ds);
    // Legend positions come back as stored: one shorter than 3 characters, or one of a blank
    // comment, was stored as the empty-column marker and is read back as that marker.
    auto& info = graphInfo(ds);
    // Both limits are needed: channels past the family's comment count keep their legends as they
    // are, and item(n) must stay within the collection.
    for (int n = 1; n <= commentChannelCount(loggerType(ds)) && n <= info.count(); ++n) {
        auto& g = info.item(n);
        // The pairs hold pointers so that the assignment below reaches ds itself and not a copy.
        for (auto [comment, legend] : {std::pair{&g.Comment1, &g.Comment1LegendPositionXY_DegC},
                                       std::pair{&g.Comment2, &g.Comment2LegendPositionXY_DegC}}) {
            // With comment "door", legend "12" becomes the marker while "1,2" stays. With a
            // comment of spaces, even "1,2" becomes the marker.
            if (comment->trimmed().isEmpty() || legend->size() < 3)
                *legend = kEmptyColumnMarker;
        }
    }
    return ds;
}

// The sizes are asserted before the elements so that the indexing stays in range. A failed
// assertion leaves only this function; the calling test carries on.
void expectSameReadings(const TraceRecord& loaded, const TraceRecord& saved, const DataSet& ds, double tolerance)
{
    ASSERT_EQ(loaded.XData.size(), saved.XData.size());
    for (qsizetype i = 0; i < saved.XData.size(); ++i)
        ASSERT_NEAR(loaded.XData[i], saved.XData[i], 1e-8) << "sample " << i;
    for (int n = 1; n <= graphInfo(ds).count(); ++n) {
        if (!graphInfo(ds).item(n).ShowOnGraph) {
            EXPECT_EQ(loaded.y(n), QVector<float>(1, 0.0f)) << "a channel without readings keeps one zero";
            continue;
        }
        ASSERT_EQ(loaded.y(n).size(), saved.y(n).size()) << "channel " << n;
        for (qsizetype i = 0; i < saved.y(n).size(); ++i)
            ASSERT_NEAR(loaded.y(n)[i], saved.y(n)[i], tolerance) << "channel " << n << " reading " << i;
    }
}

// make is a plain function pointer, so the lambdas given for it below cannot capture anything.
struct RoundTripFamily {
    const char* name;
    Download (*make)();
    // A tolerance of 0.0 demands exactly equal readings.
    double tolerance;   // scaled network channels go through the electrical counts
};

class MultiRoundTrip : public MultiFileTest, public ::testing::WithParamInterface<RoundTripFamily> {};

TEST_P(MultiRoundTrip, SaveThenOpenGivesTheDownloadBack)
{
    const Download d = GetParam().make();
    makeCurrent(d);
    // Save_Multi_Data_File reports success as -1, so a truth test would not do here.
    ASSERT_EQ(Save_Multi_Data_File(readings()), -1) << m_prompts.messageTexts().join(" | ").toStdString();
    EXPECT_TRUE(appConfig().Download_Saved);
    EXPECT_FALSE(appConfig().Database_Busy);
    const qint32 type = loggerType(d.dataSet);
    const QString path = multiDataFilePath(folder(), type, typeString(d.dataSet), serialNo(d.dataSet));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(QDir(folder() + "/Temp").entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no working copy stays";

    // Taken before the release below empties the collection; asStored works on its own copy, so
    // the expectation outlives it.
    const DataSet expected = asStored(Logger_Collection().item(1));
    Release_Logger_Collections();
    Reset_Trace_Data();
    // Cleared so that the title checked below can only have come from opening the file.
    appConfig().Graph_Title.clear();
    ASSERT_TRUE(Open_Selected_dB(path, 1)) << m_prompts.messageTexts().join(" | ").toStdString();
    ASSERT_EQ(Logger_Collection().count(), 1);
    // The key holds the serial number untrimmed, while the trace further down carries it trimmed.
    EXPECT_EQ(Logger_Collection().keyAt(1), serialNo(d.dataSet) + "_r1_d0");
    EXPECT_EQ(appConfig().Opened_Logger_Type, type);
    EXPECT_FALSE(appConfig().File_Checksum_Failed);
    EXPECT_EQ(appConfig().Graph_Title, "Freezer 4");
    EXPECT_EQ(appConfig().Opened_File_Path, path);
    EXPECT_FALSE(QFile::permissions(path) & QFileDevice::WriteOwner)
        << "the opened file is left read-only";

    const DataSet& loaded = Logger_Collection().item(1);
    EXPECT_TRUE(loaded == expected);
    // Field groups one by one, so a difference shows where it is.
    EXPECT_TRUE(graphInfo(loaded) == graphInfo(expected));
    EXPECT_TRUE(horzLineInfo(loaded) == horzLineInfo(expected));
    // Not every download need have a reader log; where one is expected, the loaded set must have
    // it too, as it is dereferenced.
    if (readerLog(expected)) {
        EXPECT_TRUE(*readerLog(loaded) == *readerLog(expected));
    }
    ASSERT_EQ(Trace_Data().size(), 1u);
    expectSameReadings(Trace_Data()[0], d.trace, d.dataSet, GetParam().tolerance);
    EXPECT_EQ(Trace_Data()[0].Trace_Serial_No, serialNo(d.dataSet).trimmed());
}

TEST_P(MultiRoundTrip, SecondSaveOfTheSameDownloadReplacesIt)
{
    Download d = GetParam().make();
    makeCurrent(d);
    ASSERT_EQ(Save_Multi_Data_File(readings()), -1);
    // A second download of the same logger (another issue time) is a second row.
    Download other = d;
    // The copy must own its Log_Params: were they shared with d, this would shift d's issue time
    // as well and the two downloads would no longer differ.
    std::visit([](auto& x) { x.Log_Params->Issued_Time_Stamp += 1.0; }, other.dataSet);
    makeCurrent(other);
    ASSERT_EQ(Save_Multi_Data_File(readings()), -1);
    // The first download again, with a changed comment: it replaces its rows.
    graphInfo(d.dataSet).item(1).Comment1 = QStringLiteral("changed");
    // Only d carries the changed comment, since other was copied before the edit, so the two rows
    // can be told apart at the end.
    makeCurrent(d);
    ASSERT_EQ(Save_Multi_Data_File(readings()), -1) << m_prompts.messageTexts().join(" | ").toStdString();

    const QString path = multiDataFilePath(folder(), loggerType(d.dataSet), typeString(d.dataSet), serialNo(d.dataSet));
    Release_Logger_Collections();
    Reset_Trace_Data();
    ASSERT_TRUE(Open_Selected_dB(path, 1));
    ASSERT_TRUE(Open_Selected_dB(path, 2));
    // Three saves were made, so a third row would mean that the last one was added instead of
    // replacing the first.
    EXPECT_FALSE(Open_Selected_dB(path, 3)) << "two downloads, one row each";
    ASSERT_EQ(Logger_Collection().count(), 2);
    // Keyed by issue time so that the order of rows in the file does not matter. The lookups below
    // need the exact double, so a time that came back rounded would make at() throw.
    std::map<double, QString> comments;
    for (int i = 1; i <= 2; ++i)
        comments[*issuedTimeStamp(Logger_Collection().item(i))] = graphInfo(Logger_Collection().item(i)).item(1).Comment1;
    EXPECT_EQ(comments.at(*issuedTimeStamp(d.dataSet)), "changed");
    EXPECT_EQ(comments.at(*issuedTimeStamp(d.dataSet) + 1.0), graphInfo(other.dataSet).item(1).Comment1);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(EveryFamily, MultiRoundTrip,
    ::testing::Values(RoundTripFamily{"QM21T", [] { return buttonDownload(11); }, 0.0},
                      RoundTripFamily{"QM22T", [] { return buttonDownload(12); }, 0.0},
                      RoundTripFamily{"QM23T", [] { return buttonDownload(13); }, 0.0},
                      RoundTripFamily{"QM25TA", [] { return buttonDownload(22); }, 0.0},
                      RoundTripFamily{"QM26TA", [] { return buttonDownload(23); }, 0.0},
                      RoundTripFamily{"QM24TH", [] { return humidityDownload(); }, 0.0},
                      RoundTripFamily{"Mk3_460", [] { return mk3Download(20); }, 0.0},
                      RoundTripFamily{"Mk3_461", [] { return mk3Download(21); }, 0.0},
                      RoundTripFamily{"QM9000", [] { return networkDownload(); }, 0.02}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

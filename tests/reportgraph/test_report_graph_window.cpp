/*
 * Drives the report graph window, its axis dialog and the axis entry checks through Google Test,
 * with prompts answered by a script. Most tests share one path: the fixture puts a download into
 * the globals TAG_SETUP and Tag_Readings and sets appConfig(), Show_Report_Graph() opens the
 * window over them, and the test then acts on the window and reads its labels, view and messages.
 * Closing the window empties the readings, so a test that opens it several times fills them again
 * before each pass. The axis entry tests need no window; they work on local setups and plain
 * texts.
 */
#include "datafiles/save_file.h"
#include "platform/profile/ini_file.h"
#include "reportgraph/axis_settings.h"
#include "reportgraph/ui/logger_info_window.h"
#include "reportgraph/ui/report_graph_window.h"
#include "shell/command_states.h"
#include "shell/dispatcher_hooks.h"
#include "shell/helpers/number_texts.h"
#include "shell/ui/form_utils.h"
#include "serial/decode/readings_table.h"
#include "serial/decode/report_seam.h"
#include "shell/types/app_config.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/pdf/pdf_read_back.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QFileInfo>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

using namespace kalvix;
using namespace kalvix::reportgraph;

namespace {

// Fills TAG_SETUP and Tag_Readings with a 100-reading download, saved state as given.
class ReportWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The globals are copied before fill() overwrites them, so that TearDown can hand them
        // back to whatever runs next.
        m_oldSetup = TAG_SETUP;
        m_oldReadings = Tag_Readings;
        fill();
    }
    // The download; closing the window empties it again.
    static void fill()
    {
        TAG_SETUP = TagSetup();
        TAG_SETUP.logger_type = 3;
        // Times are counted in days: 10 / 1440 is ten minutes, and 46174.0 is midnight at the
        // start of 1 June 2026.
        TAG_SETUP.Sample_Rate = 10 / 1440.0;
        TAG_SETUP.Start_DateTime = 46174.0;
        TAG_SETUP.Alarm_Max_Temperature = 8.0f;
        TAG_SETUP.Alarm_Max_Time = 1;
        TAG_SETUP.Log_Checksum_OK = true;
        Tag_Readings.clear();
        // Values are in thousandths: a saw of 20 steps from 2000 to 9600 (2.0 to 9.6), run through
        // five times. The first reading lies one interval after the start, at 00:10, and the last
        // 1000 minutes after it. The flags stay 0 even where a value is above the 8.0 maximum.
        for (int i = 0; i < 100; ++i)
            Tag_Readings.push_back({2000 + (i % 20) * 400, 0, 46174.0 + (i + 1) * TAG_SETUP.Sample_Rate});
        // Taken from the last reading, so it has to follow the loop; the list must not be empty
        // here.
        TAG_SETUP.End_DateTime = Tag_Readings.last().Reading_Time;
        // TearDown does not put these settings back; each test starts from the values set here. A
        // test that needs the save question sets Data_From_File to false before it opens the
        // window.
        appConfig().Value_Scale = 1;
        appConfig().Temperature_Readings = true;
        appConfig().Data_From_File = true;
        appConfig().Show_Table = true;
        appConfig().Download_Saved = false;
    }
    // The order matters. The command host goes first, because a RecordingHost is a local of the
    // test body and is already destroyed when this runs, while closing the window may still send
    // commands. The globals come last, because closing the window empties the readings and would
    // wipe the restored ones.
    void TearDown() override
    {
        setCommandHost(nullptr);
        if (auto* w = reportgraph::ReportGraphWindow::instance()) {
            // Marked as saved so that the close asks nothing; a question here would have no
            // scripted answer. Tests that closed the window themselves skip this block, as
            // instance() is then null.
            w->setDataSaved(true);
            w->close();
        }
        setSingleTraceWriter(nullptr);
        TAG_SETUP = m_oldSetup;
        Tag_Readings = m_oldReadings;
    }

    // Builds the table by hand from the current Tag_Readings, one row for each reading, so it must
    // be called while the download is still loaded. Each row needs as many cells as there are
    // headers. The value is shown in whole units (2400 becomes "2.4"); date and time are mere
    // fillers that no test reads.
    static serial::ReadingsTable table()
    {
        serial::ReadingsTable t;
        t.headers = {QStringLiteral("Sample"), QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Value"),
                     QStringLiteral("Alarm")};
        for (int i = 0; i < Tag_Readings.size(); ++i)
            t.rows.push_back({QString::number(i + 1), QStringLiteral("d"), QStringLiteral("t"),
                              QString::number(Tag_Readings[i].Value / 1000.0), QString()});
        return t;
    }

    // As a member it exists before SetUp and outlives TearDown, so a message raised by the last
    // close is still caught.
    test::ScriptedPrompts m_prompts;
    TagSetup m_oldSetup;
    QVector<Tag_Reading> m_oldReadings;
};

// A refusal as the window says it: the axis limits grouped as the interface language groups
// numbers ("-1,000,000" in English).
QString refusalWords(const char* message)
{
    // A message without the range text passes through unchanged, so the case tables can send all
    // their messages through here. The searched text must match the tables' wording to the letter,
    // or nothing is replaced.
    return QString::fromUtf8(message).replace(QStringLiteral("-1,000,000 and 1,000,000"),
                                              groupedNumberText(-1000000, 2) + QStringLiteral(" and ")
                                                  + groupedNumberText(1000000, 2));
}

} // namespace

TEST_F(ReportWindowFixture, OpensDrawsAndUnzooms)
{
    reportgraph::ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    w->fillTable(table());
    w->resize(1200, 800);
    const QImage shot = w->grab().toImage();
    test::keepForViewing(shot, QStringLiteral("kalvix_report_window.png"));
    EXPECT_EQ(w->table()->rowCount(), 100);
    EXPECT_TRUE(w->fullView());

    // The two points are opposite corners, both included: the rectangle is 401 pixels wide and 251
    // high.
    w->zoomTo(QRect(QPoint(100, 50), QPoint(500, 300)));
    EXPECT_FALSE(w->fullView());
    w->unzoom();
    EXPECT_TRUE(w->fullView());
    w->setDataSaved(true);
    w->close();
}

TEST_F(ReportWindowFixture, TooFewReadingsOpenNothing)
{
    // One reading is left, which gives no line to draw. The window is refused with a null pointer
    // and exactly one message.
    Tag_Readings.resize(1);
    EXPECT_EQ(Show_Report_Graph(), nullptr);
    ASSERT_EQ(m_prompts.messageTexts().size(), 1);
    EXPECT_EQ(m_prompts.messageTexts().first(), QStringLiteral("Not enough points to graph."));
}

// A download whose calibration block failed is shown with a warning that it cannot be saved;
// a sound one opens without a word.
TEST_F(ReportWindowFixture, FailedCalibrationIsAnnouncedOnOpening)
{
    const QString warning = QStringLiteral("File save function are disable when calibration checksum is invalid.\n\n"
                                           "Please return your logger to your supplier for investigation.");
    for (const bool valid : {true, false}) {
        SCOPED_TRACE(valid);
        // A recorder of its own for each pass, so the whole list can be compared: an empty list
        // proves that a valid calibration raises no message at all.
        test::ScriptedPrompts prompts;
        appConfig().Calibration_Valid = valid;
        reportgraph::ReportGraphWindow* w = Show_Report_Graph();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(prompts.messageTexts(), valid ? QStringList() : QStringList{warning});
        w->setDataSaved(true);
        w->close();
        // The close has emptied Tag_Readings; without a new download the second pass would stop at
        // "Not enough points to graph."
        fill();
    }
    // fill() does not touch this setting, so it is put back by hand for the tests that follow.
    appConfig().Calibration_Valid = true;
}

TEST_F(ReportWindowFixture, UnmarkingEveryRowDisablesSelectedPrint)
{
    reportgraph::ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    w->fillTable(table());
    EXPECT_FALSE(w->tableSelected());
    // Marking works as a switch on each row in the range, and the two ends may come in either
    // order.
    w->markTableRows(3, 7);
    EXPECT_TRUE(w->tableSelected());
    w->markTableRows(7, 3);   // the same rows again: black, nothing marked
    EXPECT_FALSE(w->tableSelected());
    // Rows 1 and 2 go on, row 5 goes on, rows 1 and 2 go off again. The one row left is enough to
    // keep the selection alive.
    w->markTableRows(1, 2);
    w->markTableRows(5, 5);
    w->markTableRows(1, 2);
    EXPECT_TRUE(w->tableSelected());   // row 5 still marked
    w->setDataSaved(true);
    w->close();
}

TEST_F(ReportWindowFixture, ClosingAnUnsavedDownloadAsks)
{
    appConfig().Data_From_File = false;
    reportgraph::ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    // The answer is queued before the close, because close() puts the question and returns only
    // once it is answered. Cancel keeps the window open, so the second close has to ask again; No
    // then closes it without saving.
    m_prompts.answer(PromptResult::Cancel);
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(m_prompts.messageTexts().last().contains(QStringLiteral("Save Graph now?")));
    m_prompts.answer(PromptResult::No);
    EXPECT_TRUE(w->close());
}

TEST(ReportGraphAxisEntries, ARefusedEntryChangesNothing)
{
    TagSetup setup;
    setup.logger_type = 3;
    setup.Sample_Rate = 10 / 1440.0;
    setup.Start_DateTime = 46174.0;
    QVector<Tag_Reading> readings;
    // Fifty readings from 0 to 4900, that is 0 to 4.9 units, ten minutes apart.
    for (int i = 0; i < 50; ++i)
        readings.push_back({i * 100, 0, 46174.0 + (i + 1) * setup.Sample_Rate});
    setup.End_DateTime = readings.last().Reading_Time;
    GraphData data;
    data.setup = &setup;
    data.readings = &readings;
    Report_Graph_View view;
    QString error;
    ASSERT_TRUE(loadView(view, setup, data, &error));
    // The texts that match the loaded view. The cases below borrow from them for the boxes they do
    // not test, so that only the changed text can cause the refusal.
    const AxisEntries good = axisEntriesFor(view, data);

    struct Case { AxisEntries e; const char* message; };
    // Equal limits (5 and 5) count as too small a span, not as a wrong order; 5.005 against 5.00
    // spans 0.005 and fails the same way. A long run of plain digits is still a number, so it
    // passes the numeric check and is refused by the range check instead, as is 1000000.5, half a
    // unit too high.
    const Case refused[] = {
        {{QStringLiteral("x"), good.minimum, good.start, good.end}, "Max value must be numeric"},
        {{good.maximum, QStringLiteral("?"), good.start, good.end}, "Min value must be numeric"},
        {{QStringLiteral("1"), QStringLiteral("2"), good.start, good.end}, "Max value must be higher than Min value"},
        {{QStringLiteral("5.005"), QStringLiteral("5.00"), good.start, good.end}, "Span must be greater than 0.01"},
        {{QStringLiteral("5"), QStringLiteral("5"), good.start, good.end}, "Span must be greater than 0.01"},
        {{QStringLiteral("9"), QStringLiteral("1"), QStringLiteral("soon"), good.end}, "Date format not recognised"},
        {{QStringLiteral("9"), QStringLiteral("1"), good.end, good.start}, "Start time must be prior to end time"},
        // Typed numbers beyond what the window's whole numbers hold are refused before any
        // conversion; an exponent is no number in the forms.
        {{QStringLiteral("1e22"), good.minimum, good.start, good.end}, "Max value must be numeric"},
        {{good.maximum, QStringLiteral("-1e22"), good.start, good.end}, "Min value must be numeric"},
        {{QStringLiteral("1e308"), good.minimum, good.start, good.end}, "Max value must be numeric"},
        {{QStringLiteral("12345678901234567890123"), good.minimum, good.start, good.end},
         "Max value must lie between -1,000,000 and 1,000,000."},
        {{QStringLiteral("1") + QString(300, u'0'), good.minimum, good.start, good.end},
         "Max value must lie between -1,000,000 and 1,000,000."},
        {{good.maximum, QStringLiteral("-1") + QString(300, u'0'), good.start, good.end},
         "Min value must lie between -1,000,000 and 1,000,000."},
        {{QStringLiteral("1000000.5"), good.minimum, good.start, good.end}, "Max value must lie between -1,000,000 and 1,000,000."},
    };
    for (const Case& c : refused) {
        // Each case works on its own copy, so a view changed by one case could not hide or cause a
        // failure in the next.
        Report_Graph_View copy = view;
        // The first line says what is wrong; a text that is no number is quoted after it.
        EXPECT_EQ(applyAxisEntries(copy, c.e, data).section(u'\n', 0, 0), refusalWords(c.message));
        EXPECT_EQ(copy.Y_Min, view.Y_Min) << c.message;
        EXPECT_EQ(copy.Y_Max, view.Y_Max) << c.message;
        EXPECT_EQ(copy.X_Start, view.X_Start) << c.message;
    }

    // 5.00 to 5.01 is the smallest span accepted. An empty answer means success, and the view then
    // holds the limits in thousandths: 5000 and about 5010, the latter compared with a tolerance
    // because 5.01 has no exact binary form.
    AxisEntries ok = good;
    ok.maximum = QStringLiteral("5.01");
    ok.minimum = QStringLiteral("5.00");
    EXPECT_EQ(applyAxisEntries(view, ok, data), QString());
    EXPECT_EQ(view.Y_Min, 5000);
    EXPECT_NEAR(view.Y_Max, 5010, 0.01);
    // The widest window the boxes take.
    ok.maximum = QStringLiteral("1000000");
    ok.minimum = QStringLiteral("-1000000");
    EXPECT_EQ(applyAxisEntries(view, ok, data), QString());
    // One million units in thousandths is 1,000,000,000, so the full span is 2,000,000,000, still
    // below the 2,147,483,647 that a signed 32-bit integer can hold. Wider limits would no longer
    // fit.
    EXPECT_EQ(view.Y_Min, -1000000000);
    EXPECT_EQ(view.Y_Span, 2000000000);
}

namespace {

qint16 failingWriter() { return 0; }
qint16 succeedingWriter() { return -1; }

// Records what the window asks of the main window's commands.
class RecordingHost : public CommandHost {
public:
    // The queries give fixed answers whatever the window does, so a test must judge by the
    // recorded settings. In particular, reportGraphAtFullView() stays true during a zoom.
    bool isFormLoaded(const QString&) const override { return false; }
    bool serialPortOpen() const override { return false; }
    bool reportGraphAtFullView() const override { return true; }
    void unloadForm(const QString&) override {}
    void maximiseForm(const QString&) override {}
    void applyCommand(const CommandSetting& setting) override { settings.push_back(setting); }
    std::vector<CommandSetting> settings;

    // Searches from the newest setting back, so a control switched on and later off gives false.
    // An empty result means the control was never set, which a plain false could not tell apart
    // from being disabled.
    std::optional<bool> lastEnabled(const QString& control) const
    {
        for (auto it = settings.rbegin(); it != settings.rend(); ++it)
            if (it->control == control)
                return it->enabled;
        return std::nullopt;
    }
};

} // namespace

TEST(ReportGraphAxisEntries, EachBoxCheckedAsItIsLeft)
{
    // The values the boxes fall back to. 30.25 and -5.5 are exact in a float, so their texts come
    // back without rounding. The half day is 12:00 and the quarter day 06:00, matching the two
    // date texts below.
    AxisLoaded loaded;
    loaded.maximum = 30.25f;
    loaded.minimum = -5.5f;
    loaded.start = 46174.5;
    loaded.end = 46175.25;
    const QString start = QStringLiteral("01 Jun 2026 12:00:00"), end = QStringLiteral("02 Jun 2026 06:00:00");
    struct Case {
        AxisBox box;
        const char* max;
        const char* min;
        const char* start;
        const char* end;
        const char* message;    // "" when accepted
        const char* restored;
    };
    // What a refused box shows next depends on the reason. Text that is no number, or is out of
    // range, stays for the user to correct. A limit on the wrong side of the other returns to its
    // loaded value. Too small a span moves the limit 0.1 away from the other one: a minimum of
    // 5.00 gives a maximum of 5.1, and a maximum of 20 gives a minimum of 19.9. An unreadable
    // date, such as 31 June, returns to the loaded one. The box being left is the one judged, so a
    // bad neighbour does not block it.
    const Case cases[] = {
        {AxisBox::Maximum, "x", "1", "", "", "Max value must be numeric", "x"},    // stays as typed
        {AxisBox::Maximum, "1e22", "1", "", "", "Max value must be numeric", "1e22"},
        {AxisBox::Maximum, "12345678901234567890123", "1", "", "", "Max value must lie between -1,000,000 and 1,000,000.",
         "12345678901234567890123"},
        {AxisBox::Maximum, "1", "2", "", "", "Max value must be higher than Min value", "30.25"},
        {AxisBox::Maximum, "5", "5", "", "", "Span must be greater than 0.01", "5.1"},
        {AxisBox::Maximum, "5.005", "5.00", "", "", "Span must be greater than 0.01", "5.1"},
        {AxisBox::Maximum, "-2", "-2", "", "", "Span must be greater than 0.01", "-1.9"},
        {AxisBox::Maximum, "5.01", "5.00", "", "", "", ""},
        {AxisBox::Maximum, "7", "?", "", "", "", ""},    // the minimum's own check comes when it is left
        {AxisBox::Minimum, "", "1", "", "", "", ""},
        {AxisBox::Minimum, "1", "abc", "", "", "Min value must be numeric", "abc"},
        {AxisBox::Minimum, "1", "-1e308", "", "", "Min value must be numeric", "-1e308"},
        {AxisBox::Minimum, "1", "2", "", "", "Min value must be lower than Max value", "-5.50"},
        {AxisBox::Minimum, "20", "20", "", "", "Span must be greater than 0.01", "19.9"},
        {AxisBox::Minimum, "20", "19.5", "", "", "", ""},
        {AxisBox::Start, "", "", "31 Jun 2026 12:00:00", "", "Date format not recognised", "01 Jun 2026 12:00:00"},
        {AxisBox::End, "", "", "", "tomorrow", "Date format not recognised", "02 Jun 2026 06:00:00"},
        {AxisBox::Start, "", "", "03 Jun 2026 12:00:00", "", "", ""},   // the order is OK's to check
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.max << " / " << c.min << " / " << c.start << " / " << c.end);
        // A case that leaves a date blank gets the loaded date text, so the limit cases carry
        // valid dates.
        const AxisEntries e{c.max, c.min, *c.start ? QString::fromLatin1(c.start) : start,
                            *c.end ? QString::fromLatin1(c.end) : end};
        const AxisBoxCheck r = checkAxisBox(c.box, e, loaded);
        EXPECT_EQ(r.accepted, !*c.message);
        EXPECT_EQ(r.message.section(u'\n', 0, 0), refusalWords(c.message));
        // The replacement text matters only after a refusal; the accepted cases leave it blank and
        // it is not compared.
        if (!r.accepted) {
            EXPECT_EQ(r.restored, QString::fromLatin1(c.restored));
        }
    }
}

TEST(ReportGraphAxisEntries, UnitLabels)
{
    TagSetup setup;
    GraphData data;
    data.setup = &setup;
    data.settings.Temperature_Readings = true;
    data.settings.Unit_Text = QStringLiteral("°F");
    EXPECT_EQ(axisUnitText(data), QStringLiteral("°F"));
    // Away from temperature the label comes from Process_Units in the electrical view and from the
    // logger's own Eng_Units otherwise. The graph data holds a pointer to the setup, so the
    // changes to Eng_Units below are seen without setting it again.
    data.settings.Temperature_Readings = false;
    data.settings.Electrical_Units_View = true;
    data.settings.Process_Units = QStringLiteral("mA");
    EXPECT_EQ(axisUnitText(data), QStringLiteral("mA"));
    data.settings.Electrical_Units_View = false;
    // Surrounding blanks are cut off, and a text of blanks alone counts as no unit and gives "PV".
    setup.Eng_Units = QStringLiteral(" kPa ");
    EXPECT_EQ(axisUnitText(data), QStringLiteral("kPa"));
    setup.Eng_Units = QStringLiteral("     ");
    EXPECT_EQ(axisUnitText(data), QStringLiteral("PV"));
}

TEST_F(ReportWindowFixture, AxisDialogRefusesInWordsAndSetsTheWindow)
{
    reportgraph::ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    AxisDialog dialog(w);
    EXPECT_EQ(dialog.lblUnits[0]->text(), w->data().settings.Unit_Text);
    EXPECT_EQ(dialog.lblUnits[1]->text(), w->data().settings.Unit_Text);
    dialog.maximum->setText(QStringLiteral("high"));
    EXPECT_FALSE(dialog.leaveBox(dialog.maximum));
    EXPECT_EQ(m_prompts.messageTexts().last(),
              QStringLiteral("Max value must be numeric\n\"high\" is not a number.\nType the number with \".\" as the "
                             "decimal character, for example 12.5."));
    EXPECT_EQ(dialog.maximum->text(), QStringLiteral("high"));
    // The minimum is set first because the check of the maximum compares the two boxes: 4 against
    // 4 has no span, so the maximum becomes 4 + 0.1.
    dialog.minimum->setText(QStringLiteral("4"));
    dialog.maximum->setText(QStringLiteral("4"));
    EXPECT_FALSE(dialog.leaveBox(dialog.maximum));
    EXPECT_EQ(m_prompts.messageTexts().last(), QStringLiteral("Span must be greater than 0.01"));
    EXPECT_EQ(dialog.maximum->text(), QStringLiteral("4.1"));
    // Through the focus: entering a box selects its text, leaving it runs its check.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    // The focus events are sent by hand, so the test does not depend on the desktop giving the
    // dialog real focus. processEvents() then runs whatever was posted in response before the
    // result is read.
    QCoreApplication::sendEvent(dialog.minimum, &in);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.minimum->selectedText(), QStringLiteral("4"));
    dialog.start->setText(QStringLiteral("not a date"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(dialog.start, &out);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_prompts.messageTexts().last(), QStringLiteral("Date format not recognised"));
    EXPECT_EQ(dialog.start->text(), axisEntriesFor(w->view(), w->data()).start);
    // Accepting applies the boxes as they now stand, 4 and the corrected 4.1, which the view holds
    // as 4000 and about 4100.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(w->view().Y_Min, 4000);
    EXPECT_NEAR(w->view().Y_Max, 4100, 0.01);
    w->setDataSaved(true);
    w->close();
}

TEST_F(ReportWindowFixture, DataSecurityPage)
{
    struct Case {
        const char* name;
        int type;
        bool fromFile, saved, recordBad, logOk;
        const char *security, *method;
    };
    // A fresh download is judged by whether it was saved, one from a file by its two checksum
    // flags. The logger type decides whether a bad log checksum alone is worth a message: types 1
    // and 9 show none, type 8 does. Type 9 still reports it when the record checksum is bad as
    // well.
    const Case cases[] = {
        {"fresh download", 3, false, false, false, true, "DATA NOT SAVED.", ""},
        {"saved download", 3, false, true, false, true, "STANDARD SECURITY", ""},
        {"file, both checksums good", 4, true, false, false, true, "STANDARD SECURITY", ""},
        {"file, both checksums bad", 9, true, false, true, false, "STANDARD SECURITY",
         "FILE AND TEMPERATURE LOG CHECKSUM INVALID"},
        {"file, record checksum bad", 3, true, false, true, true, "STANDARD SECURITY", "TAG FILE CHECKSUM INVALID"},
        {"file, log checksum bad", 8, true, false, false, false, "STANDARD SECURITY", "TEMPERATURE LOG CHECKSUM INVALID"},
        {"file, log checksum bad, process type", 9, true, false, false, false, "STANDARD SECURITY", ""},
        {"file, oldest type has no log checksum", 1, true, false, false, false, "STANDARD SECURITY", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refills the readings emptied by the last close and resets the setup, so no flag carries
        // over from the case before. The case's own values must follow this call and precede the
        // opening of the window.
        fill();
        TAG_SETUP.logger_type = c.type;
        TAG_SETUP.Record_Checksum_Bad = c.recordBad;
        TAG_SETUP.Log_Checksum_OK = c.logOk;
        appConfig().Data_From_File = c.fromFile;
        appConfig().Download_Saved = c.saved;
        reportgraph::ReportGraphWindow* w = Show_Report_Graph();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->securityLabel()->text(), QString::fromUtf8(c.security));
        EXPECT_EQ(w->securityMethodLabel()->text(), QString::fromUtf8(c.method));
        // isVisibleTo() asks whether the label would show along with the window, so the answer
        // does not depend on the window being on screen. With no message the label must be hidden,
        // not just blank.
        EXPECT_EQ(w->securityMethodLabel()->isVisibleTo(w), *c.method != 0);
        w->setDataSaved(true);
        w->close();
    }
}

TEST_F(ReportWindowFixture, WindowTexts)
{
    reportgraph::ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->strip()->tabText(0), QStringLiteral("Data Security"));
    EXPECT_EQ(w->strip()->tabText(1), QStringLiteral("Graph Info"));
    EXPECT_EQ(w->strip()->tabText(2), QStringLiteral("Cursor Info"));
    const std::pair<const char*, const char*> labels[] = {
        {"lblTitleData_Security", "DATA SECURITY:"},   {"lblTitle_Point1", "Point 1"},
        {"lblTitle_Point2", "Point 2"},                {"lblTitle_Difference", "Difference"},
        {"lblTitle_X_Axis_Info_Large", "Large X Div:"}, {"lblTitle_X_Axis_Info_Small", "Small X Div:"},
        {"lblTitle_Y_Axis_Info_Large", "Large Y Div:"}, {"lblTitle_Y_Axis_Info_Small", "Small Y Div:"},
        {"lblHighest_Temp_Title", "Maximum:"},         {"lblLowest_Temp_Title", "Minimum:"},
        {"lblAverage_Title", "Mean:"},                 {"lblRange_Degrees_Title", "Range of Readings:"},
    };
    for (const auto& [name, caption] : labels) {
        // Labels are found by object name, so a renamed label fails here as a null pointer just as
        // a changed caption fails below.
        auto* label = w->findChild<QLabel*>(QLatin1String(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), QString::fromUtf8(caption)) << name;
    }
    // The statistics of the whole download are on page 1.
    EXPECT_FALSE(w->findChild<QLabel*>(QStringLiteral("lblHighest_Temp"))->text().isEmpty());
}

TEST_F(ReportWindowFixture, SaveWhenClosingAnUnsavedDownload)
{
    appConfig().Data_From_File = false;
    reportgraph::ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    // Yes, but the save fails: the window and its readings stay.
    setSingleTraceWriter(&failingWriter);
    // A failed save has the effect of Cancel: the close is refused and the 100 readings remain, so
    // the user can try again.
    m_prompts.answer(PromptResult::Yes);
    EXPECT_FALSE(w->close());
    EXPECT_EQ(Tag_Readings.size(), 100);
    EXPECT_EQ(reportgraph::ReportGraphWindow::instance(), w);
    // Yes and the save works: the window closes and the logger record goes with it.
    setSingleTraceWriter(&succeedingWriter);
    m_prompts.answer(PromptResult::Yes);
    EXPECT_TRUE(w->close());
    // Only a close that goes through clears the readings, and instance() is already null when
    // close() returns.
    EXPECT_TRUE(Tag_Readings.isEmpty());
    EXPECT_EQ(reportgraph::ReportGraphWindow::instance(), nullptr);
}

TEST_F(ReportWindowFixture, SaveFileUpdatesTheSecurityPage)
{
    appConfig().Data_From_File = false;
    reportgraph::ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->securityLabel()->text(), QStringLiteral("DATA NOT SAVED."));
    setSingleTraceWriter(&succeedingWriter);
    // The save is called directly, not through the window, yet the open window must follow it.
    // setDataSaved() is left out on purpose: the save itself has to mark the data as saved.
    ASSERT_EQ(Save_Logger_File(), -1);
    EXPECT_EQ(w->securityLabel()->text(), QStringLiteral("STANDARD SECURITY"));
    EXPECT_EQ(w->securityMethodLabel()->text(), QStringLiteral("Graph Data Saved"));
    // Saved: closing asks nothing.
    const int asked = int(m_prompts.messageTexts().size());
    EXPECT_TRUE(w->close());
    EXPECT_EQ(int(m_prompts.messageTexts().size()), asked);
}

TEST_F(ReportWindowFixture, CloseRefusedWhileTheAnalysisRuns)
{
    reportgraph::ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    // An empty widget will do: the window recognises a running analysis by a loaded form with this
    // object name.
    auto* analysis = new QWidget;
    analysis->setObjectName(QStringLiteral("frmAnalysis"));
    analysis->show();
    // Tried twice, since a refused close must not leave anything behind that lets the next one
    // through.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(w->close());
        EXPECT_EQ(m_prompts.messageTexts().last(), QStringLiteral("Please wait until all data is graphed."));
    }
    EXPECT_EQ(Tag_Readings.size(), 100);
    // The widget has no parent, so the test deletes it. It must be gone before the last close,
    // which would otherwise be refused too.
    delete analysis;
    EXPECT_TRUE(w->close());
}

// The table fill keeps the analysis window up: a close of the graph meanwhile is refused.
TEST_F(ReportWindowFixture, CloseRefusedWhileTheTableFills)
{
    // Passes each call on to the real progress view, so the analysis window is really up during
    // the fill, and tries to close the graph from within the first progress report.
    class Spy final : public serial::AnalysisProgressView {
    public:
        void openAnalysis(const QString& caption, int maximum) override
        {
            captions.append(caption);
            analysisWindowProgress().openAnalysis(caption, maximum);
        }
        void setAnalysisValue(int value) override
        {
            // The counter rises with every value reported while the window exists, but only the
            // first one tries a close. The expected count of 1 below therefore also says that the
            // fill reports a single value for these 100 rows.
            if (auto* w = reportgraph::ReportGraphWindow::instance(); w && closesTried++ == 0)
                closedDuringFill = w->close();
            analysisWindowProgress().setAnalysisValue(value);
        }
        void closeAnalysis() override { analysisWindowProgress().closeAnalysis(); }
        QStringList captions;
        int closesTried = 0;
        // Starts as true, so the test fails if the close was never tried.
        bool closedDuringFill = true;
    } spy;
    serial::setAnalysisProgress(&spy);
    reportgraph::ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    w->fillTable(table());
    // The spy is a local object, so it is unhooked as soon as the fill is over.
    serial::setAnalysisProgress(nullptr);
    EXPECT_EQ(spy.captions, QStringList{QStringLiteral("Loading Table Data.......Please Wait")});
    EXPECT_EQ(spy.closesTried, 1);
    EXPECT_FALSE(spy.closedDuringFill);
    EXPECT_EQ(m_prompts.messageTexts().last(), QStringLiteral("Please wait until all data is graphed."));
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmAnalysis")));
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(w->table()->rowCount(), 100);
}

TEST_F(ReportWindowFixture, MarksSwitchTheSelectedTablePrintCommand)
{
    RecordingHost host;
    setCommandHost(&host);
    // Registering also installs the shell hooks, among them reportTableSelected, which is checked
    // for being set before it is called below.
    registerReportGraph();
    reportgraph::ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    w->fillTable(table());
    const QString menu = QStringLiteral("mnuPrint_Selected_Table");
    w->markTableRows(2, 4);
    EXPECT_EQ(host.lastEnabled(menu), std::optional<bool>(true));
    w->markTableRows(4, 2);
    EXPECT_EQ(host.lastEnabled(menu), std::optional<bool>(false));
    ASSERT_TRUE(shellHooks().reportTableSelected);
    EXPECT_FALSE(shellHooks().reportTableSelected());
}

TEST_F(ReportWindowFixture, LoggerInformationFromTheMenu)
{
    MenuCommands menus;
    menus.add(registerReportGraph());
    reportgraph::ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    // With no reader log size, the samples entry is expected to show Temperature_log_Size. It is
    // set before the menu command, which builds the information window.
    TAG_SETUP.Reader_log_Size = 0;
    EXPECT_TRUE(menus.run(QStringLiteral("mnuGraph_Info")));
    auto* info = qobject_cast<reportgraph::LoggerInfoWindow*>(Find_Loaded_Form(QStringLiteral("frmGraph_Info")));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->item(QStringLiteral("SAMPLES_TITLE"))->child(0)->text(0), QString::number(TAG_SETUP.Temperature_log_Size));
    EXPECT_TRUE(info->item(QStringLiteral("MAIN"))->isExpanded());
    EXPECT_TRUE(info->item(QStringLiteral("STOP_TIME_TITLE"))->isExpanded());
    EXPECT_FALSE(info->item(QStringLiteral("ALARM_SETUP"))->isExpanded());
    EXPECT_EQ(info->item(QStringLiteral("SECURITY"))->text(0), QStringLiteral("STANDARD SECURITY"));
    // The pointer turns null by itself when the window is deleted, so it can be examined after the
    // close without touching freed memory.
    QPointer<QWidget> watch(info);
    w->setDataSaved(true);
    EXPECT_TRUE(w->close());   // the information goes with the graph
    // Deletions put off with deleteLater() wait for an event loop, which the test does not run, so
    // they are carried out here. Either a deleted or a hidden window passes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull() || !watch->isVisible());
    menus.run(QStringLiteral("mnuGraph_Info"));   // no graph: nothing to show
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmGraph_Info")));
}

TEST_F(ReportWindowFixture, GraphFractionFromTheSettings)
{
    struct Case {
        const char* stored;
        double expected;
    };
    // 0.9 serves both as the upper limit (0.95 is cut down to it) and as the value used when the
    // text is no number.
    const Case cases[] = {{"0.6", 0.6}, {"0.95", 0.9}, {"abc", 0.9}};
    QDir().mkpath(QFileInfo(Main_Ini_Path()).path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        fill();
        // Written before the window opens, so that each pass opens with its own stored value.
        Write_Ini_String(Main_Ini_Path(), QStringLiteral("GRAPH"), QStringLiteral("SIZE"), QString::fromLatin1(c.stored));
        reportgraph::ReportGraphWindow* w = Show_Report_Graph();
        ASSERT_NE(w, nullptr);
        w->resize(1200, 800);
        auto* splitter = w->findChild<QSplitter*>(QStringLiteral("graphTableSplitter"));
        ASSERT_NE(splitter, nullptr);
        const QList<int> sizes = splitter->sizes();
        // The graph's share of the splitter. value() gives 0 for a missing entry and max() keeps
        // the divisor from being 0. The tolerance of 0.03 leaves room for whole pixels: 0.6 passes
        // from 0.57 to 0.63.
        const double fraction = double(sizes.value(0)) / std::max(1, sizes.value(0) + sizes.value(1));
        EXPECT_NEAR(fraction, c.expected, 0.03);
        w->setDataSaved(true);
        w->close();
    }
}

TEST_F(ReportWindowFixture, UnzoomCommandsFollowTheZoom)
{
    RecordingHost host;
    setCommandHost(&host);
    reportgraph::ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    w->resize(1200, 800);
    // A zoom must enable the menu entry and the toolbar button, and the return to full view must
    // disable the menu and popup entries. The host keeps every setting, so the later checks see
    // the newest one.
    w->zoomTo(QRect(QPoint(100, 50), QPoint(500, 300)));
    EXPECT_EQ(host.lastEnabled(QStringLiteral("mnuUnZoom_Graph")), std::optional<bool>(true));
    EXPECT_EQ(host.lastEnabled(Toolbar_Button_Control(7)), std::optional<bool>(true));
    w->unzoom();
    EXPECT_EQ(host.lastEnabled(QStringLiteral("mnuUnZoom_Graph")), std::optional<bool>(false));
    EXPECT_EQ(host.lastEnabled(QStringLiteral("mnuPOP_UNZOOM")), std::optional<bool>(false));
}

TEST_F(ReportWindowFixture, PlotIgnoresTheMouseJustAfterOpening)
{
    // The clock is replaced before the window opens, so that the opening time is taken from it
    // too.
    test::FakeClock clock;
    reportgraph::ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    w->resize(1200, 800);
    QWidget* plot = w->plot();
    // Sends straight to the plot. "button" is the one that caused the event and "held" the ones
    // still down after it, so a move has no causing button and a release no longer lists the left
    // one.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), QPointF(plot->mapToGlobal(at)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &e);
    };
    auto drag = [&] {
        send(QEvent::MouseButtonPress, QPoint(100, 50), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, QPoint(400, 300), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPoint(400, 300), Qt::LeftButton, Qt::NoButton);
    };
    // The first drag comes at 1500 after opening and is ignored; the second comes at 1500 + 600 =
    // 2100 and zooms. The quiet time therefore ends somewhere between the two.
    clock.advance(1500);
    drag();
    EXPECT_TRUE(w->fullView());
    clock.advance(600);
    drag();
    EXPECT_FALSE(w->fullView());
}

TEST_F(ReportWindowFixture, EscAndResizeClearTheSnapPoints)
{
    reportgraph::ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    w->resize(1200, 800);
    // Lets the resize finish first, since a resize arriving later would clear the points set by
    // snap().
    QCoreApplication::processEvents();
    // Sets a point and proves it is there, so that the checks for its absence mean something. It
    // runs again before the resize because Esc has cleared the first one. A failed ASSERT leaves
    // only this lambda, not the test.
    auto snap = [&] {
        w->clickAt(w->plot()->width() / 2, false);
        ASSERT_TRUE(w->view().Snap1_Set);
        ASSERT_FALSE(w->view().Cursor_Hidden);
        EXPECT_FALSE(w->findChild<QLabel*>(QStringLiteral("lblCursor_Point1_0"))->text().isEmpty());
    };
    snap();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &esc);
    EXPECT_FALSE(w->view().Snap1_Set);
    EXPECT_TRUE(w->view().Cursor_Hidden);
    EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("lblCursor_Point1_0"))->text().isEmpty());

    snap();
    // The size must differ from the current 1200 by 800, as setting the same size again sends no
    // resize event.
    w->resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->view().Snap1_Set);
    EXPECT_TRUE(w->view().Cursor_Hidden);
}

// The program as main() puts it together: a real main window, reader control and serial link
// joined by connectSubsystems(), driven through the menus and toolbar a user has.
#include "app/app_program.h"
#include "app/connect_subsystems.h"
#include "datafiles/save_file.h"
#include "datafiles/records/open_records.h"
#include "platform/clock.h"
#include "platform/profile/ini_file.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "serial/ui/tag_info_dialog.h"
#include "shell/command_states.h"
#include "shell/config.h"
#include "shell/dispatcher.h"
#include "shell/dispatcher_hooks.h"
#include "shell/helpers/number_texts.h"
#include "shell/menu_commands.h"
#include "shell/ole_date.h"
#include "shell/read_outcome.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_readings.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"
#include "shell/options/reader_port_selection.h"
#include "shell/ui/options/graph_options_tree_view.h"
#include "shell/ui/options/options_window.h"
#include "support/scripted_prompts.h"
#include "support/serial_sim/pty_logger_server.h"
#include "support/temp_data_root.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace kalvix {
namespace {

using test::PtyLoggerServer;
using test::ScriptedPrompts;

using test::pump;

void pumpDeletes()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class AppWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        appConfig() = App_Config{};
        TAG_SETUP = TagSetup{};
        Tag_Readings.clear();
        appConfig().Show_Table = false;
        appConfig().Ask_Log_Descriptor = false;
        appConfig().Logger_File_Path = root.path();
    }
    void TearDown() override { pumpDeletes(); }

    // A serial reader (QM34x) on the simulated logger's pseudo-terminal. The program knows the
    // line by a name of this test's own, as a USB adapter has its own: the terminal's number is
    // free again once the simulator stops, and any process on the machine (another test) may
    // take it, so a read that opens the port again would reach somebody else's logger.
    bool openSimulatedPort(test::AppProgram& p, PtyLoggerServer& server, int family = 5)
    {
        if (!server.start())
            return false;
        QFile::remove(adapterName());
        if (!QFile::link(server.devicePath(), adapterName()))
            return false;
        appConfig().Reader_Family = family;
        appConfig().Serial_Port = 0;
        appConfig().Serial_Port_Name = adapterName();
        shellHooks().openCommPort();
        return p.reader.portOpen();
    }
    // The adapter pulled out: the line goes dead and its name is gone.
    void unplug(PtyLoggerServer& server)
    {
        QFile::remove(adapterName());
        server.stop();
    }
    QString adapterName() const { return root.path() + QStringLiteral("/ttyLOGGER0"); }
    // Options opened from the main window on screen, over the network reader (no port to
    // choose).
    frmConfig* openOptions(test::AppProgram& p)
    {
        p.window.show();   // the main window's texts are applied to it while it is on screen
        appConfig().Reader_Family = 18;
        Do_Main_Action(8);
        return p.window.findChild<frmConfig*>(QStringLiteral("frmConfig"));
    }

    test::TempDataRoot root;
    ScriptedPrompts prompts;
};

// ---- Seams -------------------------------------------------------------------------------------

TEST_F(AppWiring, QtsOwnButtonsSpeakTheLanguageTheSettingsChoose)
{
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_de.qm", "qtbase_fr.qm"})
        if (!QFileInfo::exists(qtFolder + QLatin1Char('/') + QLatin1String(name)))
            GTEST_SKIP() << name << " is not in " << qtFolder.toStdString()
                         << ": Qt's translations (Debian package qt6-translations-l10n) are not installed";
    test::AppProgram p;
    const auto buttonText = [](QMessageBox::StandardButton b) {
        QMessageBox box;
        return box.addButton(b)->text().remove(QLatin1Char('&'));
    };
    struct Case {
        int language;
        const char* cancel;
        const char* yes;
    } cases[] = {{kLanguageGerman, "Abbrechen", "Ja"}, {kLanguageFrench, "Annuler", "Oui"},
                 {kLanguageEnglish, "Cancel", "Yes"}};
    QDir().mkpath(QFileInfo(Main_Ini_Path()).absolutePath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The language as a start-up reads it from the settings.
        Write_Ini_String(Main_Ini_Path(), QStringLiteral("MAIN_CONFIG"), QStringLiteral("LANGUAGE"),
                         QString::number(c.language));
        Read_Main_Config();
        ASSERT_EQ(currentLanguageOffset(), c.language);
        EXPECT_EQ(buttonText(QMessageBox::Cancel), QLatin1String(c.cancel));
        EXPECT_EQ(buttonText(QMessageBox::Yes), QLatin1String(c.yes));
    }
}

TEST_F(AppWiring, OptionsOkOnAFreshMachineMakesTheSettingsFolder)
{
    test::AppProgram p;
    appConfig().Reader_Family = 18;   // a reader without a serial port to choose
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(Main_Ini_Path()).absolutePath()));
    Do_Main_Action(8);
    auto* options = p.window.findChild<frmConfig*>(QStringLiteral("frmConfig"));
    ASSERT_NE(options, nullptr) << prompts.messageTexts().join('|').toStdString();
    options->txtCompany_Name->setText(QStringLiteral("Cold Store 2"));
    options->okClicked();
    pumpDeletes();
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join('|').toStdString();
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmConfig")));
    EXPECT_EQ(Read_Ini_String(Main_Ini_Path(), QStringLiteral("MAIN_CONFIG"), QStringLiteral("COMPANY_NAME")),
              QStringLiteral("Cold Store 2"));
}

// A language chosen in Options speaks at once in the dialog itself, down to the Graph page's
// inner tab and the hint of the empty pass-code field, and in the main window's popups.
TEST_F(AppWiring, OptionsTakesTheLanguageChosenInItAtOnce)
{
    Install_Language_Files();
    test::AppProgram p;
    frmConfig* options = openOptions(p);
    ASSERT_NE(options, nullptr);
    struct Case {
        int option;
        const char* graphTab;
        const char* passCodeHint;
        const char* printTable;
    } cases[] = {{2, "Diagrammoptionen", "unverändert", ">>>>>  TABELLE DRUCKEN"},
                 {1, "Options du graphique", "inchangé", ">>>>>  IMPRIMER LE TABLEAU"},
                 {5, "Grafiekopties", "ongewijzigd", ">>>>>  TABEL AFDRUKKEN"},
                 {4, "Opções do gráfico", "inalterado", ">>>>>  IMPRIMIR TABELA"},
                 {0, "Graph Options", "unchanged", ">>>>>  PRINT TABLE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        options->optLang[c.option]->click();
        EXPECT_EQ(options->SSTab2->tabText(0), QString::fromUtf8(c.graphTab));
        EXPECT_EQ(options->lblPassCode->placeholderText(), QString::fromUtf8(c.passCodeHint));
        EXPECT_EQ(p.item("mnuMulti_PrintCSV")->text(), QString::fromUtf8(c.printTable));
    }
    options->closeClicked();
    pumpDeletes();
}

// A value refused on the Options' graph page is refused in the interface language, with the
// range it must lie in; the typed text stays in the editor to be mended, and Escape gives the
// value back as it was.
TEST_F(AppWiring, AGraphOptionRefusedSpeaksTheLanguageAndKeepsTheTypedText)
{
    Install_Language_Files();
    test::AppProgram p;
    frmConfig* options = openOptions(p);
    ASSERT_NE(options, nullptr);
    struct Case {
        int option;
        const char* typed;
        const char* words;
        qint64 rangeEnd;   // 0: no range said
    } cases[] = {{2, "12a", "Muss ein numerischer Wert sein.", 0},
                 {2, "99999", "Außerhalb des Bereichs.", 9999},
                 {1, "-10000", "Hors limites.", 9999},
                 {5, "x", "Moet een numerieke waarde zijn.", 0},
                 {4, "10000", "Fora do intervalo.", 9999},
                 {0, "12a", "Must be a numeric value.", 0},
                 {0, "99999", "Out of Range.", 9999}};
    const QString key = QStringLiteral("TXtat_temperature");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        options->optLang[c.option]->click();
        options->SSTab1->setCurrentIndex(3);
        pump();
        GraphOptionsTreeView* tree = options->TreeView1;
        const QString before = tree->itemForKey(key)->text(0);
        const auto editor = [tree] { return tree->viewport()->findChild<QLineEdit*>(); };
        tree->clickNode(key);
        ASSERT_NE(editor(), nullptr);
        editor()->setText(QString::fromUtf8(c.typed));
        const qsizetype asked = prompts.messages().size();
        QTest::keyClick(editor(), Qt::Key_Return);
        pump();
        ASSERT_EQ(prompts.messages().size(), asked + 1);
        const QString said = prompts.messageTexts().last();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.words))) << said.toStdString();
        if (c.option != 0) {
            EXPECT_FALSE(said.contains(QStringLiteral("Must be a numeric value"))) << said.toStdString();
        }
        if (c.rangeEnd) {
            EXPECT_TRUE(said.contains(countText(-c.rangeEnd)) && said.contains(countText(c.rangeEnd))) << said.toStdString();
        }

        // The typed text is back in the editor (once the one that ended has gone); Escape gives
        // the value back.
        pumpDeletes();
        pumpDeletes();
        EXPECT_EQ(tree->itemForKey(key)->text(0), QString::fromUtf8(c.typed));
        ASSERT_NE(editor(), nullptr);
        EXPECT_EQ(editor()->text(), QString::fromUtf8(c.typed));
        QTest::keyClick(editor(), Qt::Key_Escape);
        pumpDeletes();
        EXPECT_EQ(tree->itemForKey(key)->text(0), before);
        EXPECT_EQ(editor(), nullptr);
        EXPECT_EQ(prompts.messages().size(), asked + 1);
    }
    options->closeClicked();
    pumpDeletes();
}

// The status bar's "Last read" panel takes the room the other panels leave, keeps a message
// of several lines on one line (the bar keeps its height), and where the room is short cuts
// the middle: the end (the time a reading is due) stays in sight, and nothing sticks out.
TEST_F(AppWiring, TheLastReadPanelShowsItsMessageOnOneLineWithItsEndInSight)
{
    test::AppProgram p;
    p.window.show();
    const QString due = QStringLiteral("The logger is waiting for its delayed start: its first reading is due at "
                                       "Monday 14 December 2026 10:00:00.");
    const QString twoLines = QStringLiteral("No response from logger\r\nCheck the cable and the reader's power supply.");
    const struct {
        int width;
        ReadOutcome outcome;
        const char* end;
    } cases[] = {{1280, ReadOutcome::waiting([due] { return due; }), "10:00:00."},
                 {800, ReadOutcome::waiting([due] { return due; }), "10:00:00."},
                 {1280, ReadOutcome::failed([twoLines] { return twoLines; }), "power supply."},
                 {800, ReadOutcome::failed([twoLines] { return twoLines; }), "power supply."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        p.window.resize(c.width, 700);
        p.window.showReadOutcome(ReadOutcome::downloaded());
        pump();
        QStatusBar* bar = p.window.statusBar();
        const int height = bar->height();
        p.window.showReadOutcome(c.outcome);
        pump();
        QLabel* panel = p.window.statusPanel(4);
        const QString shown = panel->text();
        EXPECT_FALSE(shown.contains(QLatin1Char('\n')) || shown.contains(QLatin1Char('\r'))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QLatin1String(c.end))) << shown.toStdString();
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown), panel->contentsRect().width()) << shown.toStdString();
        EXPECT_LE(panel->mapTo(bar, QPoint(panel->width(), 0)).x(), bar->width());
        EXPECT_EQ(bar->height(), height);
        EXPECT_TRUE(panel->toolTip().endsWith(c.outcome.reason())) << panel->toolTip().toStdString();
    }
}

TEST_F(AppWiring, MenuItemsReachTheirSubsystem)
{
    test::AppProgram p;
    EXPECT_TRUE(menuCommands().has(QStringLiteral("mnuGraph_Info")));
    EXPECT_TRUE(menuCommands().has(QStringLiteral("mnuSet_Yaxis")));
    // The export popup's custom items too: with no graph window open they do nothing.
    for (const char* item : {"mnuSpecialExport", "mnuMulti_ExportCustomText"}) {
        EXPECT_TRUE(menuCommands().has(QLatin1String(item))) << item;
        p.window.commandAction(QLatin1String(item))->setEnabled(true);
        p.trigger(item);
    }
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join('|').toStdString();
}

TEST_F(AppWiring, ReturnRequestOpensItsWindow)
{
    test::AppProgram p;
    QString opened;
    QTimer::singleShot(0, [&opened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = modal->objectName();
            modal->close();
        }
    });
    p.trigger("mnuRMArequest");
    EXPECT_EQ(opened, QStringLiteral("frmRMArequest"));
    EXPECT_TRUE(prompts.messageTexts().isEmpty());
}

TEST_F(AppWiring, HelpResourcesAndReleaseHistoryOpenTheirWindows)
{
    test::AppProgram p;
    p.trigger("mnuResources");
    EXPECT_TRUE(Is_Form_Loaded(QStringLiteral("frmResources")));
    p.trigger("mnuRelease_History");
    QWidget* history = Find_Loaded_Form(QStringLiteral("frmRelease_History"));
    ASSERT_NE(history, nullptr) << prompts.messageTexts().join('|').toStdString();
    EXPECT_TRUE(prompts.messageTexts().isEmpty());
    EXPECT_TRUE(history->findChild<QWidget*>(QStringLiteral("txtHistory")) != nullptr);
}

TEST_F(AppWiring, StartUpClearsTheLastSessionsRecordAndTransaction)
{
    test::AppProgram p;
    TAG_SETUP.HS_Validation = true;
    TAG_SETUP.Record_Checksum_Bad = true;
    TAG_SETUP.WatchDog_Flag = true;
    TAG_SETUP.Error_Flag = true;
    TAG_SETUP.Signed_Issuer = QStringLiteral("someone");
    TAG_SETUP.Manufacturer_Serial_No = QStringLiteral("OLD-1");
    p.link.transaction() = serial::Tag_Transaction{false, false, 0, 0, false, QStringLiteral("stale"), 0, 4, true, 0};
    ASSERT_TRUE(shellHooks().clearTagSetup);
    ASSERT_TRUE(shellHooks().resetTransaction);
    shellHooks().clearTagSetup();
    shellHooks().resetTransaction();
    EXPECT_FALSE(TAG_SETUP.HS_Validation);
    EXPECT_FALSE(TAG_SETUP.Record_Checksum_Bad);
    EXPECT_FALSE(TAG_SETUP.WatchDog_Flag);
    EXPECT_FALSE(TAG_SETUP.Error_Flag);
    EXPECT_EQ(TAG_SETUP.Signed_Issuer, QString(20, QLatin1Char(' ')));
    EXPECT_EQ(TAG_SETUP.Signed_Reader, QString(20, QLatin1Char(' ')));
    EXPECT_TRUE(TAG_SETUP.Manufacturer_Serial_No.trimmed().isEmpty());
    EXPECT_TRUE(p.link.transaction().Done);
    EXPECT_FALSE(p.link.transaction().Aborted);
    EXPECT_TRUE(p.link.transaction().Error_Text.isEmpty());
}

// ---- Save File locks the main window's own commands --------------------------------------------

MainWindow* g_saving = nullptr;
QStringList g_enabledWhileWriting;

qint16 recordingWriter()
{
    for (const QString& c : {Toolbar_Button_Control(1), Toolbar_Button_Control(2), Toolbar_Button_Control(3),
                             Toolbar_Button_Control(4), Toolbar_Button_Control(8), QStringLiteral("mnuOpen_Tag_File"),
                             QStringLiteral("mnuSave_Graph_File"), QStringLiteral("mnuRead_Tag"),
                             QStringLiteral("mnuIssue_Tag"), QStringLiteral("mnuConfig"),
                             QStringLiteral("mnuClose_Tag_Graph")}) {
        const bool on = c.startsWith(QLatin1String("Toolbar1.Button"))
                            ? g_saving->toolbarButton(c.mid(15).toInt())->isEnabled()
                            : g_saving->commandAction(c)->isEnabled();
        if (on)
            g_enabledWhileWriting.append(c);
    }
    return -1;
}

TEST_F(AppWiring, SaveFileLocksTheMainWindowsCommandsWhileItWrites)
{
    test::AppProgram p;
    for (int i = 1; i <= 8; ++i)
        p.window.toolbarButton(i)->setEnabled(true);
    for (const char* m : {"mnuOpen_Tag_File", "mnuSave_Graph_File", "mnuRead_Tag", "mnuIssue_Tag", "mnuConfig",
                          "mnuClose_Tag_Graph"})
        p.window.commandAction(QLatin1String(m))->setEnabled(true);
    g_saving = &p.window;
    g_enabledWhileWriting.clear();
    setSingleTraceWriter(&recordingWriter);
    Do_Main_Action(2);
    setSingleTraceWriter(nullptr);
    g_saving = nullptr;

    EXPECT_TRUE(g_enabledWhileWriting.isEmpty()) << g_enabledWhileWriting.join(' ').toStdString();
    // Afterwards options and close come back (save too, but only while something is left
    // to save); open, read and issue wait for the graph's own command update when it closes.
    for (const QString& on : {Toolbar_Button_Control(8), QStringLiteral("mnuConfig"),
                              QStringLiteral("mnuClose_Tag_Graph")})
        EXPECT_TRUE(p.enabled(on)) << on.toStdString();
    for (const QString& off : {Toolbar_Button_Control(1), Toolbar_Button_Control(2), Toolbar_Button_Control(3),
                               Toolbar_Button_Control(4), QStringLiteral("mnuSave_Graph_File"),
                               QStringLiteral("mnuOpen_Tag_File"), QStringLiteral("mnuRead_Tag"),
                               QStringLiteral("mnuIssue_Tag")})
        EXPECT_FALSE(p.enabled(off)) << off.toStdString();
}

// ---- The serial port, the reader and quitting ---------------------------------------------------

TEST_F(AppWiring, StatusPanelTwoShowsTheReaderLetter)
{
    struct Case {
        int family;
        const char* on;
        const char* off;
    };
    for (const Case c : {Case{1, "L", "L"}, Case{5, "IR", ""}}) {
        test::AppProgram p;
        PtyLoggerServer server(3);
        if (!openSimulatedPort(p, server, c.family))
            GTEST_SKIP() << "no pseudo-terminal: " << server.error().toStdString();
        EXPECT_EQ(p.window.statusPanel1Picture(), QStringLiteral("Port_Open"));
        p.reader.Switch_Reader_On(c.family);
        EXPECT_EQ(p.window.statusPanel(2)->text(), QLatin1String(c.on)) << c.family;
        shellHooks().switchReaderOff();
        EXPECT_EQ(p.window.statusPanel(2)->text(), QLatin1String(c.off)) << c.family;
        server.stop();
    }
}

// The network reader reaches its loggers without a serial port: Options > QM9xxx > OK leaves
// the serial reader's port in the settings, and the serial reader chosen again has it back.
TEST_F(AppWiring, TheSerialPortOutlivesAVisitToTheNetworkReader)
{
    test::AppProgram p;
    PtyLoggerServer server(3);
    if (!openSimulatedPort(p, server, 1))
        GTEST_SKIP() << "no pseudo-terminal: " << server.error().toStdString();
    QDir().mkpath(QFileInfo(Main_Ini_Path()).absolutePath());
    ASSERT_TRUE(Save_Config());
    const auto options = [&p] {
        Do_Main_Action(8);
        return p.window.findChild<frmConfig*>(QStringLiteral("frmConfig"));
    };
    const auto storedPort = [] {
        return Read_Ini_String(Main_Ini_Path(), QStringLiteral("MAIN_CONFIG"), QStringLiteral("SERIAL_PORT_NAME"));
    };

    frmConfig* dialog = options();
    ASSERT_NE(dialog, nullptr);
    dialog->optLogger_Type[ReaderPortSelection::QM9xxx]->click();
    dialog->okClicked();
    pumpDeletes();
    ASSERT_FALSE(Is_Form_Loaded(QStringLiteral("frmConfig"))) << prompts.messageTexts().join('|').toStdString();
    EXPECT_EQ(appConfig().Reader_Family, 18);
    EXPECT_EQ(storedPort(), adapterName());
    EXPECT_FALSE(p.reader.portOpen());   // the network reader needs none

    // Back to the serial reader: its port is chosen as it was, and OK opens it again.
    dialog = options();
    ASSERT_NE(dialog, nullptr);
    dialog->optLogger_Type[ReaderPortSelection::QM46x]->click();
    EXPECT_EQ(dialog->cmbSerial_Port->currentText(), adapterName());
    dialog->okClicked();
    pumpDeletes();
    EXPECT_EQ(appConfig().Reader_Family, 1);
    EXPECT_EQ(storedPort(), adapterName());
    EXPECT_TRUE(p.reader.portOpen()) << prompts.messageTexts().join('|').toStdString();
    EXPECT_FALSE(prompts.messageTexts().join('|').contains(QStringLiteral("Serial Port Not Selected")));
}

// The password-protected "suppress fast button sample rates" is no part of the reader choice:
// another reader chosen and taken with OK keeps it, in the settings file and in the box the
// button reader shows again.
TEST_F(AppWiring, AnotherReaderChosenKeepsTheSuppressedFastButtonRates)
{
    struct Case {
        const char* name;
        int button;
    } cases[] = {{"QM46x", ReaderPortSelection::QM46x},
                 {"QM34x", ReaderPortSelection::QM34x},
                 {"QM9xxx", ReaderPortSelection::QM9xxx},
                 {"QM2x", ReaderPortSelection::QM2x}};
    test::AppProgram p;
    QDir().mkpath(QFileInfo(Main_Ini_Path()).absolutePath());
    const auto stored = [] {
        return Read_Ini_String(Main_Ini_Path(), QStringLiteral("QM20_CONFIG"), QStringLiteral("QM2x_LIMIT_FAST_RATES"));
    };
    const auto options = [&p] {
        Do_Main_Action(8);
        return p.window.findChild<frmConfig*>(QStringLiteral("frmConfig"));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        appConfig().Reader_Family = 11;
        appConfig().Limit_Fast_Rates = true;
        ASSERT_TRUE(Save_Config());
        ASSERT_EQ(stored(), QStringLiteral("1"));

        frmConfig* dialog = options();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->chkQM20LimitedButtonRates->isChecked());
        dialog->optLogger_Type[c.button]->click();
        dialog->okClicked();
        pumpDeletes();
        ASSERT_FALSE(Is_Form_Loaded(QStringLiteral("frmConfig"))) << prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(stored(), QStringLiteral("1"));
        EXPECT_TRUE(appConfig().Limit_Fast_Rates);

        // The button reader chosen again shows the box ticked.
        dialog = options();
        ASSERT_NE(dialog, nullptr);
        dialog->optLogger_Type[ReaderPortSelection::QM2xUSB]->click();
        EXPECT_FALSE(dialog->chkQM20LimitedButtonRates->isHidden());
        EXPECT_TRUE(dialog->chkQM20LimitedButtonRates->isChecked());
        dialog->closeClicked();
        pumpDeletes();
    }
}

// Quitting after a port was opened: whichever of the link and the reader control goes first,
// neither touches the other afterwards (the sanitizer build catches a use after free).
TEST_F(AppWiring, QuitAfterOpeningThePortInEitherOrder)
{
    for (const bool linkFirst : {true, false}) {
        PtyLoggerServer server(3);
        auto link = std::make_unique<serial::TagLink>();
        auto reader = std::make_unique<serial::ReaderControl>();
        {
            MainWindow window;
            connectSubsystems(window, *reader, *link);
            if (!server.start())
                GTEST_SKIP() << "no pseudo-terminal: " << server.error().toStdString();
            appConfig().Reader_Family = 5;
            appConfig().Serial_Port_Name = server.devicePath();
            shellHooks().openCommPort();
            ASSERT_TRUE(reader->portOpen());
            EXPECT_EQ(link->port(), reader->port());
            window.setEndingWithoutShutdown(true);
            window.close();
            setCommandHost(nullptr);
            setMainActionContext({});
        }
        if (linkFirst) {
            link.reset();
            reader.reset();
        } else {
            reader.reset();
            EXPECT_EQ(link->port(), nullptr);
            link.reset();
        }
        server.stop();
    }
}

// ---- The read's outcome in the status bar ----------------------------------------------------------

// A logger waiting for its delayed start holds no readings yet: the logger information window
// says so and counts down to the first reading, and the status bar tells the outcome without
// marking the read failed. A logger whose first reading is long overdue (it stopped) is a read
// that got nothing.
TEST_F(AppWiring, ALoggerWaitingForItsStartIsNoFailedRead)
{
    struct Case {
        const char* what;
        int readings;   // -1: issued with a delayed start
        bool waiting;
        const char* reason;
    } cases[] = {{"delayed start ahead", -1, true, "Logger Contains No Readings"},
                 {"one reading, the next one ahead", 1, true, "Logger Contains Too Few Readings."},
                 {"stopped, its first reading overdue", 0, false, nullptr}};
    // The logger's clock is the program's, ahead of its start by an hour.
    if (!oledate::toLoggerSeconds(appClock().now().addSecs(3600)))
        GTEST_SKIP() << "a logger's clock ends on 5 Feb 2036, before the clock here";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::AppProgram p;
        PtyLoggerServer server(3);
        server.withSimulator([&c](test::LoggerSimulator& sim) {
            sim.setNow(test::LoggerSimulator::toLoggerSeconds(appClock().now()));
            if (c.readings < 0) {
                sim.issueWithDelayedStart(300, 3600);
            } else if (c.readings > 0) {
                sim.preloadMission(c.readings, 300);
            } else {
                // Issued a day ago and stopped before its first reading.
                sim.advance(-86400);
                sim.preloadMission(0, 300);
                sim.state().mission = test::SimMission::Stopped;
                sim.state().frozenReadings = 0;
                sim.advance(86400);
            }
        });
        if (!openSimulatedPort(p, server))
            GTEST_SKIP() << "no pseudo-terminal: " << server.error().toStdString();
        // The information window is modal: note what it says, then close it.
        QString info;
        bool countsDown = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QLatin1String("frmTag_Info"))
                return;
            info = dialog->findChild<QLabel*>(QStringLiteral("lblINFO"))->text();
            countsDown = qobject_cast<serial::TagInfoDialog*>(dialog)->countdownRunning();
            dialog->done(0);
        });
        watch.start(20);
        Do_Main_Action(3);
        watch.stop();
        pumpDeletes();

        const QString reason = p.link.transaction().Error_Text;
        ASSERT_FALSE(reason.isEmpty());
        EXPECT_EQ(info.toStdString(), reason.toStdString());
        QLabel* outcome = p.window.statusPanel(4);
        EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmGraphRpt")));
        if (c.waiting) {
            EXPECT_EQ(reason.toStdString(), c.reason);
            EXPECT_TRUE(countsDown);
            EXPECT_EQ(outcome->toolTip().toStdString(), std::string("Last read: ") + c.reason);
            EXPECT_TRUE(outcome->styleSheet().isEmpty()) << outcome->styleSheet().toStdString();
        } else {
            EXPECT_EQ(outcome->toolTip().toStdString(), "Last read failed: " + reason.toStdString());
            EXPECT_TRUE(outcome->styleSheet().contains(QStringLiteral("color"))) << outcome->styleSheet().toStdString();
        }
        server.stop();
    }
}

// The fewest readings a graph takes: a serial download of two readings is shown, saved, and
// opens again whole from its data file.
TEST_F(AppWiring, ASerialDownloadOfTwoReadingsIsSavedAndOpensAgain)
{
    test::AppProgram p;
    PtyLoggerServer server(3);
    server.withSimulator([](test::LoggerSimulator& sim) {
        sim.setNow(test::LoggerSimulator::toLoggerSeconds(appClock().now()));
        sim.preloadMission(2, 300);
    });
    if (!openSimulatedPort(p, server))
        GTEST_SKIP() << "no pseudo-terminal: " << server.error().toStdString();
    Do_Main_Action(3);
    pumpDeletes();
    ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmGraphRpt"))) << prompts.messageTexts().join('|').toStdString();
    EXPECT_EQ(Tag_Readings.size(), 2);
    EXPECT_EQ(p.window.statusPanel(4)->toolTip(), QStringLiteral("Last read: successful"));
    Do_Main_Action(2);
    ASSERT_TRUE(appConfig().Download_Saved) << prompts.messageTexts().join('|').toStdString();
    const QStringList files = QDir(root.path()).entryList({QStringLiteral("*.SDB")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QWidget* report = Find_Loaded_Form(QStringLiteral("frmGraphRpt"));
    (report->parentWidget() ? report->parentWidget() : report)->close();
    pumpDeletes();
    Tag_Readings.clear();
    EXPECT_EQ(records::Open_Records({{QDir(root.path()).filePath(files.first()), 1}}), records::OpenOutcome::Opened)
        << prompts.messageTexts().join('|').toStdString();
    EXPECT_TRUE(Is_Form_Loaded(QStringLiteral("frmGraphRpt")));
    EXPECT_EQ(Tag_Readings.size(), 2);
    server.stop();
}

// ---- Read over an unsaved download ---------------------------------------------------------------

TEST_F(AppWiring, ReadOverAnUnsavedDownloadAsksFirstAndLocksTheCommands)
{
    test::AppProgram p;
    PtyLoggerServer server(3);
    server.withSimulator([](test::LoggerSimulator& sim) {
        sim.preloadMission(40, 300);
        sim.state().serialNumber = QStringLiteral("FIRST-1");
    });
    if (!openSimulatedPort(p, server))
        GTEST_SKIP() << "no pseudo-terminal: " << server.error().toStdString();

    Do_Main_Action(3);
    ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmGraphRpt"))) << prompts.messageTexts().join('|').toStdString();
    EXPECT_EQ(TAG_SETUP.Manufacturer_Serial_No.trimmed(), QStringLiteral("FIRST-1"));
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmRead_Tag")));
    // The read window gave the commands back as they are over a report graph: options and
    // close are live, another read waits until the graph is closed.
    EXPECT_TRUE(p.enabled(Toolbar_Button_Control(8)));
    EXPECT_TRUE(p.enabled(QStringLiteral("mnuClose_Tag_Graph")));
    EXPECT_FALSE(p.enabled(Toolbar_Button_Control(3)));

    // Cancel at "Save Graph now?" cancels the read: the logger is not even asked.
    server.resetCounters();
    prompts.answer(PromptResult::Cancel);
    Do_Main_Action(3);
    ASSERT_FALSE(prompts.messages().isEmpty());
    EXPECT_TRUE(prompts.messages().last().text.contains(QStringLiteral("Save Graph now?")));
    EXPECT_TRUE(Is_Form_Loaded(QStringLiteral("frmGraphRpt")));
    EXPECT_EQ(server.bytesFromHost(), 0);
    EXPECT_EQ(TAG_SETUP.Manufacturer_Serial_No.trimmed(), QStringLiteral("FIRST-1"));

    // No: the graph closes first, then another logger is read; while the read runs the
    // commands that could start a second one are off.
    server.withSimulator([](test::LoggerSimulator& sim) {
        sim.preloadMission(30, 300);
        sim.state().serialNumber = QStringLiteral("SECOND-2");
    });
    QStringList liveDuringRead;
    QTimer::singleShot(0, &p.window, [&] {
        for (int i = 1; i <= 8; ++i)
            if (p.enabled(Toolbar_Button_Control(i)))
                liveDuringRead.append(Toolbar_Button_Control(i));
        for (const char* m : {"mnuRead_Tag", "mnuIssue_Tag", "mnuOpen_Tag_File", "mnuConfig", "mnuSave_Graph_File"})
            if (p.enabled(QLatin1String(m)))
                liveDuringRead.append(QLatin1String(m));
    });
    const qsizetype asked = prompts.messages().size();
    prompts.answer(PromptResult::No);
    Do_Main_Action(3);
    EXPECT_EQ(prompts.messages().size(), asked + 1);
    EXPECT_TRUE(liveDuringRead.isEmpty()) << liveDuringRead.join(' ').toStdString();
    ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmGraphRpt")));
    EXPECT_EQ(TAG_SETUP.Manufacturer_Serial_No.trimmed(), QStringLiteral("SECOND-2"));
    EXPECT_EQ(Tag_Readings.size(), 30);

    // A read that fails after "No" leaves no graph behind: nothing of the second logger can
    // stay on screen under a third one's identity.
    unplug(server);
    prompts.answer(PromptResult::No);
    Do_Main_Action(3);
    pumpDeletes();
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmGraphRpt")));
    // The read window gave the commands back (Read itself follows the lost port).
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmRead_Tag")));
    EXPECT_TRUE(p.enabled(Toolbar_Button_Control(1)));
}

// ---- Save is on exactly while something is left to save ------------------------------------------

qint16 failingWriter() { return 0; }

TEST_F(AppWiring, SaveIsOnWhileTheDownloadIsUnsavedAndOffOnceStored)
{
    test::AppProgram p;
    PtyLoggerServer server(3);
    server.withSimulator([](test::LoggerSimulator& sim) { sim.preloadMission(40, 300); });
    if (!openSimulatedPort(p, server))
        GTEST_SKIP() << "no pseudo-terminal: " << server.error().toStdString();
    const auto saveOn = [&p] {
        const bool button = p.enabled(Toolbar_Button_Control(2));
        EXPECT_EQ(button, p.enabled(QStringLiteral("mnuSave_Graph_File"))) << "toolbar and menu disagree";
        return button;
    };

    Do_Main_Action(3);
    ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmGraphRpt"))) << prompts.messageTexts().join('|').toStdString();
    EXPECT_TRUE(saveOn());

    // A save that failed leaves the download unsaved: Save stays on for another try.
    setSingleTraceWriter(&failingWriter);
    p.trigger("mnuSave_Graph_File");
    setSingleTraceWriter(nullptr);
    EXPECT_FALSE(appConfig().Download_Saved);
    EXPECT_TRUE(saveOn());

    // F6 stores it: nothing is left, so Save is off, on the toolbar as in the menu.
    p.trigger("mnuSave_Graph_File");
    ASSERT_TRUE(appConfig().Download_Saved) << prompts.messageTexts().join('|').toStdString();
    EXPECT_FALSE(saveOn());
    EXPECT_TRUE(p.window.commandAction(QStringLiteral("mnuSave_Graph_File"))->isVisible());

    // Options opened and closed over the stored download give the graph's commands back,
    // Save still off. (Closing reads the settings back: the simulated port is one of them.)
    QDir().mkpath(QFileInfo(Main_Ini_Path()).absolutePath());
    ASSERT_TRUE(Save_Config());
    Do_Main_Action(8);
    QWidget* options = Find_Loaded_Form(QStringLiteral("frmConfig"));
    ASSERT_NE(options, nullptr) << prompts.messageTexts().join('|').toStdString();
    auto* close = options->findChild<QPushButton*>(QStringLiteral("cmdExit_Form_4"));
    ASSERT_NE(close, nullptr);
    close->click();
    pumpDeletes();
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmConfig")));
    EXPECT_TRUE(p.enabled(QStringLiteral("mnu_Export_File")));
    EXPECT_FALSE(saveOn());

    // A new download over the stored one is unsaved again: Save comes back.
    server.withSimulator([](test::LoggerSimulator& sim) { sim.preloadMission(20, 300); });
    Do_Main_Action(3);
    ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmGraphRpt")));
    EXPECT_EQ(Tag_Readings.size(), 20) << p.link.transaction().Error_Text.toStdString();
    EXPECT_FALSE(appConfig().Download_Saved);
    EXPECT_TRUE(saveOn());
}

} // namespace
} // namespace kalvix

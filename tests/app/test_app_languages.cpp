// The program's languages as a user meets them: the language files an earlier release left in
// the data folder give way to the shipped ones at start-up, and a graph already open speaks the
// language Options chooses.
#include "app/app_program.h"
#include "app/multichannel_load.h"
#include "app/user_hand.h"
#include "graphs/channel_rows.h"
#include "graphs/graph_button_bar.h"
#include "graphs/ui/new_graph_window.h"
#include "platform/paths.h"
#include "platform/profile/ini_document.h"
#include "platform/profile/ini_file.h"
#include "platform/ui/chart/plot_widget.h"
#include "shell/config.h"
#include "shell/dispatcher.h"
#include "shell/dispatcher_hooks.h"
#include "shell/options/options_hooks.h"
#include "shell/startup.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/options/options_window.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace kalvix {
namespace {

using test::pump;

const QString kBar = QStringLiteral("GRAPH_BUTTON_BAR");

QByteArray fileContent(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeContent(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class DocumentsInTheDataRoot : public StartupEnvironment {
public:
    explicit DocumentsInTheDataRoot(QString documents) : m_documents(std::move(documents)) {}
    QString documentsFolder() const override { return m_documents; }

private:
    QString m_documents;
};

class AppLanguages : public ::testing::Test {
protected:
    void SetUp() override { appConfig() = App_Config{}; }
    void TearDown() override
    {
        pump();
        setCurrentLanguageOffset(kLanguageEnglish);
        appConfig() = App_Config{};
    }

    test::TempDataRoot root;
    test::ScriptedPrompts prompts;
};

// A French language file as an earlier release installed it: without the texts added since,
// with a text since mended, and the 1-Wire adapter the user chose in Options. The program
// started as main() starts it shows the shipped texts, and keeps the adapter.
TEST_F(AppLanguages, AnEarlierReleasesLanguageFileGivesWayToTheShippedOneAtStartUp)
{
    const QString shipped = paths::resourcesDir() + QStringLiteral("/lang/") + Language_File_Name(kLanguageFrench);
    profile::IniDocument earlier = profile::IniDocument::fromBytes(fileContent(shipped));
    ASSERT_EQ(earlier.removeKey(QStringLiteral("GRAPH_COMMENTS"), QStringLiteral("POSITION_TEXT")), 1);
    ASSERT_EQ(earlier.removeKey(QStringLiteral("MULTI_GRAPH"), QStringLiteral("COPY")), 1);
    earlier.setValue(QStringLiteral("MAIN_FORM_TOOLBAR"), QStringLiteral("OPEN_FILE"), QStringLiteral("Ouvrir fichier"));
    earlier.setValue(QStringLiteral("KALVIX_CONFIG"), QStringLiteral("BUTTON_TYPE"), QStringLiteral("0"));
    writeContent(Language_Folder() + Language_File_Name(kLanguageFrench), earlier.toBytes());
    writeContent(Start_Language_Ini_Path(), "[START_LANG]\nLANG=6000\n");

    test::AppProgram p;
    DocumentsInTheDataRoot environment(root.path() + QStringLiteral("/Documents"));
    StartupSequence startup(environment, &p.window, true);
    ASSERT_EQ(startup.run(), StartupOutcome::Running) << prompts.messageTexts().join('|').toStdString();
    pump();
    ASSERT_EQ(currentLanguageOffset(), kLanguageFrench);

    EXPECT_EQ(p.item("mnuCommentMoveText")->text(), QStringLiteral("Positionner le texte"));
    EXPECT_EQ(p.item("mnuCopyToClipboard")->text(), QStringLiteral("Copier"));
    EXPECT_EQ(p.item("mnuOpen_Tag_File")->text(),
              Read_Ini_String(shipped, QStringLiteral("MAIN_FORM_TOOLBAR"), QStringLiteral("OPEN_FILE")));
    EXPECT_EQ(Language_Text(QStringLiteral("KALVIX_CONFIG"), QStringLiteral("BUTTON_TYPE")), QStringLiteral("0"));
    EXPECT_EQ(fileContent(Language_Folder() + Language_File_Name(kLanguageFrench) + QStringLiteral(".bak")), earlier.toBytes());
}

// Escape in Options is its Close button, wherever the focus stands: the dialog goes, and the
// language chosen in it meanwhile is undone.
TEST_F(AppLanguages, EscapeClosesOptionsAsItsCloseButtonDoes)
{
    QDir().mkpath(QFileInfo(Main_Ini_Path()).absolutePath());
    Write_Ini_String(Main_Ini_Path(), QStringLiteral("MAIN_CONFIG"), QStringLiteral("LANGUAGE"), QStringLiteral("0"));
    test::AppProgram p;
    test::showActive(&p.window);
    Do_Main_Action(8);
    pump();
    auto* o = p.window.findChild<frmConfig*>(QStringLiteral("frmConfig"));
    ASSERT_NE(o, nullptr);
    test::clickInto(o->optLang[2]);
    ASSERT_EQ(currentLanguageOffset(), kLanguageGerman);
    if (!o->isAncestorOf(QApplication::focusWidget()))
        GTEST_SKIP() << "no keyboard focus on this platform";
    test::pressKey(Qt::Key_Escape);
    pump();
    EXPECT_EQ(p.window.findChild<frmConfig*>(QStringLiteral("frmConfig")), nullptr);
    EXPECT_EQ(currentLanguageOffset(), kLanguageEnglish);
}

// The month Open Record's calendar shows, as its navigation bar names it.
QString calendarMonthShown(QDateEdit* box)
{
    QCalendarWidget* calendar = box->calendarWidget();
    const auto* month = calendar ? calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton")) : nullptr;
    return month ? month->text() : QString();
}

// Open Record's date boxes and their calendar speak the interface language, though the main
// window that holds them was built before the settings gave the language: when the window opens
// in it, and when the language changes while it is open.
TEST_F(AppLanguages, OpenRecordsCalendarSpeaksTheInterfaceLanguage)
{
    appConfig().Logger_File_Path = root.path();
    test::AppProgram p;
    p.window.show();
    const auto openRecordStart = [] {
        shellHooks().showOpenRecord();
        pump();
        QWidget* window = Find_Loaded_Form(QStringLiteral("frmOpen_tag_file"));
        return window ? window->findChild<QDateEdit*>(QStringLiteral("datStart")) : nullptr;
    };
    const struct {
        int language;
        QLocale locale;
    } cases[] = {
        {kLanguageFrench, QLocale(QLocale::French, QLocale::France)},
        {kLanguageGerman, QLocale(QLocale::German, QLocale::Germany)},
        {kLanguagePortuguese, QLocale(QLocale::Portuguese, QLocale::Portugal)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        test::useLanguage(c.language);
        QDateEdit* start = openRecordStart();
        ASSERT_NE(start, nullptr);
        const QDate date = start->date();
        EXPECT_EQ(calendarMonthShown(start), c.locale.standaloneMonthName(date.month()));
        EXPECT_EQ(start->calendarWidget()->firstDayOfWeek(), c.locale.firstDayOfWeek());
        EXPECT_EQ(start->text(), c.locale.toString(date, start->displayFormat()));

        // The language changed in Options while the window stays open.
        test::useLanguage(kLanguageDutch);
        EXPECT_EQ(calendarMonthShown(start), QLocale(QLocale::Dutch, QLocale::Netherlands).standaloneMonthName(date.month()));
        Find_Loaded_Form(QStringLiteral("frmOpen_tag_file"))->close();
        pump();
        test::useLanguage(kLanguageEnglish);
    }
}

// The status bar's port panel speaks the language of the moment: a language chosen in Options
// shows at once, not only at the next read.
TEST_F(AppLanguages, ThePortPanelFollowsTheLanguageAtOnce)
{
    ASSERT_GE(Install_Language_Files(), 0);
    test::AppProgram p;
    const QString device = root.path() + QStringLiteral("/no-such-port");
    prompts.answer(PromptResult::Ok);
    p.reader.Open_Comm_Port(1, 0, device);
    pump();
    const struct {
        int language;
        const char* notPresent;
    } cases[] = {
        {kLanguageGerman, "%1: Nicht vorhanden"},
        {kLanguageFrench, "%1 : absent"},
        {kLanguageEnglish, "%1: Not present"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        test::useLanguage(c.language);
        EXPECT_EQ(p.window.statusPanel(1)->text(), QString::fromUtf8(c.notPresent).arg(device));
    }
    // A text set in words of its own (a closed port, as Options sets it) follows too.
    optionsHooks().setStatusPanel(StatusText([] { return resText(396); }), QStringLiteral("Port_Closed"));
    test::useLanguage(kLanguageGerman);
    EXPECT_EQ(p.window.statusPanel(1)->text(), QStringLiteral("Schnittstelle geschlossen"));
    EXPECT_EQ(p.window.statusPanel1Picture(), QStringLiteral("Port_Closed"));
    test::useLanguage(kLanguageEnglish);
    EXPECT_EQ(p.window.statusPanel(1)->text(), QStringLiteral("Port Closed"));
}

class GraphLanguage : public test::MultiChannelLoadThenDiscard {
protected:
    void SetUp() override
    {
        MultiChannelLoadThenDiscard::SetUp();
        ASSERT_GT(Install_Language_Files(), 0);
    }
    void TearDown() override
    {
        MultiChannelLoadThenDiscard::TearDown();
        setCurrentLanguageOffset(kLanguageEnglish);
    }
    test::TempDataRoot root;
};

// What the graph shows in words, in a language's texts: its caption, the bar's header and a
// caption that follows the graph's state, the tree's headings and channel rows, the time axis.
void expectGraphIn(graphs::NewGraphWindow& w, int language)
{
    SCOPED_TRACE(language);
    const graphs::LanguageTexts t = graphs::languageTextsOf(language);
    EXPECT_EQ(w.windowTitle(), t(QStringLiteral("MULTI_GRAPH"), QStringLiteral("CAPTION")));
    EXPECT_EQ(w.buttonBar().header, t(kBar, QStringLiteral("MAIN")));
    EXPECT_EQ(w.barButton(1)->text(), t(kBar, QStringLiteral("UNZOOM")));
    EXPECT_EQ(w.buttonBar().find(graphs::GraphCommand::ShowLegend)->caption, t(kBar, QStringLiteral("HIDE_LEGEND")));
    EXPECT_EQ(w.tree()->headerItem()->text(graphs::kColMax), t(QStringLiteral("GRAPH_TREE"), QStringLiteral("MAX")).trimmed());
    EXPECT_EQ(w.plot()->model().xTitle, t(QStringLiteral("MULTI_GRAPH"), QStringLiteral("TIMEDATE")));
    const QString channels = t(QStringLiteral("GRAPH_TREE"), QStringLiteral("CHANNELS"));
    int rows = 0;
    for (QTreeWidgetItemIterator it(w.tree()); *it; ++it) {
        if ((*it)->text(graphs::kColInputType).isEmpty())
            continue;
        ++rows;
        EXPECT_TRUE((*it)->text(0).startsWith(channels)) << (*it)->text(0).toStdString();
    }
    EXPECT_GT(rows, 0);
}

// A graph open behind Options speaks each language as it is chosen there, with its legend
// still shown; Close gives back the language of the settings, OK keeps the new one.
TEST_F(GraphLanguage, AnOpenGraphFollowsTheLanguageChosenInOptions)
{
    QDir().mkpath(QFileInfo(Main_Ini_Path()).absolutePath());
    Write_Ini_String(Main_Ini_Path(), QStringLiteral("MAIN_CONFIG"), QStringLiteral("LANGUAGE"), QStringLiteral("0"));
    test::AppProgram p;
    p.window.show();
    appConfig().Reader_Family = 18;
    graphs::NewGraphWindow* w = shownGraph(test::multi::networkDownload(60), test::GraphReadings::FromFile);
    ASSERT_NE(w, nullptr);
    w->runCommand(graphs::GraphCommand::ShowLegend);
    expectGraphIn(*w, kLanguageEnglish);

    const auto options = [&] {
        Do_Main_Action(8);
        pump();
        return p.window.findChild<frmConfig*>(QStringLiteral("frmConfig"));
    };
    frmConfig* o = options();
    ASSERT_NE(o, nullptr);
    const struct {
        int option;
        int language;
    } choices[] = {{2, kLanguageGerman}, {1, kLanguageFrench}, {5, kLanguageDutch}, {4, kLanguagePortuguese}};
    for (const auto& c : choices) {
        o->optLang[c.option]->click();
        expectGraphIn(*w, c.language);
    }
    o->closeClicked();
    pump();
    expectGraphIn(*w, kLanguageEnglish);

    o = options();
    ASSERT_NE(o, nullptr);
    o->optLang[2]->click();
    o->okClicked();
    pump();
    ASSERT_EQ(graphs::NewGraphWindow::instance(), w);
    expectGraphIn(*w, kLanguageGerman);
}

// A scaled input's range in the graph's tree: plain numbers in the interface language's form,
// however large or small the scaling's ends (never "1E+10").
TEST_F(GraphLanguage, AScaledInputsRangeIsWrittenInPlainNumbers)
{
    const struct {
        int language;
        const char* range;
    } cases[] = {
        {kLanguageGerman, "-0,25 bis 10000000000 %"},
        {kLanguageFrench, "-0,25 à 10000000000 %"},
        {kLanguageEnglish, "-0.25 to 10000000000 %"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        test::AppProgram p;
        test::useLanguage(c.language);
        appConfig().Reader_Family = 18;
        test::multi::Download d = test::multi::networkDownload(60);
        UniversalInputClass& input = std::get<QM9000_Class>(d.dataSet).Universal_Input.item(2);   // channel 6
        input.Custom_Icon = 4;
        input.Eng_Lo = -0.25f;
        input.Eng_Hi = 1e10f;
        graphs::NewGraphWindow* w = shownGraph(d, test::GraphReadings::FromFile);
        ASSERT_NE(w, nullptr);
        QStringList inputs;
        for (QTreeWidgetItemIterator it(w->tree()); *it; ++it)
            inputs << (*it)->text(graphs::kColInputType);
        EXPECT_TRUE(inputs.filter(QString::fromUtf8(c.range)).size() == 1) << inputs.join('|').toStdString();
        w->close();
        pump();
        test::useLanguage(kLanguageEnglish);
    }
}

} // namespace
} // namespace kalvix

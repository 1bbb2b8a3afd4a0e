// The small windows around the network loggers, through main()'s wiring: the please-wait
// window while the device list asks the bus, the loading window that follows a download's
// progress until its graph is up, the lock pictures of the configuration's trim, and the
// real-time view, whose closing gives back the device list it was opened from.
#include "app/network_bus_wiring.h"
#include "app/text_fits.h"
#include "datafiles/model/logger_collection.h"
#include "network/ui/config_window.h"
#include "network/ui/device_list_window.h"
#include "network/ui/realtime_window.h"
#include "shell/dispatcher.h"
#include "shell/security/password_guard.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/reader_family.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"
#include "shell/ui/please_wait.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace kalvix {
namespace {

using test::pump;

// Calls back when a window of the given name is shown.
class ShowWatch : public QObject {
public:
    ShowWatch(QString name, std::function<void(QWidget*)> shown) : m_name(std::move(name)), m_shown(std::move(shown))
    {
        qApp->installEventFilter(this);
    }
    ~ShowWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == m_name)
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
                m_shown(w);
        return false;
    }

private:
    QString m_name;
    std::function<void(QWidget*)> m_shown;
};

QString mapText(const char* key) { return Language_Text(QStringLiteral("USB_MAP_FORM"), QLatin1String(key)); }

// Notes, for every message asked, whether a window of the given name was open, and passes the
// message on to the prompts installed before it.
class PromptWatch final : public PromptService {
public:
    PromptWatch(QString name, PromptService& next) : m_name(std::move(name)), m_next(next) { setPromptService(this); }
    ~PromptWatch() override { setPromptService(&m_next); }
    PromptResult message(const MessageRequest& request) override
    {
        openAtMessage.append(Is_Form_Loaded(m_name));
        return m_next.message(request);
    }
    std::optional<QString> input(const InputRequest& request) override { return m_next.input(request); }
    QList<bool> openAtMessage;

private:
    QString m_name;
    PromptService& m_next;
};

class NetworkWindows : public test::NetworkBusWiring {
protected:
    // Right press on row `row` of the device list, then the popup's item.
    void popupCommand(test::NetworkProgram& p, int row, const char* item)
    {
        network::frmUSB_MAP* list = network::openDeviceList();
        ASSERT_TRUE(list);
        list->list()->setCurrentItem(list->list()->topLevelItem(row));
        list->Device_Item_Action(2, false);
        p.popupItem(item)->trigger();
    }
    // The interface language from now on, as Options leaves it.
    static void speak(int language)
    {
        appConfig().Language_Offset = language;
        setCurrentLanguageOffset(language);
    }
    // The main window of that size on screen, with the network device list open in it.
    static void showList(test::NetworkProgram& p, QSize size)
    {
        p.window.resize(size);
        p.window.show();
        Do_Main_Action(5);
    }
    // Real Time on the list's first logger: its view, once shown, goes to inView (which ends
    // it). False when no view came up.
    bool withRealTimeView(test::NetworkProgram& p, const std::function<void(network::frmRealTime&)>& inView)
    {
        bool viewShown = false;
        // Acts once the view is up (its nested event loop runs the watch).
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* view = qobject_cast<network::frmRealTime*>(Find_Loaded_Form(QStringLiteral("frmRealTime")));
            if (!view || !view->isVisible() || viewShown)
                return;
            viewShown = true;
            inView(*view);
        });
        watch.start(10);
        popupCommand(p, 0, "mnuQM9000_RealTime");
        watch.stop();
        pump();
        return viewShown;
    }
};

TEST_F(NetworkWindows, PleaseWaitWhileTheListAsksTheBus)
{
    Install_Language_Files();
    appConfig().Cal_Interval = 12;   // a logger of the demo bus is then overdue
    test::NetworkProgram p;
    int shown = 0;
    qsizetype rowsWhenShown = -1;
    qsizetype rowsWhenGone = -1;
    qsizetype messagesWhenGone = -1;
    QString text;
    ShowWatch watch(QStringLiteral("frmPleaseWait"), [&](QWidget* w) {
        ++shown;
        if (auto* wait = qobject_cast<frmPleaseWait*>(w))
            text = wait->text();
        network::frmUSB_MAP* list = network::openDeviceList();
        rowsWhenShown = list ? list->rows().size() : -1;
        QObject::connect(w, &QObject::destroyed, [&] {
            network::frmUSB_MAP* l = network::openDeviceList();
            rowsWhenGone = l ? l->rows().size() : -1;
            messagesWhenGone = prompts.messages().size();
        });
    });
    Do_Main_Action(5);
    ASSERT_TRUE(network::openDeviceList());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(rowsWhenShown, 0);
    EXPECT_EQ(rowsWhenGone, 6);
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmPleaseWait")));
    // The list's calibration notice (a logger of the bus is overdue) comes once the window has gone.
    EXPECT_EQ(messagesWhenGone, 0);
    EXPECT_EQ(prompts.messages().size(), 1);
    // It says what it waits for: the loggers, not a graph.
    EXPECT_EQ(text, mapText("PLEASE_WAIT"));
    EXPECT_NE(text, Language_Text(QStringLiteral("MULTI_GRAPH_LOADING"), QStringLiteral("PLEASE_WAIT")));

    // Scan asks again, with the window again.
    network::openDeviceList()->findChild<QPushButton*>()->click();
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmPleaseWait")));
}

TEST_F(NetworkWindows, LoadingWindowFollowsTheDownloadUntilTheGraphIsUp)
{
    test::NetworkProgram p;
    Do_Main_Action(5);
    // What the loading window shows at each of the control's progress events during the dump,
    // and at the download's own steps through the configuration.
    struct Seen {
        int value;
        QString label;
    };
    QList<Seen> seen;
    bool graphOpenWhenShown = true;
    ShowWatch watch(QStringLiteral("frmNewGraphLoading"), [&](QWidget* w) {
        graphOpenWhenShown = Is_Form_Loaded(QStringLiteral("frmNewGraph"));
        auto* bar = w->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
        auto* label = w->findChild<QLabel*>(QStringLiteral("lblDownload_info"));
        ASSERT_TRUE(bar && label);
        QObject::connect(bar, &QProgressBar::valueChanged, [&seen, label](int v) { seen.append({v, label->text()}); });
    });
    const PromptWatch loadingAtMessage(QStringLiteral("frmNewGraphLoading"), prompts);
    popupCommand(p, 0, "mnuQM9000_Download");
    ASSERT_TRUE(Is_Form_Loaded(QStringLiteral("frmNewGraph"))) << prompts.messageTexts().join('|').toStdString();
    EXPECT_FALSE(graphOpenWhenShown);
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraphLoading")));
    // The logger's alarm summary comes once the graph is up, with the loading window gone.
    ASSERT_TRUE(prompts.messageTexts().join('|').contains(Language_Text(QStringLiteral("ALARM"), QStringLiteral("ALARMWARNING"))))
        << prompts.messageTexts().join('|').toStdString();
    EXPECT_FALSE(loadingAtMessage.openAtMessage.contains(true));

    ASSERT_FALSE(seen.isEmpty());
    bool config = false;
    bool dump = false;
    for (const Seen& s : seen) {
        if (s.label == mapText("DOWNLOADING_CONFIG"))
            config = config || s.value == 50;
        else if (s.label.startsWith(mapText("DOWNLOAD_READINGS")) && s.label.contains(mapText("DOWNLOAD_ESTIMATED")))
            dump = true;
        else
            ADD_FAILURE() << "label " << s.label.toStdString() << " at " << s.value;
    }
    EXPECT_TRUE(config);
    EXPECT_TRUE(dump);
}

// However long its words grow during a download, the loading window stays centred over the
// program and within it, and its progress words pair their brackets.
TEST_F(NetworkWindows, TheLoadingWindowStaysCentredWhateverItsWords)
{
    Install_Language_Files();
    for (int language : {kLanguageGerman, kLanguageFrench}) {
        SCOPED_TRACE(language);
        speak(language);
        test::NetworkProgram p;
        showList(p, QSize(1024, 768));
        int looked = 0;
        QStringList off;
        ShowWatch watch(QStringLiteral("frmNewGraphLoading"), [&](QWidget* w) {
            auto* bar = w->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
            auto* label = w->findChild<QLabel*>(QStringLiteral("lblDownload_info"));
            ASSERT_TRUE(bar && label);
            QObject::connect(bar, &QProgressBar::valueChanged, [&, w, label](int) {
                ++looked;
                const QRect shown = w->frameGeometry();
                const QRect program = p.window.geometry();
                if (std::abs(shown.center().x() - program.center().x()) > 2 || shown.left() < program.left()
                    || shown.right() > program.right() || label->width() < label->sizeHint().width()
                    || label->text().count(QLatin1Char('(')) != label->text().count(QLatin1Char(')')))
                    off << label->text();
            });
        });
        popupCommand(p, 0, "mnuQM9000_Download");
        EXPECT_GT(looked, 0);
        EXPECT_TRUE(off.isEmpty()) << off.join('|').toStdString();
    }
    speak(kLanguageEnglish);
}

TEST_F(NetworkWindows, LoadingWindowGoesWhenTheDownloadFailsOrOnlyConfigures)
{
    test::NetworkProgram p;
    Do_Main_Action(5);
    int shown = 0;
    ShowWatch watch(QStringLiteral("frmNewGraphLoading"), [&](QWidget*) { ++shown; });
    server.withBus([](test::SimulatedNetworkBus& bus) {
        bus.injectFault(QStringLiteral("QM9-1002"), QStringLiteral("Net_Dump_Log"), 19, -1);
    });
    popupCommand(p, 1, "mnuQM9000_Download");
    EXPECT_TRUE(prompts.messageTexts().contains(QStringLiteral("FT Error = 19, (TIMEOUT)")));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraphLoading")));

    popupCommand(p, 0, "mnuQM9000_Config");
    ASSERT_TRUE(network::openConfigDialog()) << prompts.messageTexts().join('|').toStdString();
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraphLoading")));
}

// Escape leaves the configuration window as its Exit does, from a box of any page: it asks
// first, No keeps the window and its edits, Yes lets it go.
TEST_F(NetworkWindows, EscapeLeavesTheConfigurationWindowFromAnyPage)
{
    test::NetworkProgram p;
    p.window.show();
    Do_Main_Action(5);
    const struct {
        int page;
        const char* box;
    } places[] = {{0, "txtLocation"}, {1, "txtAlarmHigh"}, {2, "txtUser_Manifest"}, {3, "txtUSER_CAL_OFFSET_0"}};
    const QString question = Language_Text(QStringLiteral("QM9000_ISSUE_FORM"), QStringLiteral("ExitwithoutIssue"));
    for (const auto& place : places) {
        SCOPED_TRACE(place.box);
        popupCommand(p, 0, "mnuQM9000_Config");
        network::frmNew_Config* dialog = network::openConfigDialog();
        ASSERT_TRUE(dialog) << prompts.messageTexts().join('|').toStdString();
        dialog->showPage(place.page);
        if (place.page == 3) {
            // The trim boxes take the focus once the software password has unlocked them.
            setPasswordWindowHandler([](int) { appConfig().Password_Accepted = true; });
            dialog->findChild<QPushButton*>(QStringLiteral("cmdInput_Trim_Security"))->click();
            setPasswordWindowHandler(nullptr);
        }
        QApplication::setActiveWindow(&p.window);
        pump();
        auto* box = dialog->findChild<QWidget*>(QLatin1String(place.box));
        ASSERT_TRUE(box);
        box->setFocus();
        pump();
        ASSERT_EQ(QApplication::focusWidget(), box);

        const qsizetype asked = prompts.messages().size();
        prompts.answer(PromptResult::No);
        QTest::keyClick(box, Qt::Key_Escape);
        pump();
        ASSERT_EQ(prompts.messages().size(), asked + 1);
        EXPECT_EQ(prompts.messageTexts().last(), question);
        ASSERT_EQ(network::openConfigDialog(), dialog);

        prompts.answer(PromptResult::Yes);
        QTest::keyClick(box, Qt::Key_Escape);
        pump();
        EXPECT_EQ(prompts.messages().size(), asked + 2);
        EXPECT_FALSE(network::openConfigDialog());
    }
}

TEST_F(NetworkWindows, TrimLockShowsItsPictures)
{
    test::NetworkProgram p;
    Do_Main_Action(5);
    popupCommand(p, 0, "mnuQM9000_Config");
    network::frmNew_Config* dialog = network::openConfigDialog();
    ASSERT_TRUE(dialog) << prompts.messageTexts().join('|').toStdString();
    auto* lock = dialog->findChild<QPushButton*>(QStringLiteral("cmdInput_Trim_Security"));
    ASSERT_TRUE(lock);
    auto picture = [](const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage(); };
    const QImage closed = picture(Program_Icon(QStringLiteral("LOCK_CLOSED")));
    const QImage open = picture(Program_Icon(QStringLiteral("LOCK_OPEN")));
    ASSERT_FALSE(closed.isNull());
    ASSERT_FALSE(open.isNull());
    EXPECT_NE(closed, open);
    EXPECT_EQ(picture(lock->icon()), closed);
    // The software password accepted: the trim unlocks.
    setPasswordWindowHandler([](int) { appConfig().Password_Accepted = true; });
    lock->click();
    setPasswordWindowHandler(nullptr);
    EXPECT_FALSE(lock->isEnabled());
    EXPECT_EQ(picture(lock->icon()), open);
    prompts.answer(PromptResult::Yes);
    dialog->close();
}

// The configuration window in each language: as wide as the page bar and a page of 925
// pixels, or as its pages need where a language needs more, not the width of nineteen columns
// in one line (nearly the screen's); centred over the main window; every channel's editors in
// sight on the Input Setup page, none cut and nothing to scroll, a scaling value of eleven
// digits whole in its box.
TEST_F(NetworkWindows, TheConfigurationWindowIsOfASensibleWidthCentredWithEveryRowInSight)
{
    Install_Language_Files();
    struct English {
        ~English()
        {
            appConfig().Language_Offset = kLanguageEnglish;
            setCurrentLanguageOffset(kLanguageEnglish);
        }
    } english;
    for (int language : {kLanguageEnglish, kLanguageDutch, kLanguageFrench, kLanguageGerman, kLanguagePortuguese}) {
        SCOPED_TRACE(language);
        speak(language);
        test::NetworkProgram p;
        showList(p, QSize(1600, 1000));
        popupCommand(p, 0, "mnuQM9000_Config");
        network::frmNew_Config* dialog = network::openConfigDialog();
        ASSERT_TRUE(dialog) << prompts.messageTexts().join('|').toStdString();
        auto* frame = qobject_cast<QMdiSubWindow*>(dialog->parentWidget());
        ASSERT_TRUE(frame);
        dialog->showPage(1);
        pump();
        const int room = p.window.mdiArea()->viewport()->width();
        EXPECT_LE(frame->width(), room * 3 / 4);
        EXPECT_LE(std::abs(frame->x() - (room - frame->x() - frame->width())), 2) << frame->x();

        auto* area = dialog->findChild<QScrollArea*>(QStringLiteral("scrChannelRows"));
        ASSERT_TRUE(area);
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
        const QRect sight(area->viewport()->mapTo(dialog, QPoint(0, 0)), area->viewport()->size());
        QStringList cut;
        for (QWidget* editor : area->widget()->findChildren<QWidget*>())
            if (editor->isVisible() && editor->parentWidget() == area->widget()
                && !sight.contains(QRect(editor->mapTo(dialog, QPoint(0, 0)), editor->size())))
                cut << editor->objectName();
        EXPECT_TRUE(cut.isEmpty()) << cut.join('|').toStdString();
        // A scaling value of eleven digits and a sign is shown whole (its frame and margins
        // take 8 pixels).
        for (const char* name : {"txtEngLow", "txtEngHigh"})
            for (const QLineEdit* box : dialog->findChildren<QLineEdit*>(QLatin1String(name)))
                EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(QStringLiteral("-10000000000")) + 8) << name;
        prompts.answer(PromptResult::Yes);   // leave without issuing
        dialog->close();
        pump();
    }
}

// However the real-time view closes (its Close at once, its Close during a refresh taking effect
// at the next tick, No to the retry question after a failed refresh, Escape, the window's own
// close button), the user comes back to the
// list it was opened from: shown, the active child window in front of any other, in the active
// main window, with the commands the list leaves (locked while it is open); and that whatever a
// window manager did meanwhile (some minimise the main window together with its modal view).
// Closing the list then gives the commands back.
TEST_F(NetworkWindows, ClosingTheRealTimeViewGivesTheListBack)
{
    test::NetworkProgram p;
    p.window.resize(1400, 900);
    p.window.show();
    const QStringList idleOn = {QStringLiteral("Toolbar1.Button1"), QStringLiteral("Toolbar1.Button5"),
                                QStringLiteral("Toolbar1.Button8"), QStringLiteral("mnuOpen_Tag_File"),
                                QStringLiteral("mnuQM9000_MAP"), QStringLiteral("mnuConfig")};
    for (const QString& c : idleOn)
        ASSERT_TRUE(p.enabled(c)) << c.toStdString();
    Do_Main_Action(5);
    network::frmUSB_MAP* list = network::openDeviceList();
    ASSERT_TRUE(list);
    auto* frame = qobject_cast<QMdiSubWindow*>(list->parentWidget());
    ASSERT_TRUE(frame);
    QMdiArea* area = p.window.mdiArea();

    enum class Way { CloseAtOnce, CloseAtTheNextTick, NoToTheRetryQuestion, Escape, TheWindowsCloseButton };
    for (Way way : {Way::CloseAtOnce, Way::CloseAtTheNextTick, Way::NoToTheRetryQuestion, Way::Escape,
                    Way::TheWindowsCloseButton}) {
        SCOPED_TRACE(int(way));
        const bool viewShown = withRealTimeView(p, [&](network::frmRealTime& shown) {
            network::frmRealTime* view = &shown;
            // A window manager may minimise the main window together with its modal view.
            p.window.showMinimized();
            if (way == Way::NoToTheRetryQuestion) {
                // The first refresh fails (its error said), the next tick asks whether to retry.
                server.withBus([](test::SimulatedNetworkBus& bus) {
                    bus.injectFault(QStringLiteral("QM9-1001"), QStringLiteral("Net_Read_Status"), 18, 1);
                });
                prompts.answer(PromptResult::Ok);
                prompts.answer(PromptResult::No);
            }
            auto* close = view->findChild<QPushButton*>(QStringLiteral("cmdClose"));
            switch (way) {
            case Way::CloseAtOnce:
                close->click();
                break;
            case Way::CloseAtTheNextTick:
                view->tick();
                close->click();
                if (view->isVisible())
                    view->tick();
                else
                    ADD_FAILURE() << "closed during a refresh at once";
                break;
            case Way::NoToTheRetryQuestion:
                view->tick();
                view->tick();
                if (view->isVisible()) {
                    ADD_FAILURE() << "No to the retry question left the view open";
                    close->click();
                }
                break;
            case Way::Escape: {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(view, &escape);
                break;
            }
            case Way::TheWindowsCloseButton:
                view->close();
                break;
            }
        });
        EXPECT_TRUE(viewShown);
        EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmRealTime")));
        EXPECT_EQ(prompts.unansweredCount(), 0);

        ASSERT_EQ(network::openDeviceList(), list);
        EXPECT_TRUE(list->isVisible());
        EXPECT_FALSE(frame->isMinimized());
        EXPECT_FALSE(p.window.isMinimized());
        EXPECT_EQ(area->activeSubWindow(), frame);
        EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).constLast(), frame);
        EXPECT_EQ(QApplication::activeWindow(), &p.window);
        for (const QString& c : idleOn)
            EXPECT_FALSE(p.enabled(c)) << c.toStdString();
    }
    frame->close();
    pump();
    EXPECT_FALSE(network::openDeviceList());
    for (const QString& c : idleOn)
        EXPECT_TRUE(p.enabled(c)) << c.toStdString();
}

// The network windows, whose boxes and lists have fixed widths, show each caption, label, button
// and chosen entry whole in every language: the device list, every page of the configuration
// window and the real-time view.
TEST_F(NetworkWindows, EveryCaptionOfTheNetworkWindowsShowsWhole)
{
    Install_Language_Files();
    for (const int language : {kLanguageEnglish, kLanguageDutch, kLanguageFrench, kLanguageGerman, kLanguagePortuguese}) {
        SCOPED_TRACE(language);
        speak(language);
        test::NetworkProgram p;
        showList(p, QSize(1400, 900));
        network::frmUSB_MAP* list = network::openDeviceList();
        ASSERT_TRUE(list);
        EXPECT_EQ(test::cutTexts(*list), QStringList()) << test::cutTexts(*list).join('\n').toStdString();

        popupCommand(p, 0, "mnuQM9000_Config");
        network::frmNew_Config* config = network::openConfigDialog();
        ASSERT_TRUE(config) << prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(test::cutTextsOnEveryPage(*config), QStringList())
            << test::cutTextsOnEveryPage(*config).join('\n').toStdString();
        config->close();
        pump();

        QStringList cutInView;
        EXPECT_TRUE(withRealTimeView(p, [&](network::frmRealTime& view) {
            cutInView = test::cutTexts(view);
            view.close();
        }));
        EXPECT_EQ(cutInView, QStringList()) << cutInView.join('\n').toStdString();
    }
    speak(kLanguageEnglish);
}

} // namespace
} // namespace kalvix

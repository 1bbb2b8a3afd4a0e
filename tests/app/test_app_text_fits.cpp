// Every label and button of the windows that give their parts fixed room shows its whole text, in
// each of the five languages: the overlay graph's bar and time-shift panel, the multi-channel
// graph, the print preview's picture buttons, the options, the please-wait notice, the system
// information, the main window with its status bar.
#include "app/multichannel_load.h"
#include "app/text_fits.h"
#include "app/user_hand.h"
#include "datafiles/records/open_records.h"
#include "graphs/ui/overlay_graph_window.h"
#include "output/ui/print_preview_window.h"
#include "shell/strings.h"
#include "shell/ui/options/options_window.h"
#include "shell/ui/please_wait.h"
#include "shell/ui/sysinfo/system_info_window.h"

#include <QPainter>
#include <QPicture>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace kalvix {
namespace {

using namespace test::multi;
using test::cutTexts;
using test::cutTextsOnEveryPage;
using test::pump;

// Both tests walk this list from start to end, so a language added here is checked in every window
// below.
const int kLanguages[] = {kLanguageEnglish, kLanguageDutch, kLanguageFrench, kLanguageGerman, kLanguagePortuguese};

class TextFits : public test::MultiChannelLoadInLanguages {
protected:
    // Puts each cut text on its own line. It is called only in the message streamed after an
    // expectation, which gtest evaluates only on failure, so the windows are measured a second
    // time only then.
    static std::string listed(const QStringList& cut) { return cut.join(QStringLiteral("\n")).toStdString(); }
};

TEST_F(TextFits, TheGraphWindowsShowEveryCaptionWhole)
{
    // Stored once, before the loop: each language reopens the same two files, so only the captions
    // differ between turns.
    const QString network = store(networkDownload(60));
    const QString humidity = store(humidityDownload(40));
    test::AppProgram p;
    p.window.resize(1024, 700);
    p.window.show();
    for (const int language : kLanguages) {
        SCOPED_TRACE(language);
        // Set before the files are opened, because the graph windows are opened anew in each turn
        // and take their captions then.
        test::useLanguage(language);
        ASSERT_EQ(records::Open_Records({{network, 1}}), records::OpenOutcome::Opened);
        pump();
        QWidget* graph = graphs::NewGraphWindow::instance();
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(cutTexts(*graph), QStringList()) << listed(cutTexts(*graph));
        p.trigger("mnuClose_Tag_Graph");
        pump();

        // Two files in one call open the overlay graph, where the single file above opened the
        // multi-channel one.
        ASSERT_EQ(records::Open_Records({{network, 1}, {humidity, 1}}), records::OpenOutcome::Opened);
        pump();
        graphs::OverlayGraphWindow* overlay = graphs::OverlayGraphWindow::instance();
        ASSERT_NE(overlay, nullptr);
        // The time-shift panel, opened by a click on a file's start.
        overlay->grid()->cellClicked(2, 4);
        pump();
        // Shows that the click did open the panel; without this, the measurement below could pass
        // with the panel still closed.
        EXPECT_TRUE(overlay->shiftPanel()->isVisibleTo(overlay));
        EXPECT_EQ(cutTexts(*overlay), QStringList()) << listed(cutTexts(*overlay));
        p.trigger("mnuClose_Tag_Graph");
        pump();
    }
}

TEST_F(TextFits, TheProgramsOtherFixedWindowsShowEveryTextWhole)
{
    test::AppProgram p;
    p.window.resize(1024, 700);
    p.window.show();
    QPicture page;
    {
        // The inner block ends the painter, and with it the recording, before the preview reads
        // the picture.
        QPainter painter(&page);
        painter.drawText(QPointF(10, 10), QStringLiteral("page"));
    }
    for (const int language : kLanguages) {
        SCOPED_TRACE(language);
        test::useLanguage(language);
        // The main window is built once, before the loop, so it has to load its texts again after
        // each change of language.
        p.window.loadFormStrings();
        pump();
        EXPECT_EQ(cutTexts(p.window), QStringList()) << listed(cutTexts(p.window));

        output::PrintPreviewWindow preview(output::graphPrinter(), page, QString(), &p.window);
        preview.show();
        pump();
        EXPECT_EQ(cutTexts(preview), QStringList()) << listed(cutTexts(preview));
        preview.close();

        // Not closed here like the others: it lives on the stack until the turn ends, and is
        // destroyed before its parent window.
        frmPleaseWait wait(&p.window);
        wait.show();
        pump();
        EXPECT_EQ(cutTexts(wait), QStringList()) << listed(cutTexts(wait));

        frmResources resources(&p.window);
        resources.show();
        pump();
        EXPECT_EQ(cutTexts(resources), QStringList()) << listed(cutTexts(resources));
        resources.close();

        Do_Main_Action(8);
        pump();
        // Action 8 leaves the options window open as a child of the main window, so it is looked
        // up by object name.
        auto* options = p.window.findChild<frmConfig*>(QStringLiteral("frmConfig"));
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(cutTextsOnEveryPage(*options), QStringList()) << listed(cutTextsOnEveryPage(*options));
        options->closeClicked();
        pump();
    }
}

} // namespace
} // namespace kalvix

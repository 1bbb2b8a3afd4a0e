// A button's device history as the user meets it through main()'s wiring: the graph of a
// download is kept beside the history file and appears on the return request's page, and a
// failed issue leaves its reason in the transaction the windows report from.
#include "app/button_read_wiring.h"
#include "datafiles/multi/multi_fixture.h"
#include "graphs/ui/new_graph_window.h"
#include "output/ui/rma_request_window.h"
#include "platform/onewire/onewire_logger.h"
#include "serial/ui/issue_tag_window.h"
#include "shell/dispatcher.h"
#include "shell/strings.h"
#include "shell/ui/form_utils.h"
#include "support/fake_clock.h"
#include "support/onewire_sim/button_simulator.h"
#include "support/pdf/pdf_read_back.h"
#include "support/temp_data_root.h"
#include "tagloggers/button/button_seams.h"
#include "tagloggers/history/device_history.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

namespace kalvix {
namespace {

using test::ButtonSimulator;
using test::pump;

class ButtonHistory : public test::ButtonReadWiring {
protected:
    void SetUp() override
    {
        ButtonReadWiring::SetUp();
        // A mission of 90 ten-minute samples on every button found.
        m_prepare = [](ButtonSimulator& sim) {
            onewire::MissionSettings s = sim.missionSettings();
            s.sampleRateSeconds = 600;
            sim.startMissionAt(46000.25, s);
            sim.takeSamples(90);
        };
        onewire::resetProgramLogger();
    }
    QString historyFile(int family) const
    {
        return history::RMA_Model_Folder(family) + history::RMA_File_Name(m_sim->state().serial, family);
    }
};

// The return request's menu item, its details filled in and the button's serial clicked, as a
// user would in the modal window.
void makeReturnRequest(test::AppProgram& p, const QString& serial)
{
    bool clicked = false;
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<output::RmaRequestWindow*>(QApplication::activeModalWidget());
        if (!w)
            return;
        w->load();
        w->contactBox()->setText(QStringLiteral("Jo Bloggs"));
        w->phoneBox()->setText(QStringLiteral("0123 456789"));
        w->emailBox()->setText(QStringLiteral("jo@example.org"));
        w->addressBox()->setText(QStringLiteral("3 High Street, Testham"));
        const QList<QTreeWidgetItem*> found = w->deviceTree()->findItems(serial, Qt::MatchExactly | Qt::MatchRecursive);
        if (!found.isEmpty()) {
            w->deviceClicked(found.first());
            clicked = true;
        }
        w->reject();
    });
    p.trigger("mnuRMArequest");
    EXPECT_TRUE(clicked) << "the request window listed no " << serial.toStdString();
}

TEST_F(ButtonHistory, DownloadGraphIsOnTheReturnRequestPage)
{
    test::AppProgram p;
    Do_Main_Action(3);
    ASSERT_NE(graphs::NewGraphWindow::instance(), nullptr) << m_prompts.messageTexts().join('|').toStdString();
    const QString history = historyFile(1);
    const QString picture = history.left(history.size() - 3) + QStringLiteral("jpg");
    ASSERT_TRUE(QFileInfo(history).isFile());
    const QImage graph(picture);
    ASSERT_FALSE(graph.isNull()) << picture.toStdString();
    EXPECT_EQ(graph.size(), QSize(2000, 1000));

    // The return request's page: the picture fills the box it has room for, which stays
    // (nearly) blank once the picture is gone.
    const QString pdfPath = history.left(history.size() - 3) + QStringLiteral("pdf");
    const QRectF pictureBox(250, 2050, 1500, 600);
    auto inkInPictureBox = [&] {
        makeReturnRequest(p, m_sim->state().serial);
        const std::optional<test::PdfReadBack> pdf = test::PdfReadBack::open(pdfPath);
        EXPECT_TRUE(pdf.has_value());
        return pdf ? test::inkShare(pdf->render(0, 50), pdf->pageSize(0), pictureBox) : 0.0;
    };
    const double withPicture = inkInPictureBox();
    ASSERT_TRUE(QFile::remove(picture));
    const double without = inkInPictureBox();
    EXPECT_GT(withPicture, 0.05);
    EXPECT_GT(withPicture, without + 0.04);
}

// The one button type with a history file but no room for a picture keeps none.
TEST_F(ButtonHistory, TheNewestButtonTypeLeavesNoPicture)
{
    test::AppProgram p;
    m_type = 23;
    Do_Main_Action(3);
    ASSERT_NE(graphs::NewGraphWindow::instance(), nullptr) << m_prompts.messageTexts().join('|').toStdString();
    const QString history = historyFile(11);
    EXPECT_TRUE(QFileInfo(history).isFile());
    EXPECT_FALSE(QFileInfo::exists(history.left(history.size() - 3) + QStringLiteral("jpg")));
}

TEST_F(ButtonHistory, FailedIssueKeepsItsReasonInTheTransaction)
{
    test::FakeClock clock;
    test::AppProgram p;
    m_type = 22;
    Do_Main_Action(4);
    auto* w = qobject_cast<serial::IssueTagWindow*>(Find_Loaded_Form(QStringLiteral("frmIssue_Tag")));
    ASSERT_NE(w, nullptr) << m_prompts.messageTexts().join('|').toStdString();
    // Another button laid on the adapter after the read: the issue refuses it.
    m_sim->state().serial = QStringLiteral("7A000000ABCDEF41");
    for (int panel = 1; panel <= 3; ++panel)
        p.window.statusPanel(panel)->hide();
    p.link.transaction().Error_Text.clear();
    p.link.transaction().Timed_Out = false;
    // The summary of the settings is confirmed as soon as it shows.
    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<serial::IssueSummaryWindow*>(top); s && s->isVisible())
                s->cmdOk_Click();
    });
    confirm.start(0);
    w->cmdIssue_Tag_Click();
    confirm.stop();
    pump();
    const serial::Tag_Transaction& t = p.link.transaction();
    EXPECT_EQ(t.Error_Text, resText(1425));
    EXPECT_TRUE(t.Done);
    EXPECT_TRUE(t.Timed_Out);
    for (int panel = 1; panel <= 3; ++panel)
        EXPECT_FALSE(p.window.statusPanel(panel)->isHidden()) << panel;
    EXPECT_TRUE(m_prompts.messageTexts().contains(resText(564) + QStringLiteral("\n\n") + resText(1425)))
        << m_prompts.messageTexts().join('|').toStdString();
}

} // namespace
} // namespace kalvix

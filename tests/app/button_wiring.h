#pragma once
// Button loggers as a user reaches them with the 1-Wire reader chosen, the button (the simulator)
// on its adapter: the fixture of the read and save cases and of the issue dialog's.
#include "app/button_read_wiring.h"
#include "datafiles/records/open_records.h"
#include "graphs/ui/new_graph_window.h"
#include "platform/onewire/onewire_logger.h"
#include "serial/ui/issue_tag_window.h"
#include "shell/dispatcher.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

namespace kalvix::test {

// Answers the issue summary with OK as soon as it shows.
class SummaryAnswer {
public:
    SummaryAnswer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* s = qobject_cast<serial::IssueSummaryWindow*>(w); s && s->isVisible())
                    s->cmdOk_Click();
        });
        m_timer.start(0);
    }

private:
    QTimer m_timer;
};

class ButtonWiring : public ButtonReadWiring {
protected:
    // Issue with a QM25T-A on the adapter, in the middle of a mission: the issue dialog.
    serial::IssueTagWindow* issueDialogOfAButton()
    {
        m_type = 22;
        m_prepare = [](ButtonSimulator& sim) {
            sim.startMissionAt(46000.25, sim.missionSettings());
            sim.takeSamples(20);
        };
        return openIssueDialog();
    }
    // Issue with the button on the adapter: its issue dialog, or null.
    static serial::IssueTagWindow* openIssueDialog()
    {
        onewire::resetProgramLogger();
        Do_Main_Action(4);
        return qobject_cast<serial::IssueTagWindow*>(Find_Loaded_Form(QStringLiteral("frmIssue_Tag")));
    }
    // Issue from the open dialog, the owner manifest declined and the summary answered.
    void issueFromDialog(serial::IssueTagWindow* w)
    {
        m_prompts.answer(PromptResult::No);
        {
            SummaryAnswer ok;
            w->cmdIssue_Tag_Click();
        }
        pump();
    }
    // Issue again on the same button: its dialog, or null.
    static serial::IssueTagWindow* reopenIssueDialog()
    {
        Do_Main_Action(4);
        return qobject_cast<serial::IssueTagWindow*>(Find_Loaded_Form(QStringLiteral("frmIssue_Tag")));
    }
    // The interface language, as Options sets it.
    static void useLanguage(int language)
    {
        appConfig().Language_Offset = language;
        setCurrentLanguageOffset(language);
    }

    // Save File for the graph's download, then the stored record opened again: its graph, or
    // null (with the failure reported) when either step fails.
    graphs::NewGraphWindow* saveAndReopen(graphs::NewGraphWindow* shown, const QString& path)
    {
        const qsizetype said = m_prompts.messageTexts().size();
        Do_Main_Action(2);
        if (!QFile::exists(path)) {
            ADD_FAILURE() << "not saved: " << m_prompts.messageTexts().join('|').toStdString();
            return nullptr;
        }
        // The user is told, as for a serial or Mk3 download, and where it went.
        EXPECT_EQ(m_prompts.messageTexts().size(), said + 1);
        EXPECT_EQ(m_prompts.messageTexts().last().trimmed(), QStringLiteral("Data Saved\n\n") + QDir::toNativeSeparators(path));
        shown->parentWidget()->close();
        pump();
        EXPECT_EQ(records::Open_Records({{path, 1}}), records::OpenOutcome::Opened);
        return graphs::NewGraphWindow::instance();
    }
};

} // namespace kalvix::test

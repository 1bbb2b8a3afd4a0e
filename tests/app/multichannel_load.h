#pragma once
// Multi-channel readings put on the graph of the program main() puts together: a download stored
// in its data file as an earlier session leaves it, or shown on the graph as a read or Open
// Record shows it.
#include "app/app_program.h"
#include "app/user_hand.h"
#include "datafiles/multi/multi_fixture.h"
#include "datafiles/multichannel/multi_save.h"
#include "graphs/ui/new_graph_window.h"
#include "shell/strings.h"

#include <QPointer>

namespace kalvix::test {

// Where the graph's readings come from: a read not yet saved, or a record opened from its file
// (nothing to save).
enum class GraphReadings { UnsavedDownload, FromFile };

class MultiChannelLoad : public multi::MultiFileTest {
protected:
    void TearDown() override
    {
        pump();
        MultiFileTest::TearDown();
    }
    // Stores d in its data file and forgets it, as a finished earlier session would; the file's path.
    QString store(const multi::Download& d)
    {
        makeCurrent(d);
        EXPECT_EQ(multichannel::Save_Multi_Data_File(readings()), -1);
        Release_Logger_Collections();
        return multichannel::multiDataFilePath(folder(), loggerType(d.dataSet), typeString(d.dataSet),
                                               serialNo(d.dataSet));
    }
    // Makes d the current download and shows it on the graph; false when the graph does not load.
    bool showOnGraph(const multi::Download& d, GraphReadings from)
    {
        makeCurrent(d);
        Trace_Data() = {d.trace};
        appConfig().Data_From_File = from == GraphReadings::FromFile;
        appConfig().Download_Saved = from == GraphReadings::FromFile;
        return graphs::Show_New_Graph();
    }
    // The graph showing d, or null when it does not load.
    graphs::NewGraphWindow* shownGraph(const multi::Download& d, GraphReadings from)
    {
        if (!showOnGraph(d, from))
            return nullptr;
        return graphs::NewGraphWindow::instance();
    }
};

// The same with the shipped language files installed, for tests that speak several languages;
// English again after each.
class MultiChannelLoadInLanguages : public MultiChannelLoad {
protected:
    void SetUp() override
    {
        MultiChannelLoad::SetUp();
        Install_Language_Files();
    }
    void TearDown() override
    {
        useLanguage(kLanguageEnglish);
        MultiChannelLoad::TearDown();
    }
};

// The same, and a graph still on screen when the test ends is discarded, unsaved edits and all.
class MultiChannelLoadThenDiscard : public MultiChannelLoad {
protected:
    void TearDown() override
    {
        if (auto* w = graphs::NewGraphWindow::instance())
            w->discard();
        MultiChannelLoad::TearDown();
    }
};

// A window in the network device list's place: the graph's please-wait notice shows only over it.
inline QPointer<QWidget> deviceListStandIn(AppProgram& p)
{
    QPointer<QWidget> list = new QWidget;
    list->setObjectName(QStringLiteral("frmUSB_MAP"));
    p.window.addChildWindow(list);
    return list;
}

} // namespace kalvix::test

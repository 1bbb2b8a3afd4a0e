// The multi-channel graph in another interface language: what the window shows in words is
// made again in the language the options now give, whatever state the graph is in.
#include "graphs/ui/new_graph_window.h"

#include "platform/profile/ini_file.h"
#include "graphs/annotations/graph_comments.h"
#include "graphs/ui/graph_bar_widget.h"
#include "platform/ui/chart/plot_widget.h"
#include "shell/language_text.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <QToolButton>
#include <QTreeWidget>

namespace kalvix::graphs {

namespace {

// [section] key of a language's file, english where the file lacks it.
QString textIn(int languageOffset, const char* section, const char* key, const char* english)
{
    const QString t = Read_Ini_String(Language_Ini_Path(languageOffset), QLatin1String(section), QLatin1String(key));
    return t.trimmed().isEmpty() || t == QLatin1String("?") ? QString::fromUtf8(english) : t;
}

} // namespace

void NewGraphWindow::followLanguage(int languageOffset)
{
    const int before = m_textsLanguage;
    if (languageOffset == before || !m_doc.dataSet())
        return;
    m_textsLanguage = languageOffset;
    const LanguageTexts from = languageTextsOf(before);
    const LanguageTexts to = languageTextsOf(languageOffset);

    setWindowTitle(textIn(languageOffset, "MULTI_GRAPH", "CAPTION", "Multi-channel graph"));
    DataSet& ds = *m_doc.dataSet();
    retranslateBar(m_bar, from, to, [&ds](int channel) {
        const Graph_Information* g = graphInfo(ds).find(channelKey(channel));
        return g && g->HIDE;
    });
    m_barView->applyAll();
    if (QToolButton* alarm = barButton(kAlarmItem)) {
        for (const auto& [key, english] : {std::pair{"NO_ALARM_LEVELS", "No alarm levels are set for this channel."},
                                           std::pair{"ALARM_LEVELS_ONE_CHANNEL",
                                                     "Alarm levels are shown when only one channel is shown."}}) {
            if (alarm->toolTip() == textIn(before, "MULTI_GRAPH", key, english)) {
                alarm->setToolTip(textIn(languageOffset, "MULTI_GRAPH", key, english));
                break;
            }
        }
    }

    const QString locationBefore = m_doc.environment().graphTitle;
    m_doc.retranslate(from, to);
    // A location sub-title made again in the new language is the graph title now; one the user
    // wrote stays as it is.
    if (m_doc.environment().graphTitle != locationBefore)
        appConfig().Graph_Title = m_doc.environment().graphTitle;
    setupTreeColumns();
    // The rows are made again: their keys are words of the language too.
    m_tree->clear();
    refreshTree();
    m_tree->setToolTip(to(QStringLiteral("GRAPH_TREE"), QStringLiteral("TOOLTIP")));
    // The comment and line labels write their dates and values as the new language does.
    annotations::Update_Comments(m_doc);
    annotations::Update_Horizontal_Lines(m_doc);
    m_cursors.setTexts(to);
    loadTable();
    m_cursors.buildTable(true);
    m_plot->apply();
}

} // namespace kalvix::graphs

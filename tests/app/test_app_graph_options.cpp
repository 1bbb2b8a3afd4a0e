// The options while a multi-channel or overlay graph is shown: off, as the commands' states
// have them, and the greyed Configuration item says why and how to reach them, in the interface
// language.
#include "app/multichannel_load.h"
#include "app/user_hand.h"
#include "datafiles/records/open_records.h"
#include "shell/strings.h"
#include "shell/ui/form_utils.h"

#include <QAction>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

#include <gtest/gtest.h>

namespace kalvix {
namespace {

using namespace test::multi;
using test::pump;

using GraphOptionsWiring = test::MultiChannelLoadInLanguages;

// What a user pointing at the item sees: the tool tip its menu shows, greyed or not.
QString toolTipShownFor(QAction* item)
{
    auto* menu = qobject_cast<QMenu*>(item->parent());
    if (!menu)
        return QStringLiteral("(no menu)");
    menu->popup(QPoint(0, 0));
    pump();
    const QPoint at = menu->actionGeometry(item).center();
    QHelpEvent help(QEvent::ToolTip, at, menu->mapToGlobal(at));
    QCoreApplication::sendEvent(menu, &help);
    const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    menu->hide();
    pump();
    return shown;
}

// A network download opened from Open Record (the multi-channel graph), then two records
// overlaid: each time the options are off and say why; once the graph is closed they are on and
// say nothing.
TEST_F(GraphOptionsWiring, OptionsSayWhyTheyAreOffWhileAGraphFromOpenRecordIsShown)
{
    const QString network = store(networkDownload(60));
    const QString humidity = store(humidityDownload(40));
    const struct {
        int language;
        const char* says;
    } languages[] = {
        {kLanguageEnglish, "The options cannot be changed while this graph is shown, as the graph would not follow "
                           "them. Close the graph first (File, Close File)."},
        {kLanguageGerman, "Die Optionen können nicht geändert werden, solange diese Grafik angezeigt wird, da die "
                          "Grafik ihnen nicht folgen würde. Schließen Sie zuerst die Grafik (Datei, Datei schließen)."},
    };
    test::AppProgram p;
    p.window.show();
    QAction* options = p.item("mnuConfig");
    for (const auto& language : languages) {
        SCOPED_TRACE(language.language);
        test::useLanguage(language.language);
        const QString says = QString::fromUtf8(language.says);
        for (const QList<records::RecordRef>& marked :
             {QList<records::RecordRef>{{network, 1}}, QList<records::RecordRef>{{network, 1}, {humidity, 1}}}) {
            SCOPED_TRACE(marked.size());
            ASSERT_EQ(records::Open_Records(marked), records::OpenOutcome::Opened)
                << m_prompts.messageTexts().join('|').toStdString();
            pump();
            EXPECT_FALSE(options->isEnabled());
            EXPECT_EQ(options->toolTip(), says);
            EXPECT_EQ(toolTipShownFor(options), says);

            p.trigger("mnuClose_Tag_Graph");
            pump();
            ASSERT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraph")));
            ASSERT_FALSE(Is_Form_Loaded(QStringLiteral("frmOverlayGraph")));
            EXPECT_TRUE(options->isEnabled());
            EXPECT_EQ(toolTipShownFor(options), QString());
        }
    }
}

} // namespace
} // namespace kalvix

/*
 * Shows a small waiting window over the main window and keeps its text and progress bar up to
 * date. No pointer to the window is stored: each function looks it up by object name among the
 * application's top-level widgets, so calls made while it is closed do nothing. Opening serves
 * events for a while, during which the window may be closed again. GraphLoadingNotice ties the
 * closing to a scope, so that every way out of a load takes the window down.
 */
#include "graphs/ui/graph_loading_notice.h"

#include "graphs/graph_button_bar.h"
#include "platform/clock.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kalvix::graphs {

namespace {

const QString kName = QStringLiteral("frmNewGraphLoading");

MainWindow* programWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<MainWindow*>(w))
            return frame;
    return nullptr;
}

template <typename T> T* part(const char* name)
{
    QWidget* w = graphLoadingWindow();
    return w ? w->findChild<T*>(QLatin1String(name)) : nullptr;
}

// As wide as its words and centred over the main window, whenever the words change: a longer
// progress text never pushes the window out to one side.
void fitAndCentre(QWidget* w)
{
    // The size has to be settled first, since the centring below works from the frame's width and
    // height.
    w->adjustSize();
    if (MainWindow* frame = programWindow()) {
        const QRect over = frame->geometry();
        QRect shown = w->frameGeometry();
        shown.moveCenter(over.center());
        w->move(shown.topLeft());
    }
}

} // namespace

QWidget* graphLoadingWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == kName)
            return w;
    return nullptr;
}

QWidget* openGraphLoadingWindow()
{
    if (QWidget* open = graphLoadingWindow())
        return open;
    MainWindow* frame = programWindow();
    auto* w = new QWidget(frame, Qt::Tool | Qt::FramelessWindowHint);
    w->setObjectName(kName);
    w->setFont(QFont(QStringLiteral("Arial Narrow"), 18));
    auto* layout = new QVBoxLayout(w);
    const QString text = currentLanguageTexts()(QStringLiteral("MULTI_GRAPH_LOADING"), QStringLiteral("PLEASE_WAIT"));
    for (const char* name : {"lblPlease_Wait", "lblDownload_info"}) {
        auto* label = new QLabel(text);
        label->setObjectName(QLatin1String(name));
        layout->addWidget(label);
    }
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("ProgressBar1"));
    layout->addWidget(bar);
    fitAndCentre(w);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    w->show();
    // Paints at once instead of waiting for the event loop, so the words are visible before the
    // pause begins.
    w->repaint();
    // The events served meanwhile may end the download, and the window with it.
    const QPointer<QWidget> guard(w);
    appClock().sleepMs(1500);
    QApplication::restoreOverrideCursor();
    // The result is nullptr when the window was closed during the pause, so a caller must test it
    // before use.
    return guard.data();
}

void closeGraphLoadingWindow()
{
    // Gone at once, not later: the next download asks whether it is open.
    delete graphLoadingWindow();
}

void showGraphLoadingProgress(qint32 maximum, qint32 minimum, qint32 value, const QString& label)
{
    setGraphLoadingText(label);
    if (auto* bar = part<QProgressBar>("ProgressBar1")) {
        // Limits given in the wrong order are swapped, and the value is held inside them: maximum
        // 0, minimum 100 and value 130 give the range 0 to 100 with the bar at 100.
        bar->setRange(std::min(minimum, maximum), std::max(minimum, maximum));
        bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
        bar->repaint();
    }
}

void resetGraphLoadingProgress()
{
    if (auto* bar = part<QProgressBar>("ProgressBar1"))
        bar->setValue(bar->minimum());
}

void setGraphLoadingText(const QString& text)
{
    if (auto* info = part<QLabel>("lblDownload_info")) {
        // The widths are compared before the text is replaced; the window is fitted and centred
        // again only when they differ, so texts of equal width do not make it move.
        const bool sameWidth = info->fontMetrics().horizontalAdvance(info->text()) == info->fontMetrics().horizontalAdvance(text);
        info->setText(text);
        if (!sameWidth)
            fitAndCentre(graphLoadingWindow());
        info->repaint();
    }
}

GraphLoadingNotice::GraphLoadingNotice()
{
    if (Is_Form_Loaded(QStringLiteral("frmUSB_MAP")) && !graphLoadingWindow())
        openGraphLoadingWindow();
}

GraphLoadingNotice::~GraphLoadingNotice() { closeGraphLoadingWindow(); }

} // namespace kalvix::graphs

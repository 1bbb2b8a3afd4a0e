#include "graphs/ui/graph_loading_notice.h"

#include "graphs/graph_button_bar.h"
#include "platform/clock.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kalvix::graphs {

namespace {

MainWindow* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<MainWindow*>(w))
            return frame;
    return nullptr;
}

QWidget* showNotice()
{
    MainWindow* frame = mainWindow();
    auto* w = new QWidget(frame, Qt::Tool | Qt::FramelessWindowHint);
    w->setObjectName(QStringLiteral("frmNewGraphLoading"));
    w->setAttribute(Qt::WA_DeleteOnClose);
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
    w->adjustSize();
    if (frame)
        w->move(frame->geometry().center() - w->rect().center());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    w->show();
    w->repaint();
    appClock().sleepMs(1500);
    QApplication::restoreOverrideCursor();
    return w;
}

} // namespace

GraphLoadingNotice::GraphLoadingNotice()
{
    if (Is_Form_Loaded(QStringLiteral("frmUSB_MAP")) && !Is_Form_Loaded(QStringLiteral("frmNewGraphLoading")))
        m_window = showNotice();
}

GraphLoadingNotice::~GraphLoadingNotice()
{
    if (m_window)
        m_window->close();
}

} // namespace kalvix::graphs

#include "network/ui/realtime_window.h"

#include "network/ui/network_icons.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "shell/helpers/temperature.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

namespace kalvix::network {

namespace {

QString rtText(const QString& key) { return Language_Text(QStringLiteral("REALTIME"), key); }
QString treeText(const QString& key) { return Language_Text(QStringLiteral("GRAPH_TREE"), key); }

RealtimeTexts realtimeTexts()
{
    RealtimeTexts t;
    t.realtime = rtText;
    t.graphTree = treeText;
    t.temperatureUnit = Temperature_Unit_Text();
    t.fahrenheit = appConfig().Temperature_Scale == 1;
    return t;
}

constexpr int kTrendWidth = 48;
// A close asked for this soon after a refresh started waits for the next tick.
constexpr qint64 kCloseWaitMs = 2000;

} // namespace

frmRealTime::frmRealTime(NetworkLoggerControl& control, const QString& serial, QWidget* parent)
    : QDialog(parent), m_control(control), m_view(serial, realtimeTexts())
{
    setObjectName(QStringLiteral("frmRealTime"));
    // A close button and no other: it does what Close does.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("Arial Narrow"), 18);
    setFont(f);
    resize(900, 520);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setRootIsDecorated(false);
    m_list->setIconSize(QSize(24, 24));
    // A live display: it takes no focus, so no row (the empty last one included) shows a
    // focus mark or highlight.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_trends = new QTreeWidget(this);
    m_trends->setObjectName(QStringLiteral("ListView2"));
    m_trends->setRootIsDecorated(false);
    m_trends->setHeaderLabels({QString()});
    m_trends->setIconSize(QSize(24, 24));
    m_trends->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_trends->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_trends->setSelectionMode(QAbstractItemView::NoSelection);
    m_trends->setFocusPolicy(Qt::NoFocus);
    m_close = new QPushButton(rtText(QStringLiteral("CLOSE")), this);
    m_close->setObjectName(QStringLiteral("cmdClose"));
    m_close->setFont(QFont(QStringLiteral("Arial"), 10));
    connect(m_close, &QPushButton::clicked, this, &frmRealTime::requestClose);
    setWindowTitle(rtText(QStringLiteral("SERIAL_NO")) + QStringLiteral("  ") + serial);

    const int z = QFontMetrics(f).horizontalAdvance(QLatin1Char('Z'));
    m_list->setHeaderLabels({rtText(QStringLiteral("CHANNEL")), rtText(QStringLiteral("DESCRIPTOR")),
                             rtText(QStringLiteral("PROCESS_VALUE")), rtText(QStringLiteral("TYPE"))});
    m_list->setColumnWidth(0, 8 * z);
    m_list->setColumnWidth(1, 10 * z);
    m_list->setColumnWidth(2, 9 * z);
    // The headings of the language in use are not cut.
    const QFontMetrics headFm(m_list->header()->font());
    for (int c = 0; c < 3; ++c)
        m_list->setColumnWidth(c, std::max(m_list->columnWidth(c), headFm.horizontalAdvance(m_list->headerItem()->text(c)) + 16));
    m_trends->setColumnWidth(0, kTrendWidth);
    m_trends->header()->setFixedHeight(m_list->header()->sizeHint().height());
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, m_trends->verticalScrollBar(), &QScrollBar::setValue);

    // Its size is that of its lists: no resize handle, as the other dialogs have none.
    setFixedSize(size());

    m_timer.setObjectName(QStringLiteral("tmrUpdate"));
    m_timer.setSingleShot(true);
    m_timer.setInterval(200);
    connect(&m_timer, &QTimer::timeout, this, &frmRealTime::tick);
    m_timer.start();
}

void frmRealTime::tick()
{
    m_timer.stop();
    if (m_closeRequested) {
        m_closing = true;
        close();
        return;
    }
    m_refreshStart = appClock().now();
    if (m_view.lastStatus() != kStatusOk) {
        const PromptResult answer = prompts().message(
            {QString(), rtText(QStringLiteral("RETRY_COMMS")), PromptButtons::YesNo, PromptIcon::Question});
        if (answer == PromptResult::No) {
            m_closing = true;
            close();
            return;
        }
    }
    m_view.refresh(m_control);
    showRows();
    if (m_view.lastStatus() != kStatusOk)
        prompts().message({QString(), rtText(QStringLiteral("REALTIME_ERROR")), PromptButtons::Ok,
                           PromptIcon::Exclamation});
    // A close asked for during the refresh (its questions wait for the user) ends the window
    // at the next turn of the event loop.
    if (m_closeRequested) {
        m_timer.start(0);
        return;
    }
    m_timer.setInterval(std::max(1000, m_view.intervalMs()));
    m_timer.start();
    if (isMinimized())
        showNormal();
}

void frmRealTime::showRows()
{
    if (m_view.setupRead())
        setWindowTitle(m_view.caption());
    const QList<RealtimeRow>& rows = m_view.rows();
    if (rows.isEmpty())
        return;   // nothing read yet: the lists stay as they are
    m_list->clear();
    m_trends->clear();
    for (const RealtimeRow& r : rows) {
        auto* item = new QTreeWidgetItem(m_list, {r.channelText, r.descriptor, r.valueText, r.typeText});
        if (r.alarm)
            item->setIcon(0, realtimeIcon(kAlarmImage));
        auto* trend = new QTreeWidgetItem(m_trends, {QString()});
        trend->setIcon(0, realtimeIcon(r.trend));
    }
    // The empty row at the end takes the current place, so that no channel row stays
    // highlighted; it cannot be selected itself, so it shows no highlight either.
    auto* last = new QTreeWidgetItem(m_list);
    last->setFlags(Qt::ItemIsEnabled);
    m_list->clearSelection();
    m_list->setCurrentItem(last, 0, QItemSelectionModel::NoUpdate);
    alignTrendRows();
}

void frmRealTime::alignTrendRows()
{
    for (int i = 0; i < m_trends->topLevelItemCount() && i < m_list->topLevelItemCount(); ++i) {
        const int height = m_list->visualItemRect(m_list->topLevelItem(i)).height();
        if (height > 0)
            m_trends->topLevelItem(i)->setSizeHint(0, QSize(kTrendWidth, height));
    }
    m_trends->verticalScrollBar()->setValue(m_list->verticalScrollBar()->value());
}

bool frmRealTime::closeNowOrAtTheNextTick()
{
    m_closeRequested = true;
    const qint64 sinceRefresh = m_refreshStart.isValid() ? std::abs(m_refreshStart.msecsTo(appClock().now())) : kCloseWaitMs + 1;
    if (sinceRefresh > kCloseWaitMs) {
        m_closing = true;
        return true;
    }
    // The next tick comes when the wait is over, not a whole sample interval later.
    m_timer.start(int(kCloseWaitMs - sinceRefresh));
    return false;
}

void frmRealTime::requestClose()
{
    if (closeNowOrAtTheNextTick())
        close();
}

// Escape and the window's own close button do what Close does.
void frmRealTime::reject() { requestClose(); }

void frmRealTime::closeEvent(QCloseEvent* event)
{
    if (!m_closing && !closeNowOrAtTheNextTick()) {
        event->ignore();
        return;
    }
    m_timer.stop();
    QDialog::closeEvent(event);
    done(QDialog::Accepted);
}

void frmRealTime::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int W = width();
    const int H = height();
    const int buttonHeight = m_close->sizeHint().height();
    m_list->setGeometry(1, 1, W - kTrendWidth - 2, H - buttonHeight - 12);
    m_trends->setGeometry(W - kTrendWidth, 1, kTrendWidth - 1, H - buttonHeight - 12);
    m_list->setColumnWidth(3, std::max(40, m_list->viewport()->width() - m_list->columnWidth(0) - m_list->columnWidth(1)
                                               - m_list->columnWidth(2)));
    const int bw = m_close->sizeHint().width() + 20;
    m_close->setGeometry(W - bw - 10, H - buttonHeight - 6, bw, buttonHeight);
}

} // namespace kalvix::network

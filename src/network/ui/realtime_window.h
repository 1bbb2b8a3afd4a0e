#pragma once

#include "network/netlogger/realtime_view.h"

#include <QDateTime>
#include <QDialog>
#include <QTimer>

class QPushButton;
class QTreeWidget;

// The real-time window frmRealTime: the live values of one logger, refreshed by a timer at
// the logger's sample interval (2 to 30 s, the first after 200 ms). Closes through Close (or
// Escape, or the window's close button, which do the same) or a No to the retry question; a
// close asked for within 2 s of a refresh's start waits for the next tick.
namespace kalvix::network {

class frmRealTime : public QDialog {
    Q_OBJECT
public:
    frmRealTime(NetworkLoggerControl& control, const QString& serial, QWidget* parent = nullptr);

    // One timer tick (tests call it instead of waiting).
    void tick();
    const RealtimeView& view() const { return m_view; }
    QTreeWidget* channelList() const { return m_list; }
    QTreeWidget* trendList() const { return m_trends; }
    QTimer& timer() { return m_timer; }
    void requestClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The close asked for: true when the window may go now, otherwise the next tick ends it.
    bool closeNowOrAtTheNextTick();
    void showRows();
    // Each trend row takes the height of the channel row beside it, and the two lists scroll
    // together, so every arrow stands on its own channel's row.
    void alignTrendRows();

    NetworkLoggerControl& m_control;
    RealtimeView m_view;
    QTreeWidget* m_list = nullptr;
    QTreeWidget* m_trends = nullptr;
    QPushButton* m_close = nullptr;
    QTimer m_timer;
    QDateTime m_refreshStart;
    bool m_closeRequested = false;
    bool m_closing = false;
};

} // namespace kalvix::network

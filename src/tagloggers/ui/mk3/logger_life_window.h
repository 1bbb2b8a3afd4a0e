#pragma once

#include "tagloggers/mk3/mk3_checks.h"

#include <QDialog>

class QTableWidget;

namespace kalvix::mk3 {

// frmQM461T_Life: the age and operational life of the current Mk3 tag, the expiry cell
// coloured by the months left. Opened by a read (automatic mode: gone at once while more than
// two months remain) and by the issue dialog's LIFE button.
class LoggerLifeWindow final : public QDialog {
    Q_OBJECT
public:
    LoggerLifeWindow(const QString& serialNo, const LoggerLife& life, QWidget* parent = nullptr);

    QTableWidget* grid() const { return m_grid; }
    const LoggerLife& life() const { return m_life; }

    // Shows the window modally for item 1 of Logger_Collection; nothing when it holds no Mk3
    // data set. autoMode: the window closes by itself when more than two months remain.
    static void showForCurrentLogger(QWidget* parent, bool autoMode);

private:
    LoggerLife m_life;
    QTableWidget* m_grid = nullptr;
};

} // namespace kalvix::mk3

#pragma once

#include "installers/pellock/pellock.h"

#include <QWidget>

class QLabel;

namespace kalvix::pellock {

// frmMain: a small white window near the top-left corner of the screen whose label shows what
// Pellock is doing.
class PellockWindow final : public QWidget, public PellockView {
    Q_OBJECT
public:
    explicit PellockWindow(QWidget* parent = nullptr);
    void showStatus(const QString& text) override;
    QString status() const;

private:
    QLabel* lblInfo = nullptr;
};

} // namespace kalvix::pellock

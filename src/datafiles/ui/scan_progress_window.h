#pragma once

#include "datafiles/records/record_scan.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kalvix::records {

// The small window shown while a scan walks a folder: which file of how many, its name, a
// progress bar and Cancel. The scan reaches it through observer(), which also lets the event
// loop run between files so the program stays responsive.
class ScanProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit ScanProgressWindow(QWidget* parent = nullptr);

    ScanObserver observer();
    void requestCancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }

    QLabel* countLabel() const { return m_count; }
    QLabel* nameLabel() const { return m_name; }
    QProgressBar* bar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void showFile(int index, int count);

    QLabel* m_count = nullptr;
    QLabel* m_name = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_cancelled = false;
};

// Scans a folder with the progress window shown over parent (nullptr: a window of its own).
ScanResult Scan_With_Progress(QWidget* parent, const QString& folder, double firstDay, double lastDay);

} // namespace kalvix::records

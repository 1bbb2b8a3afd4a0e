#pragma once

#include "datafiles/records/open_record_logic.h"
#include "datafiles/records/record_scan.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QDateEdit;
class QPushButton;
class QTableWidget;
class QLabel;

namespace kalvix::records {

// Opens the chosen records (file path and record number from 1, in row order). Returns false
// when the open failed; the window then stays. Installed by whoever owns the graphs.
using OpenRecordsRouter = std::function<bool(const QList<QPair<QString, qint64>>& records)>;
void setOpenRecordsRouter(OpenRecordsRouter router);

// The Open Record window: a device filter, a date range, the record list with marks, and Open.
class OpenRecordWindow : public QWidget {
    Q_OBJECT
public:
    explicit OpenRecordWindow(QWidget* parent = nullptr);

    void setFolder(const QString& folder);
    void applyFilter();   // Filter button
    void openMarked();    // Open File button
    void clickCell(int row, int column);

    QTableWidget* list() const { return m_list; }
    QComboBox* filterList() const { return m_filter; }
    QPushButton* openButton() const { return m_open; }
    QDateEdit* startDate() const { return m_start; }
    QDateEdit* stopDate() const { return m_stop; }
    const RecordMarks& marks() const { return m_marks; }

private:
    void fill(const ScanResult& result);

    QComboBox* m_filter = nullptr;
    QDateEdit* m_start = nullptr;
    QDateEdit* m_stop = nullptr;
    QTableWidget* m_list = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_count = nullptr;
    QString m_folder;
    RecordMarks m_marks;
};

} // namespace kalvix::records

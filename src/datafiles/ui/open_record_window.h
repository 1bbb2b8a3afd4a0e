#pragma once

#include "datafiles/records/open_record_logic.h"
#include "datafiles/records/open_records.h"
#include "datafiles/records/record_scan.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QDateEdit;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTreeView;

namespace kalvix::records {

// Opens the chosen records (file path and record number from 1, in row order). The program's
// default is Open_Records; tests install their own. nullptr restores the default.
using OpenRecordsRouter = std::function<OpenOutcome(const QList<RecordRef>& records)>;
void setOpenRecordsRouter(OpenRecordsRouter router);

// How the window fills its list; the program's default shows the scan progress window.
using RecordScanner = std::function<ScanResult(QWidget* window, const QString& folder, double firstDay, double lastDay)>;
void setRecordScanner(RecordScanner scanner);

// frmOpen_tag_file: a device filter, a date range, the record list with marks, a folder list,
// and Open.
class OpenRecordWindow : public QWidget {
    Q_OBJECT
public:
    explicit OpenRecordWindow(QWidget* parent = nullptr);

    // The window's Load: texts, dates, the logger file folder (or the default one), the saved
    // filter, the first fill and the sort by issue date, latest first.
    void load();

    void setFolder(const QString& folder);   // a folder chosen in the folder list
    void applyFilter();                      // Filter button
    void openMarked();                       // Open File button
    void clickCell(int row, int column);     // a click on the list (rows from 0)
    void pressHeader(int column);            // a left-button press on a column header
    void saveGridWidths();

    bool loading() const { return m_loading; }
    QString folder() const { return m_folder; }
    QTableWidget* list() const { return m_list; }
    QComboBox* filterList() const { return m_filter; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* cancelButton() const { return m_cancel; }
    QDateEdit* startDate() const { return m_start; }
    QDateEdit* stopDate() const { return m_stop; }
    QLabel* countLabel() const { return m_count; }
    const RecordMarks& marks() const { return m_marks; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rescan();
    void showRows(const QList<RecordRow>& rows);
    void clearRowMarks();
    void sortRows(int column, bool ascending, bool asDates);
    void applyColumnWidths();
    void fitColumnsToContent();
    void showFolderInTree();
    int twipsToPixels(int twips) const;
    int pixelsToTwips(int pixels) const;

    QGroupBox* m_filterFrame = nullptr;
    QComboBox* m_filter = nullptr;
    QDateEdit* m_start = nullptr;
    QDateEdit* m_stop = nullptr;
    QTableWidget* m_list = nullptr;
    QTreeView* m_folders = nullptr;
    QFileSystemModel* m_folderModel = nullptr;
    QPlainTextEdit* m_help = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_count = nullptr;
    QString m_folder;
    QList<RecordRow> m_rows;
    RecordMarks m_marks;
    bool m_loading = false;
    bool m_sortAscending = false;   // the next header press sorts ascending
    bool m_widthsApplied = false;
    bool m_contentFitted = false;
    bool m_storedWidth[12] = {};
    bool m_scanning = false;
};

} // namespace kalvix::records

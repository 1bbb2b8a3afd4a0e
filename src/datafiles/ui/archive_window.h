#pragma once

#include "datafiles/records/archive.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace kalvix::records {

// frmBasicArchive: the data files of the logger file folder with their modified dates and tick
// boxes, three ways of ticking them, and Archive, which moves the ticked files into "Archive".
class ArchiveWindow : public QDialog {
    Q_OBJECT
public:
    explicit ArchiveWindow(QWidget* parent = nullptr);

    void chooseOption(ArchiveOption option);   // a click on one of the three options
    void refresh();                            // Refresh: the chosen option again
    bool validateCutOff();                     // leaving the cut-off date box
    void archive();                            // Archive Files
    void listClicked();                        // the ticks were changed by hand

    QTreeWidget* list() const { return m_list; }
    QLineEdit* cutOffBox() const { return m_cutOff; }
    QPushButton* archiveButton() const { return m_archive; }
    QPushButton* closeButton() const { return m_close; }
    QLabel* fileCountLabel() const { return m_fileCount; }
    QLabel* selectedLabel() const { return m_selected; }
    QRadioButton* option(int index) const { return m_options[index]; }
    int tickedCount() const { return m_ticked; }
    QString defaultCutOffText() const;

private:
    void setupFileList();
    void selectFilesByOption();
    QList<ArchiveEntry> entriesWithTicks() const;
    void showCounts();
    QString folder() const;

    QRadioButton* m_options[3] = {};
    QLineEdit* m_cutOff = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_fileCount = nullptr;
    QLabel* m_selected = nullptr;
    QPushButton* m_archive = nullptr;
    QPushButton* m_close = nullptr;
    QList<ArchiveEntry> m_entries;
    ArchiveOption m_option = ArchiveOption::NotModifiedSince;
    int m_ticked = 0;
    bool m_settingTicks = false;
};

} // namespace kalvix::records

/*
 * Lists the records of a folder, lets the user filter, sort and mark them, and hands the marked
 * ones to the opener. load has to run after construction: it resets shared program state, picks
 * folder and filter and makes the first scan. A scan ends in showRows, which replaces m_rows and
 * the table together, so table row r shows m_rows[r]. Marks are kept by row number, so
 * clearRowMarks follows each new set of rows. While m_scanning is set, a second scan and the
 * closing of the window are refused.
 */
#include "datafiles/ui/open_record_window.h"

#include "datafiles/model/logger_collection.h"
#include "datafiles/ui/scan_progress_window.h"
#include "platform/clock.h"
#include "platform/date_forms.h"
#include "platform/paths.h"
#include "shell/command_states.h"
#include "shell/config.h"
#include "shell/form_strings.h"
#include "shell/helpers/download_buffer.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace kalvix::records {

namespace {

// A record's text as the list shows it, as every window shows a record's texts: a control
// character is a blank that never joins the words either side of it, and a manifest of erased
// memory is none. An empty text is stored as one NUL character: it is the empty text it is.
QString listedText(const QString& stored, bool manifest)
{
    if (stored == QString(QChar(0)) || (manifest && isErasedMemoryText(stored)))
        return {};
    return showableText(stored);
}

// Holds an empty function until setOpenRecordsRouter is called, and openMarked then uses
// Open_Records. The local static is built on first use, so it exists however early the setter
// runs.
OpenRecordsRouter& router()
{
    static OpenRecordsRouter r;
    return r;
}

// Works as router() does; while it is empty, rescan uses Scan_With_Progress.
RecordScanner& scanner()
{
    static RecordScanner s;
    return s;
}

const QString kForm = QStringLiteral("frmOpen_tag_file");
const QString kMark = QStringLiteral("X");
const QString kUnmarked = QStringLiteral(" ");

QFont markFont()
{
    QFont f(QStringLiteral("Arial Narrow"), 10);
    f.setStretch(QFont::SemiCondensed);
    return f;
}

template <class W>
W* withName(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

void setOpenRecordsRouter(OpenRecordsRouter r) { router() = std::move(r); }
void setRecordScanner(RecordScanner s) { scanner() = std::move(s); }

// Builds and connects the widgets but scans no records: the list stays empty until load runs, and
// Open File stays off until a row is marked.
OpenRecordWindow::OpenRecordWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(kForm);
    setWindowTitle(QStringLiteral("Open Record"));

    // Filter frame: device, dates, Filter.
    m_filterFrame = withName(new QGroupBox(QStringLiteral("Filter"), this), "fraFilter");
    auto* picture = withName(new QLabel(m_filterFrame), "picFilter");
    const QIcon filterIcon = Program_Icon(QStringLiteral("FILE_FILTER"));
    if (!filterIcon.isNull())
        picture->setPixmap(filterIcon.pixmap(32, 32));
    auto* onlyLabel = withName(new QLabel(QStringLiteral("Only display files for"), m_filterFrame), "lblOnlyDisplayFiles");
    m_filter = withName(new QComboBox(m_filterFrame), "cmbShow_Files");
    // The order of the entries matters, because applyFilter saves the chosen entry by its index.
    // The filter group is worked out from the entry's text.
    for (int code : Logger_Type_Filter_Codes())
        m_filter->addItem(Logger_Type_Filter_Text(code));
    // Narrow enough that the blanks push the type code out of sight.
    m_filter->setMinimumContentsLength(18);
    m_filter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_filter->setMaximumWidth(m_filter->fontMetrics().horizontalAdvance(QString(30, QLatin1Char('M'))));
    auto* startLabel = withName(new QLabel(QStringLiteral("Display files where the log ends between"), m_filterFrame),
                             "lblFileStartDate");
    m_start = withName(new QDateEdit(m_filterFrame), "datStart");
    m_start->setCalendarPopup(true);
    m_start->setDisplayFormat(fullYearDatePicture());
    auto* stopLabel = withName(new QLabel(QStringLiteral("and"), m_filterFrame), "lblFileEndDate");
    m_stop = withName(new QDateEdit(m_filterFrame), "datStop");
    m_stop->setCalendarPopup(true);
    m_stop->setDisplayFormat(fullYearDatePicture());
    auto* filterButton = withName(new QPushButton(QStringLiteral("Filter"), m_filterFrame), "cmdApplyFilter");
    auto* filterRow = new QHBoxLayout(m_filterFrame);
    filterRow->addWidget(picture);
    filterRow->addWidget(onlyLabel);
    filterRow->addWidget(m_filter);
    filterRow->addWidget(startLabel);
    filterRow->addWidget(m_start);
    filterRow->addWidget(stopLabel);
    filterRow->addWidget(m_stop);
    filterRow->addStretch(1);
    filterRow->addWidget(filterButton);

    m_count = withName(new QLabel(this), "lblNo_Of_Files");
    m_count->hide();

    // The record list.
    m_list = withName(new QTableWidget(0, kRecordColumns, this), "MSFlexGrid2");
    m_list->setHorizontalHeaderLabels(Record_Header_Texts());
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionsClickable(true);
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);

    // Folder list.
    auto* location = withName(new QGroupBox(QStringLiteral("File Location"), this), "fraLocal_File_Location");
    m_folderModel = new QFileSystemModel(this);
    m_folderModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_folderModel->setRootPath(QDir::rootPath());
    m_folders = withName(new QTreeView(location), "Dir1");
    m_folders->setModel(m_folderModel);
    for (int c = 1; c < m_folderModel->columnCount(); ++c)
        m_folders->hideColumn(c);
    m_folders->setHeaderHidden(true);
    // A deep folder's name is not cut: the column is as wide as the names and scrolls sideways.
    m_folders->header()->setStretchLastSection(false);
    m_folders->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_folders->setMinimumWidth(360);
    auto* locationLayout = new QVBoxLayout(location);
    locationLayout->addWidget(m_folders);

    // Instructions.
    auto* helpFrame = withName(new QGroupBox(QStringLiteral("Instructions"), this), "fraHelp");
    auto* helpPicture = withName(new QLabel(helpFrame), "picHelp");
    helpPicture->setAlignment(Qt::AlignTop);
    m_help = withName(new QPlainTextEdit(helpFrame), "txtHelp");
    m_help->setReadOnly(true);   // the instructions are read, never typed into
    auto* helpLayout = new QHBoxLayout(helpFrame);
    helpLayout->addWidget(helpPicture);
    helpLayout->addWidget(m_help, 1);

    // Buttons.
    auto* buttons = withName(new QWidget(this), "picButtons");
    m_open = withName(new QPushButton(QStringLiteral("Open File"), buttons), "cmdOpenFiles");
    m_open->setEnabled(false);
    m_cancel = withName(new QPushButton(QStringLiteral("Cancel"), buttons), "cmdExit_From");
    auto* buttonLayout = new QVBoxLayout(buttons);
    buttonLayout->addWidget(m_open);
    buttonLayout->addWidget(m_cancel);
    buttonLayout->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(location);
    bottom->addWidget(helpFrame, 1);
    bottom->addWidget(buttons);
    auto* all = new QVBoxLayout(this);
    all->addWidget(m_filterFrame);
    all->addWidget(m_list, 1);
    all->addLayout(bottom);
    location->setMaximumHeight(180);
    // At 96 dpi 12205 twips come to 813 pixels; the minimum grows with the screen's resolution.
    setMinimumWidth(twipsToPixels(12205));
    helpFrame->setMaximumHeight(180);

    connect(filterButton, &QPushButton::clicked, this, &OpenRecordWindow::applyFilter);
    connect(m_open, &QPushButton::clicked, this, &OpenRecordWindow::openMarked);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        saveGridWidths();
        close();
    });
    connect(m_list, &QTableWidget::cellClicked, this, &OpenRecordWindow::clickCell);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionPressed, this, &OpenRecordWindow::pressHeader);
    // The folder model loads in the background: show the current folder once it is there.
    connect(m_folderModel, &QFileSystemModel::directoryLoaded, this, [this] {
        if (m_folders->currentIndex() != m_folderModel->index(m_folder))
            showFolderInTree();
    });
    // A click on the folder already shown starts no new scan. m_folder is made absolute for the
    // comparison, to match the full path the model gives.
    connect(m_folders, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        const QString path = m_folderModel->filePath(index);
        if (!path.isEmpty() && path != QDir(m_folder).absolutePath())
            setFolder(path);
    });
}

// The order counts: shared logger data is cleared and other windows are closed, then folder and
// filter are restored, and only then does the scan run. m_loading stays set until the rows are in,
// so applyFilter does nothing meanwhile.
void OpenRecordWindow::load()
{
    App_Config& cfg = appConfig();
    m_loading = true;
    Logger_Collection().clear();
    Reset_Trace_Data();
    const QDate today = appClock().now().date();
    // The span starts Default_File_Period months back and ends tomorrow. rescan takes both dates
    // as midnight, so with today as the end a log that ended this morning would lie past the
    // limit.
    m_start->setDate(today.addMonths(-int(cfg.Default_File_Period)));
    m_stop->setDate(today.addDays(1));
    cfg.Ask_Log_Descriptor = false;
    if (QWidget* info = Find_Loaded_Form(QStringLiteral("frmGraph_Info")))
        info->close();
    Write_Log(QStringLiteral("Open Tag File Form"));
    Clear_Logger_Record();
    m_filter->setCurrentIndex(0);
    cfg.Open_Filter_Group = 1;
    for (const char* name : {"frmGraphRpt", "frmMessagePanel", "frmIssue_Tag", "frmTag_Info", "frmIssue_Progress", "frmRead_Tag"})
        if (QWidget* w = Find_Loaded_Form(QString::fromLatin1(name)))
            w->close();
    Set_Main_Commands(kForm, false, true);
    Apply_Form_Texts(this, Form_Text_Table(kForm));
    if (m_filter->count() > 0)
        m_filter->setCurrentIndex(0);

    QString folder = cfg.Logger_File_Path.trimmed();
    // When the configured folder is empty or missing, a message is shown and the Logger Files
    // folder in the program's directory is used, created if need be. The configured path itself is
    // not changed.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        showProgramMessage(resText(313), PromptIcon::Exclamation);
        folder = paths::programDir() + QStringLiteral("/Logger Files");
        QDir().mkpath(folder);
    }
    m_folder = QDir(folder).absolutePath();
    showFolderInTree();

    // The setting is the index of a filter entry written as text, as applyFilter saves it. Without
    // one, entry 0 is asked for.
    const QString saved = Get_User_Setting(kAppTitle, QStringLiteral("FileOpen"), QStringLiteral("Default_File"), QStringLiteral("0")).toString();
    Write_Log(QStringLiteral("File filter = ") + saved);
    m_filter->setCurrentIndex(Saved_Filter_Index(saved, m_filter->count()));
    // Set before rescan, which hands the scanner only the folder and the two dates.
    cfg.Open_Filter_Group = qint16(Filter_Group_Of_Entry(m_filter->currentText()));
    rescan();
    clearRowMarks();
    m_loading = false;
    // Latest issue first.
    sortRows(ColIssued, false, true);
    m_sortAscending = false;
}

void OpenRecordWindow::showFolderInTree()
{
    m_folderModel->setRootPath(m_folder);
    const QModelIndex index = m_folderModel->index(m_folder);
    // A folder the model cannot give an index for yet is left alone; the directoryLoaded handler
    // calls this again when more of the tree is there.
    if (!index.isValid())
        return;
    // A folder can be seen only when those above it are open, so the parents are expanded up to
    // the root.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        m_folders->expand(up);
    m_folders->setCurrentIndex(index);
    m_folders->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

// Open File goes off first, because the marks it depends on vanish with the old rows. The choice
// is kept in m_folder alone; the configured logger folder stays as it was.
void OpenRecordWindow::setFolder(const QString& folder)
{
    m_open->setEnabled(false);
    m_folder = folder;
    rescan();
    clearRowMarks();
}

// Ignored during loading or a scan. The group is stored for this session and the entry's index for
// the next load, both before the new scan.
void OpenRecordWindow::applyFilter()
{
    if (m_loading || m_scanning)
        return;
    appConfig().Open_Filter_Group = qint16(Filter_Group_Of_Entry(m_filter->currentText()));
    Save_User_Setting(kAppTitle, QStringLiteral("FileOpen"), QStringLiteral("Default_File"), QString::number(m_filter->currentIndex()));
    rescan();
    clearRowMarks();
}

// Fills the list anew from m_folder and the two dates. A call that arrives while a scan is running
// is dropped, not queued, and the callers clear the marks afterwards.
void OpenRecordWindow::rescan()
{
    if (m_scanning)
        return;
    m_scanning = true;
    // Both limits are midnights, so they are whole OLE day numbers, and the hours of the end date
    // itself lie beyond the upper one.
    const double first = oledate::fromMoment(m_start->date(), QTime(0, 0));
    const double last = oledate::fromMoment(m_stop->date(), QTime(0, 0));
    // The list cannot be used while it is being rebuilt.
    setEnabled(false);
    const ScanResult result = scanner() ? scanner()(this, m_folder, first, last)
                                        : Scan_With_Progress(parentWidget() ? parentWidget() : this, m_folder, first, last);
    setEnabled(true);
    m_scanning = false;
    showRows(result.rows);
}

// Replaces m_rows and the table's cells in the same order. m_marks is not touched here, so each
// path through this method runs clearRowMarks next.
void OpenRecordWindow::showRows(const QList<RecordRow>& rows)
{
    m_rows = rows;
    // Repainting is off while the cells are replaced, so a half-filled table is not drawn.
    m_list->setUpdatesEnabled(false);
    m_list->clearContents();
    m_list->setRowCount(int(m_rows.size()));
    const QFont font = markFont();
    for (int r = 0; r < m_rows.size(); ++r) {
        for (int c = 0; c < kRecordColumns; ++c) {
            auto* item = new QTableWidgetItem(listedText(m_rows[r].cells[c], c == ColManifest));
            if (c == ColMark) {
                item->setTextAlignment(Qt::AlignCenter);
                item->setFont(font);
            } else if (c <= ColRecordNo) {
                item->setTextAlignment(c == ColManifest ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignTop));
            }
            // Red goes before blue: a row with both flags set is shown as an alarm.
            if (c == ColAlarms && m_rows[r].alarm)
                item->setForeground(Qt::red);
            else if (c == ColAlarms && m_rows[r].unknownAlarm)
                item->setForeground(Qt::blue);
            // The table owns the item from here on and deletes it when clearContents runs or its
            // row is removed.
            m_list->setItem(r, c, item);
        }
    }
    m_list->setUpdatesEnabled(true);
    m_count->setText(QString::number(m_rows.size()) + resText(853));
    // The widths are first set when the list is visible, here or in resizeEvent, whichever comes
    // first. A hidden list may not have its real viewport size yet.
    if (!m_widthsApplied && isVisible())
        applyColumnWidths();
    else if (m_widthsApplied && !m_rows.isEmpty())
        fitColumnsToContent();   // the records of another filter may hold longer texts
    // Stays true once listed records have been fitted. From then on fitColumnsToContent treats the
    // current widths as ones to keep.
    m_contentFitted = m_contentFitted || (m_widthsApplied && !m_rows.isEmpty());
}

// Empties the marks, sizes them for the current rows and blanks the mark column, so that the two
// agree. Only the table's items are written; m_rows is left as it is.
void OpenRecordWindow::clearRowMarks()
{
    m_marks.reset(int(m_rows.size()));
    const QFont font = markFont();
    for (int r = 0; r < m_list->rowCount(); ++r) {
        if (QTableWidgetItem* item = m_list->item(r, ColMark)) {
            item->setText(kUnmarked);
            item->setFont(font);
            item->setTextAlignment(Qt::AlignCenter);
        }
    }
}

void OpenRecordWindow::clickCell(int row, int column)
{
    // The table counts rows from 0 and m_marks from 1, so a click on table row 0 toggles mark 1.
    // Clicks in other columns change no mark.
    if (column == ColMark && row >= 0 && row < m_list->rowCount()) {
        const bool marked = m_marks.toggle(row + 1);
        if (QTableWidgetItem* item = m_list->item(row, ColMark))
            item->setText(marked ? kMark : kUnmarked);
    }
    m_open->setEnabled(m_marks.count() > 0);
}

void OpenRecordWindow::pressHeader(int column)
{
    if (m_rows.isEmpty() || column < 0 || column >= kRecordColumns)
        return;
    // m_sortAscending holds the direction for this press and is then flipped for the next,
    // whichever column that is. Two presses on one heading show it in both orders.
    const bool ascending = m_sortAscending;
    m_sortAscending = !ascending;
    // Dates sort as dates; every other column numbers as numbers and the rest as text.
    sortRows(column, ascending, column == ColIssued || column == ColLastReading);
}

void OpenRecordWindow::sortRows(int column, bool ascending, bool asDates)
{
    // With fewer than two rows there is nothing to reorder, and the marks are left alone.
    if (m_rows.size() < 2)
        return;
    QStringList keys;
    keys.reserve(m_rows.size());
    // The keys are the stored texts of m_rows, not the texts that listedText made for display.
    for (const RecordRow& r : m_rows)
        keys << r.cells[column];
    setCursor(Qt::WaitCursor);
    const QList<int> order = Record_Sort_Order(keys, ascending, asDates);
    unsetCursor();
    QList<RecordRow> sorted;
    sorted.reserve(m_rows.size());
    QList<int> markedAfter;
    // order[i] is the old index of the row that moves to place i. With the order 2, 0, 1 and the
    // first row marked as 1, that row is met at i = 1 and noted as mark 2.
    for (int i = 0; i < order.size(); ++i) {
        sorted << m_rows[order[i]];
        if (m_marks.isMarked(order[i] + 1))
            markedAfter << i + 1;
    }
    showRows(sorted);
    // Marks travel with their rows.
    clearRowMarks();
    // clearRowMarks has just emptied the set, so each toggle here switches a mark on.
    for (int row : markedAfter) {
        m_marks.toggle(row);
        if (QTableWidgetItem* item = m_list->item(row - 1, ColMark))
            item->setText(kMark);
    }
}

// Collects the path and record number of each marked row and passes them on in one call. The
// window closes after Opened or Refused; after another outcome it stays, with its rows and marks,
// for a new choice.
void OpenRecordWindow::openMarked()
{
    saveGridWidths();
    QList<RecordRef> records;
    // Marked rows count from 1, table rows from 0.
    for (int r : m_marks.markedRows()) {
        const QTableWidgetItem* path = m_list->item(r - 1, ColFilePath);
        const QTableWidgetItem* number = m_list->item(r - 1, ColRecordNo);
        if (path && number)
            records.append({path->text(), number->text().toLongLong()});
    }
    // Both buttons are off while records are being opened, so a click handled in the meantime
    // cannot start a second opening or close the window.
    if (!records.isEmpty()) {
        m_open->setEnabled(false);
        m_cancel->setEnabled(false);
    }
    const OpenOutcome outcome = router() ? router()(records) : Open_Records(records);
    m_open->setEnabled(true);
    m_cancel->setEnabled(true);
    // The graph shows before this window closes; the close leaves the commands to the graph.
    if (outcome == OpenOutcome::Opened || outcome == OpenOutcome::Refused)
        close();
}

// A twip is 1/1440 inch. At 96 dpi 1500 twips are 100 pixels, and so are 1510, since the integer
// division drops the fraction.
int OpenRecordWindow::twipsToPixels(int twips) const { return twips * qMax(1, logicalDpiX()) / 1440; }
// The way back for saving: 100 pixels at 96 dpi give 1500 twips, so a saved width keeps its size
// on a screen of another resolution. qMax keeps the divisor from being zero.
int OpenRecordWindow::pixelsToTwips(int pixels) const { return pixels * 1440 / qMax(1, logicalDpiX()); }

// Gives the columns their first widths: stored ones where there are any, then a fit to heading and
// content. Both callers test m_widthsApplied, which is set at the end, so this runs once.
void OpenRecordWindow::applyColumnWidths()
{
    m_list->setColumnWidth(ColMark, m_list->fontMetrics().horizontalAdvance(QStringLiteral("SELECTME")));
    // The mark column has no stored width, so the setting names run one behind the table: column 1
    // reads Col0.
    for (int c = 1; c <= 11; ++c) {
        bool ok = false;
        const int stored = Get_User_Setting(kAppTitle, QStringLiteral("FileOpenGrid"), QStringLiteral("Col%1").arg(c - 1))
                               .toString()
                               .toInt(&ok);
        // A missing or unreadable setting leaves this false, and fitColumnsToContent then ignores
        // the column's starting width.
        m_storedWidth[c] = ok;
        // A width kept from another interface language never cuts this language's heading.
        if (ok)
            m_list->setColumnWidth(c, qMax(m_list->horizontalHeader()->sectionSizeHint(c), twipsToPixels(stored)));
    }
    fitColumnsToContent();
    m_widthsApplied = true;
}

void OpenRecordWindow::fitColumnsToContent()
{
    // Every column shows its heading and what the listed records hold ("Cold store 1", not
    // "Cold sto..."), up to a third of the list so that one long manifest cannot push the others
    // away; the dates whole, a date without its time saying too little. A column already wider
    // (a width the user kept, or set since the list was first filled) keeps its width.
    const int cap = qMax(160, m_list->viewport()->width() / 3);
    for (int c = 1; c <= 11; ++c) {
        const bool dates = c == ColIssued || c == ColLastReading;
        // Read before resizeColumnToContents overwrites the width. With 120 kept, content of 92
        // plus 8 gives 100 and the column stays at 120; content of 400 under a cap of 300 widens
        // it to 300, but a date column to 408.
        const int kept = m_storedWidth[c] || m_contentFitted ? m_list->columnWidth(c) : 0;
        m_list->resizeColumnToContents(c);   // the wider of heading and listed texts
        m_list->setColumnWidth(c, qMax(kept, dates ? m_list->columnWidth(c) + 8 : qMin(cap, m_list->columnWidth(c) + 8)));
    }
}

void OpenRecordWindow::saveGridWidths()
{
    // While this window or its parent is minimised nothing is saved, so widths from that state
    // cannot replace the stored ones.
    if (isMinimized() || (parentWidget() && parentWidget()->isMinimized()))
        return;
    for (int c = 1; c <= 10; ++c)
        Save_User_Setting(kAppTitle, QStringLiteral("FileOpenGrid"), QStringLiteral("Col%1").arg(c - 1),
                          QString::number(Stored_Column_Width(pixelsToTwips(m_list->columnWidth(c)))));
}

// Sets the first column widths when the visible window gets its size before any rows have done so.
void OpenRecordWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_widthsApplied && isVisible())
        applyColumnWidths();
}

void OpenRecordWindow::closeEvent(QCloseEvent* event)
{
    // rescan is still waiting for its scanner and goes on to use this window's widgets and rows,
    // so the window must not go away under it.
    if (m_scanning) {
        event->ignore();
        return;
    }
    saveGridWidths();
    if (QWidget* options = Find_Loaded_Form(QStringLiteral("frmConfig")))
        options->close();
    // The counterpart of the call in load, which passes false as the second argument.
    Set_Main_Commands(kForm, true, true);
    event->accept();
}

} // namespace kalvix::records

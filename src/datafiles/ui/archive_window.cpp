/*
 * Shows the files that can be archived with a tick box each, ticks them by the chosen option and
 * hands the ticked ones to Archive_Files. The rows of the list are in the order of m_entries, so a
 * row's index is its entry's index. An option, Refresh or a valid cut-off date carries ticks from
 * m_entries to the list; a tick made by hand carries them back from the list to m_entries. Both
 * raise itemChanged, and m_settingTicks tells them apart.
 */
#include "datafiles/ui/archive_window.h"

#include "platform/clock.h"
#include "platform/date_forms.h"
#include "shell/msgbox.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kalvix::records {

namespace {

// A text of the window's language section, or the English one when the file lacks it.
QString text(const char* key, const char* english)
{
    // A lookup that gives an empty text or a single question mark counts as missing.
    const QString t = Language_Text(QStringLiteral("BASIC_ARCHIVE"), QString::fromLatin1(key));
    return (t.isEmpty() || t == QLatin1String("?")) ? QString::fromLatin1(english) : t;
}

// Returns the widget with its own type, so that it can be created, named and stored in one
// expression.
template <class W>
W* named(W* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

} // namespace

// Builds the widgets, connects them and only then loads the files: the first fill ends in
// showCounts, which needs both labels and the Archive button to exist.
ArchiveWindow::ArchiveWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBasicArchive"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    Set_Form_Icon(this);
    setWindowTitle(text("ARCHIVE_FILES", "Archive Files"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* options = named(new QGroupBox(text("OPTIONS", "Options"), this), QStringLiteral("fraOptions"));
    // The order is that of ArchiveOption, since the loop index is cast to the option in the click
    // handler. Entry 1 shares its grid row with the cut-off box.
    const char* keys[3][2] = {{"ALL_FILES", "All Files"},
                              {"FILES_NOT_MODIFIED_SINCE", "Files not modified since"},
                              {"NO_FILES", "No Files"}};
    auto* optionLayout = new QGridLayout(options);
    for (int i = 0; i < 3; ++i) {
        m_options[i] = named(new QRadioButton(text(keys[i][0], keys[i][1]), options), QStringLiteral("optArchive_%1").arg(i));
        optionLayout->addWidget(m_options[i], i, 0);
        // Connected to clicked because setChecked does not raise it: chooseOption can set its
        // button without being called again.
        connect(m_options[i], &QRadioButton::clicked, this, [this, i] { chooseOption(ArchiveOption(i)); });
    }
    m_cutOff = named(new QLineEdit(options), QStringLiteral("txtModifiedData"));
    m_cutOff->setAlignment(Qt::AlignCenter);
    optionLayout->addWidget(m_cutOff, 1, 1);
    auto* refreshButton = named(new QPushButton(text("REFRESH", "Refresh"), options), QStringLiteral("cmdRefresh"));
    optionLayout->addWidget(refreshButton, 2, 1);

    auto* info = named(new QGroupBox(text("INFORMATION", "Information"), this), QStringLiteral("fraInfo"));
    m_fileCount = named(new QLabel(info), QStringLiteral("lblNoFileinLoggerFiles"));
    m_selected = named(new QLabel(info), QStringLiteral("lblFilesSelectedCount"));
    m_list = named(new QTreeWidget(info), QStringLiteral("ListView1"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({resTextOr(946, "Filename"), text("LAST_MODIFIED", "Last Modified")});
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setUniformRowHeights(true);
    m_list->setMinimumSize(460, 260);
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(m_fileCount);
    infoLayout->addWidget(m_selected);
    infoLayout->addWidget(m_list, 1);

    m_archive = named(new QPushButton(text("ARCHIVE_FILES", "Archive Files"), this), QStringLiteral("cmdArchive"));
    m_close = named(new QPushButton(text("CLOSE", "Close"), this), QStringLiteral("cmdClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_archive);
    buttons->addWidget(m_close);
    auto* all = new QVBoxLayout(this);
    all->addWidget(options);
    all->addWidget(info, 1);
    all->addLayout(buttons);

    connect(refreshButton, &QPushButton::clicked, this, &ArchiveWindow::refresh);
    connect(m_cutOff, &QLineEdit::editingFinished, this, &ArchiveWindow::validateCutOff);
    connect(m_archive, &QPushButton::clicked, this, &ArchiveWindow::archive);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemChanged, this, [this] {
        if (!m_settingTicks)
            listClicked();
    });

    // Load.
    m_cutOff->setText(defaultCutOffText());
    // Agrees with the initial value of m_option. No click is raised here, so the first selection
    // is made by the call to selectFilesByOption below.
    m_options[1]->setChecked(true);
    m_cutOff->setEnabled(true);
    QStringList links;
    m_entries = Archive_Candidates(folder(), &links);
    setupFileList();
    selectFilesByOption();
    // A link at a logger file's name is missing from the list: said once the window is up.
    if (!links.isEmpty())
        QTimer::singleShot(0, this, [links] { showProgramMessage(linksNotArchivedText(links), PromptIcon::Exclamation); });
}

QString ArchiveWindow::folder() const { return appConfig().Logger_File_Path; }

// Counted by the application's clock: on 1 April of a common year, 90 days back is 1 January.
QString ArchiveWindow::defaultCutOffText() const { return shortDateText(appClock().now().date().addDays(-90)); }

// Rebuilds the rows from m_entries, one for each entry and all unticked. selectFilesByOption has
// to follow for the ticks to match the option.
void ArchiveWindow::setupFileList()
{
    m_settingTicks = true;
    m_list->clear();
    const QIcon icon = Program_Icon(QStringLiteral("data_file"));
    for (const ArchiveEntry& e : m_entries) {
        auto* item = new QTreeWidgetItem(m_list, {e.name, shortDateText(e.modified)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        if (!icon.isNull())
            item->setIcon(0, icon);
    }
    // A viewport of 100 pixels or less, as before the first layout, is not used for measuring; 460
    // stands in and gives columns of 322 and 138.
    const int width = qMax(200, m_list->viewport()->width() > 100 ? m_list->viewport()->width() : 460);
    m_list->setColumnWidth(0, int(width * 0.7));
    m_list->setColumnWidth(1, int(width * 0.3));
    m_settingTicks = false;
    showCounts();
}

// Gives a copy of m_entries with the ticks as the list shows them. The loop ends with the shorter
// of the two, so an entry without a row keeps the tick it had.
QList<ArchiveEntry> ArchiveWindow::entriesWithTicks() const
{
    QList<ArchiveEntry> out = m_entries;
    for (int i = 0; i < out.size() && i < m_list->topLevelItemCount(); ++i)
        out[i].ticked = m_list->topLevelItem(i)->checkState(0) == Qt::Checked;
    return out;
}

// Shows m_ticked without counting, so a caller that changes ticks must update it first. With no
// file ticked, Archive is disabled.
void ArchiveWindow::showCounts()
{
    m_fileCount->setText(text("FILE_COUNT_IN_FOLDER", "Files in") + QStringLiteral(" ") + folder() + QStringLiteral(" = ")
                         + QString::number(m_entries.size()));
    m_selected->setText(text("SELECTED_FILES", "Selected Files") + QStringLiteral(" = ") + QString::number(m_ticked));
    m_archive->setEnabled(m_ticked > 0);
}

// Works out the ticks in m_entries and copies them to the list by index. Ticks set by hand are
// replaced.
void ArchiveWindow::selectFilesByOption()
{
    const QDate cutOff = Parse_Short_Date(m_cutOff->text());
    m_ticked = Select_Files_By_Option(m_entries, m_option, cutOff);
    // Without the flag the first box that changes would run listClicked, which would overwrite
    // m_entries with the list's old ticks before the later rows were set.
    m_settingTicks = true;
    for (int i = 0; i < m_entries.size() && i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, m_entries[i].ticked ? Qt::Checked : Qt::Unchecked);
    m_settingTicks = false;
    showCounts();
}

// Serves a click and a call from code alike: the button is set here too, and its neighbours in the
// group box clear themselves. The cut-off box takes input only under the option that uses the
// date.
void ArchiveWindow::chooseOption(ArchiveOption option)
{
    m_option = option;
    m_options[int(option)]->setChecked(true);
    m_cutOff->setEnabled(option == ArchiveOption::NotModifiedSince);
    selectFilesByOption();
}

// The folder is not read again: the ticks are worked out anew for the entries loaded by the
// constructor.
void ArchiveWindow::refresh() { selectFilesByOption(); }

// Here the list is the source: its ticks go into m_entries and are counted again. Nothing is
// written to the list, so no further itemChanged follows.
void ArchiveWindow::listClicked()
{
    m_entries = entriesWithTicks();
    m_ticked = 0;
    for (const ArchiveEntry& e : m_entries)
        m_ticked += e.ticked ? 1 : 0;
    showCounts();
}

// Returns true when the date stands, after ticking the files by it. Otherwise it tells the reason,
// puts the default date back and returns false.
bool ArchiveWindow::validateCutOff()
{
    switch (Check_Cut_Off(m_cutOff->text(), appClock().now().date())) {
    case CutOffCheck::Valid:
        selectFilesByOption();
        return true;
    case CutOffCheck::NotADate:
        showProgramMessage(text("NOT_A_VALID_DATE", "Not a valid date"), PromptIcon::Exclamation);
        break;
    case CutOffCheck::InTheFuture:
        showProgramMessage(text("CAN_NOT_BE_A_FUTURE_DATE", "Can not be a future date"), PromptIcon::Exclamation);
        break;
    }
    QSignalBlocker block(m_cutOff);
    m_cutOff->setText(defaultCutOffText());
    return false;
}

void ArchiveWindow::archive()
{
    // Both buttons go off, and processEvents lets the window show this before work on the files
    // begins.
    m_archive->setEnabled(false);
    m_close->setEnabled(false);
    QCoreApplication::processEvents();
    const ArchiveReport report = Archive_Files(folder(), entriesWithTicks(), appClock().now());
    // One box for the whole run: where each copy went, or why a file stayed.
    showProgramMessage(archiveReportText(report), report.allWent() ? PromptIcon::Information : PromptIcon::Exclamation);
    // A folder error leaves the window open for another try. After any other outcome it closes,
    // even when some files stayed, since the report has told of them.
    if (!report.folderError.isEmpty()) {
        m_archive->setEnabled(m_ticked > 0);
        m_close->setEnabled(true);
        return;
    }
    m_archive->setEnabled(true);
    m_close->setEnabled(true);
    accept();
}

} // namespace kalvix::records

#include "datafiles/ui/open_record_window.h"

#include "platform/prompt.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kalvix::records {

namespace {

OpenRecordsRouter& router()
{
    static OpenRecordsRouter r;
    return r;
}

} // namespace

void setOpenRecordsRouter(OpenRecordsRouter r) { router() = std::move(r); }

OpenRecordWindow::OpenRecordWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmOpen_tag_file"));
    setWindowTitle(QStringLiteral("Open Record"));
    m_filter = new QComboBox(this);
    const int codes[] = {0, 11, 12, 13, 19, 22, 23, 5, 9, 14, 16, 8, 1, 3, 18};
    for (int code : codes) {
        const QString name = code == 0 ? QStringLiteral("ALL") : QString::fromUtf8(loggerTypeInfo(code)->filterModelText.data(),
                                                                                    qsizetype(loggerTypeInfo(code)->filterModelText.size()));
        m_filter->addItem(name + QString(64, QLatin1Char(' ')) + QLatin1Char('*')
                          + (code == 0 ? QStringLiteral("ALL") : QString::number(code)));
    }
    m_start = new QDateEdit(this);
    m_stop = new QDateEdit(this);
    const QDate today = QDate::currentDate();
    const int months = appConfig().Default_File_Period > 0 ? appConfig().Default_File_Period : 1;
    m_start->setDate(today.addMonths(-months));
    m_stop->setDate(today.addDays(1));
    auto* filterButton = new QPushButton(QStringLiteral("Filter"), this);
    m_list = new QTableWidget(0, kRecordColumns, this);
    m_list->setHorizontalHeaderLabels(Record_Header_Texts());
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_open = new QPushButton(QStringLiteral("Open File"), this);
    m_open->setEnabled(false);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_count = new QLabel(this);
    m_count->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(m_filter, 1);
    top->addWidget(m_start);
    top->addWidget(m_stop);
    top->addWidget(filterButton);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_open);
    bottom->addWidget(m_cancel);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(m_list, 1);
    all->addLayout(bottom);

    const QSettings settings;
    m_filter->setCurrentIndex(Saved_Filter_Index(settings.value(QStringLiteral("FileOpen/Default_File"), QStringLiteral("0")).toString(),
                                                 m_filter->count()));
    connect(filterButton, &QPushButton::clicked, this, &OpenRecordWindow::applyFilter);
    connect(m_open, &QPushButton::clicked, this, &OpenRecordWindow::openMarked);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_list, &QTableWidget::cellClicked, this, &OpenRecordWindow::clickCell);
}

void OpenRecordWindow::setFolder(const QString& folder)
{
    m_folder = folder;
    m_open->setEnabled(false);
    applyFilter();
}

void OpenRecordWindow::applyFilter()
{
    appConfig().Open_Filter_Group = qint16(Filter_Group_Of_Entry(m_filter->currentText()));
    QSettings().setValue(QStringLiteral("FileOpen/Default_File"), QString::number(m_filter->currentIndex()));
    const double first = oledate::fromMoment(m_start->date(), QTime(0, 0));
    const double last = oledate::fromMoment(m_stop->date(), QTime(0, 0));
    fill(Scan_Logger_Files(m_folder, first, last));
}

void OpenRecordWindow::fill(const ScanResult& result)
{
    m_list->setUpdatesEnabled(false);
    m_list->setRowCount(int(result.rows.size()));
    for (int r = 0; r < result.rows.size(); ++r)
        for (int c = 0; c < kRecordColumns; ++c) {
            auto* item = new QTableWidgetItem(result.rows[r].cells[c]);
            if (c == ColAlarms && result.rows[r].alarm)
                item->setForeground(Qt::red);
            m_list->setItem(r, c, item);
        }
    m_list->setUpdatesEnabled(true);
    m_marks.reset(int(result.rows.size()));
    m_count->setText(QString::number(result.rows.size()) + resText(853));
}

void OpenRecordWindow::clickCell(int row, int column)
{
    if (column == ColMark && row >= 0) {
        const bool marked = m_marks.toggle(row + 1);
        if (auto* item = m_list->item(row, ColMark))
            item->setText(marked ? QStringLiteral("X") : QStringLiteral(" "));
    }
    m_open->setEnabled(m_marks.count() > 0);
}

void OpenRecordWindow::openMarked()
{
    appConfig().Download_Saved = true;
    const QList<int> rows = m_marks.markedRows();
    if (rows.isEmpty()) {
        MessageRequest m;
        m.text = resText(311);
        m.icon = PromptIcon::Exclamation;
        prompts().message(m);
        return;
    }
    QList<QPair<QString, qint64>> records;
    for (int r : rows)
        records.append({m_list->item(r - 1, ColFilePath)->text(), m_list->item(r - 1, ColRecordNo)->text().toLongLong()});
    m_open->setEnabled(false);
    m_cancel->setEnabled(false);
    const bool ok = router() && router()(records);
    m_open->setEnabled(true);
    m_cancel->setEnabled(true);
    if (!ok) {
        appConfig().Data_From_File = false;
        MessageRequest m;
        m.text = resText(312);
        m.icon = PromptIcon::Information;
        prompts().message(m);
        return;
    }
    close();
}

} // namespace kalvix::records

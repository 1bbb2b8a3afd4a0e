/*
 * Shows a modal table of a Mk3 tag's serial number and life dates, with two buttons that explain
 * how the life is counted. The static entry point takes the tag from item 1 of Logger_Collection,
 * has loggerLife work out the dates and months left, and decides whether a window is needed at
 * all. The constructor only displays the result it is given and keeps a copy of it. A life that
 * has run out also brings a warning once the window is up.
 */
#include "tagloggers/ui/mk3/logger_life_window.h"

#include "datafiles/model/logger_collection.h"
#include "platform/clock.h"
#include "shell/helpers/date_texts.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"

#include <QFontMetrics>

#include <algorithm>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kalvix::mk3 {

namespace {

// The window's texts in the interface language (English where a language file lacks them).
QString lifeText(const char* key, const char* english) { return Language_Text_Or("QM461T_LIFE", key, english); }

void lifeOverWarning()
{
    showProgramMessage(lifeText("LIFE_REACHED", "Operation Life of Logger has now been reached"), PromptIcon::Exclamation);
}

QColor colourOf(LifeColour c)
{
    switch (c) {
    case LifeColour::White: return QColor(255, 255, 255);
    case LifeColour::Yellow: return QColor(230, 230, 0);
    case LifeColour::Red: return QColor(255, 100, 100);
    }
    // Reached only by a value outside the three named colours; it keeps the function returning a
    // valid colour.
    return Qt::white;
}

} // namespace

LoggerLifeWindow::LoggerLifeWindow(const QString& serialNo, const LoggerLife& life, QWidget* parent)
    : QDialog(parent), m_life(life)
{
    setObjectName(QStringLiteral("frmQM461T_Life"));
    setWindowTitle(lifeText("TITLE", "Logger Information"));
    auto* layout = new QVBoxLayout(this);
    const QIcon picture = Program_Icon(QStringLiteral("QM461T_BOTH_SIDES"));
    // The picture is optional: without the icon the label is left out and the table moves up.
    if (!picture.isNull()) {
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image1"));
        image->setPixmap(picture.pixmap(320, 120));
        layout->addWidget(image);
    }

    // Both real headers are hidden, so row 0 carries the headings "Parameter" and "Value" as
    // ordinary cells. The number 6 returns in the fill loop and in the height below, and has to
    // match the length of both text lists.
    m_grid = new QTableWidget(6, 2, this);
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    // The dates in the form of the issue window this one opens from.
    auto date = [](const QDate& d) { return Display_Date_Text(d, DateForm::Entry); };
    const QStringList names{lifeText("PARAMETER", "Parameter"), lifeText("SERIAL", "Serial Number"),
                            lifeText("MANUFACTURED", "Date of Manufacture"), lifeText("FIRST_USE", "Date of First Use"),
                            lifeText("LIFE_START", "Operational Life Start (note1)"),
                            lifeText("EXPIRY", "Expiry Date (note2)")};
    const QStringList values{lifeText("VALUE", "Value"), serialNo, date(life.manufactured), date(life.firstUse),
                             date(life.lifeStart), date(life.expiry)};
    for (int row = 0; row < 6; ++row) {
        m_grid->setItem(row, 0, new QTableWidgetItem(names[row]));
        m_grid->setItem(row, 1, new QTableWidgetItem(values[row]));
    }
    // Row 5 is the expiry date, the last entry of both lists, so a row added or moved there must
    // move this index too. The cell exists only after the loop has set it.
    m_grid->item(5, 1)->setBackground(colourOf(lifeColour(life.monthsLeft)));
    const QFontMetrics fm(font());
    // As wide as the longest name of the language, with the room the English one leaves.
    int nameWidth = 0;
    for (const QString& name : names)
        nameWidth = std::max(nameWidth, fm.horizontalAdvance(name + QStringLiteral("1234567")));
    // The seven digits added to each name before measuring are the margin at the right of the
    // column.
    m_grid->setColumnWidth(0, nameWidth);
    m_grid->resizeColumnToContents(1);
    // The sample text sets a floor for the column, so short values do not make it narrow; a longer
    // serial number widens it through the resize above.
    m_grid->setColumnWidth(1, std::max(m_grid->columnWidth(1) + 8, fm.horizontalAdvance(QStringLiteral("11/11/123122  "))));
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both scroll bars off, anything beyond the grid's edge could not be reached, so the
    // minimum size has to hold both columns and six rows plus a few pixels for the frame. Row 0
    // stands for the height of each row.
    m_grid->setMinimumWidth(m_grid->columnWidth(0) + m_grid->columnWidth(1) + 4);
    m_grid->setMinimumHeight(m_grid->rowHeight(0) * 6 + 6);
    layout->addWidget(m_grid);

    auto* buttons = new QHBoxLayout;
    auto* note1 = new QPushButton(lifeText("NOTE1", "Note 1"), this);
    note1->setObjectName(QStringLiteral("cmdNote1"));
    auto* note2 = new QPushButton(lifeText("NOTE2", "Note 2"), this);
    note2->setObjectName(QStringLiteral("cmdNote2"));
    auto* closeButton = new QPushButton(lifeText("CLOSE", "&Close"), this);
    closeButton->setObjectName(QStringLiteral("cmdClose"));
    buttons->addWidget(note1);
    buttons->addWidget(note2);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    connect(note1, &QPushButton::clicked, this, [this] {
        showProgramMessage(lifeText("NOTE1", "Note 1") + QStringLiteral("\n\n")
                       + lifeText("NOTE1_TEXT", "Operation Life starts on the date of first use or 3 years after date "
                                                "of manufactuer, which ever comes first.")
                       + QLatin1Char('\n')
                       + lifeText("NOTE1_SHELF", "The time between date of manufacture and operational start is "
                                                 "classed as shelf life, which is a maximum of 3 years."),
                           PromptIcon::Information);
    });
    connect(note2, &QPushButton::clicked, this, [this] {
        showProgramMessage(lifeText("NOTE2", "Note 2") + QStringLiteral("\n\n")
                       + lifeText("NOTE2_TEXT", "Operational life is 4 years. After 4 years of operational shelf life "
                                                "we recommend replacing the logger."),
                           PromptIcon::Information);
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // Comes last, when the layout holds its full contents.
    Keep_Contents_Size(this);
}

void LoggerLifeWindow::showForCurrentLogger(QWidget* parent, bool autoMode)
{
    LoggerCollection& loggers = Logger_Collection();
    if (loggers.isEmpty())
        return;
    // Points into the collection. It is last used to build the window, before exec starts handling
    // events that could change the collection.
    const auto* ds = std::get_if<QM46xMk3TagClass>(&loggers.item(1));
    if (!ds)
        return;
    const LoggerLife life = loggerLife(ds->Date_Of_Manufacture, ds->Date_of_first_use, appClock().now().date());
    // In automatic mode a tag with life to spare is not worth a window.
    if (autoMode && life.monthsLeft > 2)
        return;
    // A local object is enough because exec returns only when the window is closed. In automatic
    // mode a tag with 3 months left has already returned above, while one with 2 gets here.
    LoggerLifeWindow window(ds->Serial_No, life, parent);
    // Queued, so the warning comes up when exec is already running and the table is on screen; a
    // direct call would hold the table back until the message was answered. A tag with 1 month
    // left gets no warning, one with 0 does.
    if (life.monthsLeft < 1) {
        QMetaObject::invokeMethod(&window, [] { lifeOverWarning(); }, Qt::QueuedConnection);
    }
    window.exec();
}

} // namespace kalvix::mk3

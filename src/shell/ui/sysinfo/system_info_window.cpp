/*
 * Shows the rows from System_Info_Rows as pairs of caption and value labels in a grid, and keeps
 * them current with a timer. Show_System_Info does both the first fill, from the constructor, and
 * the refresh, from timerTick. The buttons print an image of the window, open the settings file in
 * an editor, or close the window.
 */
#include "shell/ui/sysinfo/system_info_window.h"

#include "platform/prompt.h"
#include "shell/platform_routines.h"
#include "shell/options/system_info.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/window_print.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kalvix {

frmResources::frmResources(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmResources"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setFont(QFont(QStringLiteral("Arial Narrow"), 9));

    auto* layout = new QVBoxLayout(this);
    m_rows = new QGridLayout;
    m_rows->setHorizontalSpacing(12);
    layout->addLayout(m_rows);

    auto* buttons = new QHBoxLayout;
    cmdPrint = new QPushButton(this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdOpenIniConfigFile = new QPushButton(QStringLiteral("Config File (ini)"), this);
    cmdOpenIniConfigFile->setObjectName(QStringLiteral("cmdOpenIniConfigFile"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdOpenIniConfigFile);
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);
    connect(cmdPrint, &QPushButton::clicked, this, &frmResources::printClicked);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdOpenIniConfigFile, &QPushButton::clicked, this, &frmResources::openIniConfigFileClicked);

    cmdPrint->setText(Language_Text(QStringLiteral("RESOURCES_FORM"), QStringLiteral("PRINT")));
    setWindowTitle(Language_Text(QStringLiteral("RESOURCES_FORM"), QStringLiteral("FORM_TITLE")));
    Show_System_Info();
    // The dialog follows its layout's size hint, so it resizes itself when a refresh brings a
    // longer or shorter value, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Holds for the first tick only; timerTick sets the longer interval.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &frmResources::timerTick);
    Timer1->start();
}

void frmResources::Show_System_Info()
{
    const QList<SystemInfoRow> rows = System_Info_Rows();
    for (int i = 0; i < rows.size(); ++i) {
        // Labels are made once for each row index and then reused. If the first call brings 8 rows
        // and a later one 9, the later call creates only pair 8. Both lists grow together, so
        // testing the size of one is enough.
        if (i >= Label1.size()) {
            auto* caption = new QLabel(QStringLiteral("?"), this);
            caption->setObjectName(QStringLiteral("Label2_%1").arg(i));
            caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            auto* value = new QLabel(QStringLiteral("?"), this);
            value->setObjectName(QStringLiteral("Label1_%1").arg(i));
            // Lets the user select a value with the mouse and copy it.
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            m_rows->addWidget(caption, i, 0);
            m_rows->addWidget(value, i, 1);
            Label2.append(caption);
            Label1.append(value);
        }
        Label2[i]->setText(rows[i].caption);
        Label1[i]->setText(rows[i].value);
    }
}

void frmResources::timerTick()
{
    // Stopped while the rows are gathered, so the 5 s run from the end of one refresh to the next
    // tick, however long the gathering takes.
    Timer1->stop();
    Timer1->setInterval(5000);
    Show_System_Info();
    Timer1->start();
}

void frmResources::printClicked()
{
    QPrinter printer(QPrinter::HighResolution);
    // The result is not needed here, since a failed print has already shown its own message.
    Print_Window_Image(*this, printer);
}

void frmResources::openIniConfigFileClicked()
{
    // The window closes once the editor is open; if none could be opened it stays, and the user is
    // told with the file's path.
    if (Open_Settings_File_In_Editor()) {
        accept();
        return;
    }
    MessageRequest request;
    request.text = No_Text_Editor_Text(Main_Ini_Path());
    request.buttons = PromptButtons::Ok;
    prompts().message(request);
}

void frmResources::hideEvent(QHideEvent* event)
{
    // Placed here because accept, reject and the title bar's close button all end in hiding the
    // dialog, so one stop covers them.
    Timer1->stop();
    QDialog::hideEvent(event);
}

} // namespace kalvix

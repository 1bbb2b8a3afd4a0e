/*
 * Shows the progress of a logger read and connects the read code to the user interface. The dialog
 * is the view of its controller: load() hands control to the controller, which reports back
 * through the view methods, while the Cancel button calls into it. The read keeps the calling
 * thread busy, so the view pumps events itself to repaint and to notice clicks. The install
 * function at the end sets the callbacks through which reads and the reader reach windows and the
 * status panel.
 */
#include "serial/ui/read_tag_dialog.h"

#include "platform/prompt.h"
#include "serial/download/logger_read.h"
#include "serial/reader_control.h"
#include "serial/serial_texts.h"
#include "serial/ui/tag_info_dialog.h"
#include "shell/dispatcher_hooks.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/options/options_hooks.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kalvix::serial {

// The controller receives this dialog before the bar and the button exist, so its constructor must
// not call the view methods.
ReadTagDialog::ReadTagDialog(QWidget* parent, ReadTagHooks hooks)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_controller(*this, std::move(hooks))
{
    setObjectName(QStringLiteral("frmRead_Tag"));
    setWindowTitle(Language_Text_Or("READ_TAG", "CAPTION", "Logger Read"));
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    auto* layout = new QVBoxLayout(this);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("prgRead_Progress"));
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setMinimumWidth(430);
    layout->addWidget(m_bar);
    // The Cancel of a running download sits right under the bar, where it can be reached.
    m_cancel = new QPushButton(resourceText(950, "Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel_Download"));
    m_cancel->setEnabled(false);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_controller.cancelDownload(); });
    Keep_Contents_Size(this);
    setReadDialog(this);
}

// Covers a dialog destroyed without a close event. The controller is unloaded in the body, while
// the widgets it may call back to still exist.
ReadTagDialog::~ReadTagDialog()
{
    if (readDialog() == this)
        setReadDialog(nullptr);
    if (!m_unloaded)
        m_controller.unload();
}

void ReadTagDialog::runRead(QWidget* parent, ReadTagHooks hooks)
{
    ReadTagDialog dialog(parent, std::move(hooks));
    dialog.load();
}

bool ReadTagDialog::load()
{
    return m_controller.load();
}

void ReadTagDialog::setCaption(const QString& caption) { setWindowTitle(caption); }
QString ReadTagDialog::caption() const { return windowTitle(); }
// The maximum is kept at least one above the minimum: 0 to 0 becomes 0 to 1, because QProgressBar
// shows an endless busy bar when both are 0.
void ReadTagDialog::setProgressRange(int minimum, int maximum) { m_bar->setRange(minimum, std::max(maximum, minimum + 1)); }
int ReadTagDialog::progressMaximum() const { return m_bar->maximum(); }

void ReadTagDialog::setProgressValue(double value)
{
    // The fraction is kept for progressValue() and only the bar is rounded down: in a range of 0
    // to 100, 41.7 shows as 41 and 250 is held at 100.
    m_value = std::clamp(value, double(m_bar->minimum()), double(m_bar->maximum()));
    m_bar->setValue(int(std::floor(m_value)));
}

void ReadTagDialog::setCancelEnabled(bool enabled) { m_cancel->setEnabled(enabled); }
bool ReadTagDialog::cancelEnabled() const { return m_cancel->isEnabled(); }

void ReadTagDialog::showView()
{
    // Placed only when it comes up from hidden, so a repeated call does not pull back a window the
    // user has moved.
    if (!isVisible()) {
        adjustSize();
        Centre_Over_Main_Window(this, parentWidget());
    }
    show();
    QCoreApplication::processEvents();
}

void ReadTagDialog::hideView() { hide(); }

// Handles waiting events in the middle of a read, so a Cancel click can run its handler before
// this returns.
void ReadTagDialog::refresh() { QCoreApplication::processEvents(); }

void ReadTagDialog::readFinished(const ReadOutcome& outcome)
{
    // The status bar keeps the outcome after every box about it has been closed, in the
    // language of the moment.
    if (auto* frame = qobject_cast<MainWindow*>(parentWidget()))
        frame->showReadOutcome(outcome);
}

void ReadTagDialog::closeEvent(QCloseEvent* event)
{
    if (!m_unloaded) {
        // Set before the call, so that a close triggered from within unload() does not unload a
        // second time; the destructor checks it too.
        m_unloaded = true;
        m_controller.unload();
    }
    if (readDialog() == this)
        setReadDialog(nullptr);
    event->accept();
}

void installSerialReadWindows(QWidget* parent)
{
    // A guarded pointer, since the callback may outlive the window: it turns null then and the
    // dialog opens without a parent.
    QPointer<QWidget> owner(parent);
    readEnvironment().showTagInfo = [owner] {
        TagInfoDialog dialog(owner);
        dialog.exec();
    };
    // Why a read failed stays on screen until the user has read it.
    readEnvironment().showMessagePanel = [](const QString& text, int) {
        MessageRequest box;
        box.text = Message_Panel_Text(text);
        box.icon = PromptIcon::Critical;
        prompts().message(box);
    };
    shellHooks().serialPortProblem = [] {
        const ReaderControl* reader = readerControl();
        return reader ? reader->portProblemText() : QString();
    };
    // The listener is set only if a reader control exists at this moment, so create that first.
    // The inner lambda holds its own copy of the panel, as the reference may not outlive the call.
    if (ReaderControl* reader = readerControl())
        reader->setPanelListener([](const PortPanel& panel) {
            if (optionsHooks().setStatusPanel)
                optionsHooks().setStatusPanel(StatusText([panel] { return panel.words(); }), panel.picture);
        });
}

} // namespace kalvix::serial

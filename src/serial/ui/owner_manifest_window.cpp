/*
 * Asks for the owner manifest in a modal window and passes it on only after the user has said Yes
 * to a confirmation. A timer polls the text box to keep its length limit and the label below it up
 * to date. The Continue button and the reject path both end in confirm(), which stores the text
 * before it closes the window. A No leaves the window open with the typed text intact.
 */
#include "serial/ui/owner_manifest_window.h"

#include "platform/prompt.h"
#include "serial/issue/owner_manifest_rules.h"
#include "serial/serial_texts.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kalvix::serial {

// A negative readerFamily, such as the default -1, takes the family from the application
// configuration; 0 and above are used as given.
OwnerManifestWindow::OwnerManifestWindow(QWidget* parent, std::function<void(const QString&)> store, int readerFamily,
                                         QString emptyWritten)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_store(std::move(store)), m_emptyWritten(std::move(emptyWritten)),
      m_family(readerFamily >= 0 ? readerFamily : appConfig().Reader_Family)
{
    setObjectName(QStringLiteral("frmOwner_Manifest"));
    setWindowTitle(resourceText(1627, "Owner Manifest"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 192));
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("txtOwner_Manifest"));
    m_text->setMinimumWidth(420);
    m_space = new QLabel(ownerManifestSpaceText(QString(), ownerManifestLimit(m_family)), this);
    m_space->setObjectName(QStringLiteral("lblSpace"));
    m_continue = new QPushButton(resourceText(1628, "Continue"), this);
    m_continue->setObjectName(QStringLiteral("cmdContinue"));
    layout->addWidget(m_text);
    layout->addWidget(m_space);
    layout->addWidget(m_continue, 0, Qt::AlignRight);
    setFixedSize(sizeHint());

    m_text->clear();
    connect(m_continue, &QPushButton::clicked, this, &OwnerManifestWindow::continueClicked);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(250);
    connect(m_timer, &QTimer::timeout, this, &OwnerManifestWindow::tick);
    m_timer->start();
    // Run once by hand so that the length limit holds from the start and not only after the first
    // 250 ms.
    tick();
    // Takes one override cursor off Qt's stack, so a busy cursor set before the window opened does
    // not stay over it.
    QApplication::restoreOverrideCursor();
}

void OwnerManifestWindow::tick()
{
    const int limit = ownerManifestLimit(m_family);
    Set_Field_Limit(m_text, limit);
    m_space->setText(ownerManifestSpaceText(m_text->text(), limit));
}

void OwnerManifestWindow::continueClicked() { confirm(m_text->text()); }

// QDialog::reject() is deliberately not called: accept() in confirm() is what closes the window.
// After a No the window is still visible, and QDialog then ignores the close event.
void OwnerManifestWindow::reject()
{
    // The page is written once whatever the user does here: leaving is no manifest, and is
    // confirmed as such.
    confirm(QString());
}

void OwnerManifestWindow::confirm(const QString& typed)
{
    const QString text = typed.trimmed();
    MessageRequest r;
    r.title = windowTitle();
    // Spaces alone trim to an empty text. The question then shows m_emptyWritten, but the store
    // below still receives the empty text.
    r.text = ownerManifestConfirmText(text.isEmpty() ? m_emptyWritten : text);
    r.buttons = PromptButtons::YesNo;
    r.icon = PromptIcon::Question;
    if (prompts().message(r) != PromptResult::Yes)
        return;
    if (m_store)
        m_store(text);
    else
        TAG_SETUP.Owner_Manifest_Text = text;
    m_timer->stop();
    accept();
}

void Show_Owner_Manifest(QWidget* parent)
{
    OwnerManifestWindow w(parent);
    w.exec();
}

} // namespace kalvix::serial

#include "platform/ui/window_prompts.h"

#include <QApplication>
#include <QGridLayout>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace kalvix {

namespace {

using Pair = std::pair<QMessageBox::StandardButton, PromptResult>;

std::vector<Pair> buttonsOf(PromptButtons buttons)
{
    using SB = QMessageBox;
    using R = PromptResult;
    switch (buttons) {
    case PromptButtons::Ok: return {{SB::Ok, R::Ok}};
    case PromptButtons::OkCancel: return {{SB::Ok, R::Ok}, {SB::Cancel, R::Cancel}};
    case PromptButtons::AbortRetryIgnore: return {{SB::Abort, R::Abort}, {SB::Retry, R::Retry}, {SB::Ignore, R::Ignore}};
    case PromptButtons::YesNoCancel: return {{SB::Yes, R::Yes}, {SB::No, R::No}, {SB::Cancel, R::Cancel}};
    case PromptButtons::YesNo: return {{SB::Yes, R::Yes}, {SB::No, R::No}};
    case PromptButtons::RetryCancel: return {{SB::Retry, R::Retry}, {SB::Cancel, R::Cancel}};
    }
    return {{SB::Ok, R::Ok}};
}

QMessageBox::Icon iconOf(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Critical: return QMessageBox::Critical;
    case PromptIcon::Question: return QMessageBox::Question;
    case PromptIcon::Exclamation: return QMessageBox::Warning;
    case PromptIcon::Information: return QMessageBox::Information;
    case PromptIcon::None:
    case PromptIcon::Application: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

QString titleOf(const QString& title)
{
    if (!title.isEmpty())
        return title;
    const QString app = QGuiApplication::applicationDisplayName();
    return app.isEmpty() ? QStringLiteral("Kalvix4") : app;
}

} // namespace

int Title_Fitting_Width(const QString& title, const QFont& font)
{
    // The window manager draws the title in a bold face beside the box's icon and its
    // close button; a box narrower than that shows "Ka… x4".
    QFont bold = font;
    bold.setBold(true);
    constexpr int kTitleBarAllowance = 120;
    return QFontMetrics(bold).horizontalAdvance(title) + kTitleBarAllowance;
}

QWidget* WindowPrompts::owner()
{
    QWidget* w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    // A passing notice (a progress or "please wait" window: frameless, a tool window) owns no
    // box: one stacked on it shows without its frame and goes when the notice is deleted. The
    // window the notice stands over owns it instead.
    while (w && (w->windowFlags().testFlag(Qt::FramelessWindowHint) || w->windowType() == Qt::Tool))
        w = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    return w;
}

PromptResult WindowPrompts::message(const MessageRequest& request)
{
    QMessageBox box(owner());
    box.setWindowTitle(titleOf(request.title));
    box.setText(request.text);
    box.setIcon(iconOf(request.icon));
    if (request.icon == PromptIcon::Application && !request.iconPath.isEmpty()) {
        const QPixmap picture(request.iconPath);
        if (!picture.isNull())
            box.setIconPixmap(picture);
    }

    const auto buttons = buttonsOf(request.buttons);
    std::vector<std::pair<QAbstractButton*, PromptResult>> made;
    // Relabelled buttons keep the order of the standard box (the style would otherwise sort
    // them by role and "Select.." would no longer come first).
    const bool relabelled = !request.buttonLabels.isEmpty();
    for (size_t i = 0; i < buttons.size(); ++i) {
        const QString label = int(i) < request.buttonLabels.size() ? request.buttonLabels[int(i)] : QString();
        QPushButton* b = nullptr;
        if (relabelled) {
            QString text = label;
            if (text.isEmpty()) {
                QPushButton* standard = box.addButton(buttons[i].first);
                text = standard->text();
                box.removeButton(standard);
                delete standard;
            }
            b = box.addButton(text, QMessageBox::ActionRole);
        } else {
            b = box.addButton(buttons[i].first);
        }
        made.emplace_back(b, buttons[i].second);
    }
    const int def = request.defaultButton - 1;
    box.setDefaultButton(static_cast<QPushButton*>(made[(def >= 0 && def < int(made.size())) ? size_t(def) : 0].first));

    bool timedOut = false;
    QTimer timer;
    if (request.timeoutSeconds > 0) {
        timer.setSingleShot(true);
        timer.setInterval(request.timeoutSeconds * m_secondMs);
        QObject::connect(&timer, &QTimer::timeout, &box, [&] {
            timedOut = true;
            box.done(0);
        });
        timer.start();
    }
    // QMessageBox fixes its size from its layout (rebuilt by every icon or text change): a
    // spanning spacer, added last, keeps the title whole.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(Title_Fitting_Width(box.windowTitle(), box.font()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
    timer.stop();
    if (timedOut)
        return PromptResult::TimedOut;
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, result] : made) {
        if (button == clicked)
            return result;
    }
    // Closed by the window manager: the box's way out, as Escape would take it.
    for (const PromptResult way : {PromptResult::Cancel, PromptResult::No}) {
        for (const auto& entry : made) {
            if (entry.second == way)
                return way;
        }
    }
    return made.front().second;
}

std::optional<QString> WindowPrompts::input(const InputRequest& request)
{
    QInputDialog dlg(owner());
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setWindowTitle(titleOf(request.title));
    dlg.setLabelText(request.prompt);
    dlg.setTextEchoMode(request.masked ? QLineEdit::Password : QLineEdit::Normal);
    dlg.setTextValue(request.defaultText);
    if (auto* edit = dlg.findChild<QLineEdit*>()) {
        if (request.maxLength > 0)
            edit->setMaxLength(request.maxLength);
        // Wide enough for the proposed text (report titles, descriptions), not the narrow
        // default box that cuts it off; a very long text scrolls.
        const QFontMetrics fm(edit->font());
        const int ch = std::max(1, fm.averageCharWidth());
        // And never narrower than its title, which the window manager would cut ("Code d'accè…").
        const int margins = dlg.layout() ? dlg.layout()->contentsMargins().left() + dlg.layout()->contentsMargins().right()
                                         : 2 * ch;
        const int title = Title_Fitting_Width(dlg.windowTitle(), dlg.font()) - margins;
        edit->setMinimumWidth(std::max(std::clamp(fm.horizontalAdvance(request.defaultText) + 4 * ch, 40 * ch, 100 * ch),
                                       title));
    }
    // The box keeps the size of its contents: a resizable one gets a resize handle, which
    // draws a stray line along its bottom. (The dialog builds its layout when first asked for
    // its size.)
    dlg.sizeHint();
    if (dlg.layout())
        dlg.layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.textValue();
}

WindowPrompts& installWindowPrompts()
{
    static WindowPrompts prompts;
    setPromptService(&prompts);
    return prompts;
}

} // namespace kalvix

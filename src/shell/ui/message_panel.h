#pragma once

#include <QFrame>

class QLabel;

namespace kalvix {

// The message panel: a small captionless child of the main window that shows the error text of
// the last serial transaction (or "Error" when that text is blank) for a few seconds.
class frmMessagePanel final : public QFrame {
    Q_OBJECT
public:
    explicit frmMessagePanel(QWidget* mainWindow);

    // Lays the panel out, centres it in the main window and shows the message.
    void showMessage(const QString& errorText);
    QString messageText() const;

private:
    QLabel* m_image = nullptr;
    QLabel* m_message = nullptr;
};

// Shows the panel with the message in the main window, keeps the program responsive for the
// given seconds (through the application clock) and hides it again.
void Show_Message_Panel(QWidget* mainWindow, const QString& errorText, int seconds = 2);

} // namespace kalvix

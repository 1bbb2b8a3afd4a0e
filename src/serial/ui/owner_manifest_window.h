#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace kalvix::serial {

// frmOwner_Manifest: takes the one-time owner manifest before a first issue. Shown modal;
// closes only once the user has confirmed a text, which it then hands to `store`.
class OwnerManifestWindow final : public QDialog {
    Q_OBJECT
public:
    // store: where the confirmed text goes (default: Owner_Manifest_Text of TAG_SETUP).
    // readerFamily: the configured reader family (default: App_Config's).
    explicit OwnerManifestWindow(QWidget* parent = nullptr, std::function<void(const QString&)> store = {},
                                 int readerFamily = -1);

    void tick();            // Timer1
    void continueClicked(); // cmdContinue

    QLineEdit* textBox() const { return m_text; }
    QLabel* spaceLabel() const { return m_space; }
    QPushButton* continueButton() const { return m_continue; }

protected:
    void reject() override {}   // no close box: Escape does nothing either

private:
    std::function<void(const QString&)> m_store;
    int m_family = 0;
    QLineEdit* m_text = nullptr;
    QLabel* m_space = nullptr;
    QPushButton* m_continue = nullptr;
    QTimer* m_timer = nullptr;
};

// Shows the window modal for the serial issue; the text lands in TAG_SETUP.
void Show_Owner_Manifest(QWidget* parent = nullptr);

} // namespace kalvix::serial

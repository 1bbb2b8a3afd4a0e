#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace kalvix::serial {

// frmOwner_Manifest: takes the one-time owner manifest before a first issue. Shown modal;
// closes once the user has confirmed a text, which it then hands to `store`. Escape and the
// close box leave it as Continue with nothing typed does: no manifest, once confirmed.
class OwnerManifestWindow final : public QDialog {
    Q_OBJECT
public:
    // store: where the confirmed text goes, trimmed (default: Owner_Manifest_Text of TAG_SETUP).
    // readerFamily: the configured reader family (default: App_Config's).
    // emptyWritten: what the logger's one-time page is given when no text is (blanks unless
    // told), which the confirmation then shows as the manifest.
    explicit OwnerManifestWindow(QWidget* parent = nullptr, std::function<void(const QString&)> store = {},
                                 int readerFamily = -1, QString emptyWritten = QString());

    void tick();            // Timer1
    void continueClicked(); // cmdContinue

    QLineEdit* textBox() const { return m_text; }
    QLabel* spaceLabel() const { return m_space; }
    QPushButton* continueButton() const { return m_continue; }

protected:
    void reject() override;   // Escape and the close box

private:
    // Asks the user to confirm what the one-time page will hold for `typed`; closes on Yes.
    void confirm(const QString& typed);

    std::function<void(const QString&)> m_store;
    QString m_emptyWritten;
    int m_family = 0;
    QLineEdit* m_text = nullptr;
    QLabel* m_space = nullptr;
    QPushButton* m_continue = nullptr;
    QTimer* m_timer = nullptr;
};

// Shows the window modal for the serial issue; the text lands in TAG_SETUP.
void Show_Owner_Manifest(QWidget* parent = nullptr);

} // namespace kalvix::serial

#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The e-mail window: the graph picture (and, when asked, the download as CSV) handed to the
// desktop's mail client with a recipient, a subject and a summary of the download.
namespace kalvix::output {

// The one message shown when the desktop has no mail program: what happened and where the
// files to attach by hand are.
QString noMailProgramText(const QStringList& attachments);

class EmailWindow : public QDialog {
    Q_OBJECT
public:
    explicit EmailWindow(QWidget* parent = nullptr);

    // Opens the window modally over `parent` for the picture written to the Res folder.
    static void showModal(QWidget* parent);

    QLineEdit* addressBox() const { return m_address; }
    QLineEdit* subjectBox() const { return m_subject; }
    QPlainTextEdit* textBox() const { return m_text; }
    QCheckBox* attachCsvBox() const { return m_attachCsv; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* closeButton() const { return m_close; }
    // Runs what the start-up timer does (tests call it instead of waiting).
    void signOn();
    void send();

private:
    QLineEdit* m_address = nullptr;
    QLineEdit* m_subject = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QCheckBox* m_attachCsv = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_close = nullptr;
    QTimer* m_timer = nullptr;
    bool m_signedOn = false;
};

} // namespace kalvix::output

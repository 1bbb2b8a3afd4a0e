#pragma once

#include "serial/download/tag_info_texts.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace kalvix::serial {

// frmTag_Info: the logger's setup and why the read found nothing to show, with a countdown to
// the next reading while the logger simply has none yet.
class TagInfoDialog final : public QDialog {
    Q_OBJECT
public:
    // From TAG_SETUP, the link's Error_Text and App_Config.
    explicit TagInfoDialog(QWidget* parent = nullptr);
    TagInfoDialog(const TagInfoInputs& inputs, QWidget* parent = nullptr);

    // One countdown step (the timer's tick).
    void tick();

    QLabel* label(const QString& objectName) const;
    QString manifestText() const;
    QString ownerManifestText() const;
    QPushButton* closeButton() const { return m_close; }
    bool countdownRunning() const;

private:
    void build(const TagInfoInputs& inputs);

    TagSetup m_setup;
    double m_effectiveDelayDays = 0.0;
    bool m_blink = false;
    QLabel* m_info = nullptr;
    QLabel* m_next = nullptr;
    QLabel* m_countdown = nullptr;
    QPlainTextEdit* m_manifest = nullptr;
    QPlainTextEdit* m_owner = nullptr;
    QPushButton* m_close = nullptr;
    QTimer* m_timer = nullptr;
};

TagInfoInputs currentTagInfoInputs();

} // namespace kalvix::serial

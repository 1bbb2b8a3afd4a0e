#pragma once

#include "serial/decode/report_seam.h"
#include "serial/download/read_tag_controller.h"

#include <QDialog>

class QProgressBar;
class QPushButton;

namespace kalvix::serial {

// frmRead_Tag: the small progress window of a logger read. The read runs from run(); while
// it is open the window is the program's read dialog (readDialog()).
class ReadTagDialog final : public QDialog, public ReadProgressView {
    Q_OBJECT
public:
    explicit ReadTagDialog(QWidget* parent = nullptr, ReadTagHooks hooks = {});
    ~ReadTagDialog() override;

    // The Read command: loads the dialog, runs the whole read, closes it.
    static void runRead(QWidget* parent, ReadTagHooks hooks = {});
    // Load: the read itself (returns when it has ended); false when it did not start.
    bool load();

    void setCaption(const QString& caption) override;
    QString caption() const override;
    void setProgressRange(int minimum, int maximum) override;
    int progressMaximum() const override;
    void setProgressValue(double value) override;
    double progressValue() const override { return m_value; }
    void setCancelEnabled(bool enabled) override;
    bool cancelEnabled() const override;
    void showView() override;
    void hideView() override;
    bool viewVisible() const override { return isVisible(); }
    void refresh() override;
    void readFinished(const ReadOutcome& outcome) override;

    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ReadTagController m_controller;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    double m_value = 0.0;
    bool m_unloaded = false;
};

// Routes the read's logger information dialog to frmTag_Info (modal on parent).
void installSerialReadWindows(QWidget* parent);

} // namespace kalvix::serial

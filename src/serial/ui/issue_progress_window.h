#pragma once

#include "serial/issue/issue_progress.h"

#include <QDialog>

class QPlainTextEdit;
class QProgressBar;

namespace kalvix::serial {

// frmIssue_Progress ("Setting Logger"): the step log of an issue above its progress bar.
class IssueProgressWindow final : public QDialog, public IssueProgressView {
    Q_OBJECT
public:
    explicit IssueProgressWindow(QWidget* parent = nullptr);

    void showProgress() override;
    void hideProgress() override;
    bool progressVisible() const override { return isVisible(); }
    void printLine(const QString& line) override;
    double progressValue() const override { return m_value; }
    void setProgressValue(double value) override;

    QString stepLog() const;
    QProgressBar* progressBar() const { return m_bar; }

protected:
    void reject() override {}   // the issue closes it, not the user

private:
    QPlainTextEdit* m_log = nullptr;    // Picture1
    QProgressBar* m_bar = nullptr;      // prgIssue_ProgressBar
    double m_value = 0;                 // the bar keeps fractions the widget cannot show
};

} // namespace kalvix::serial

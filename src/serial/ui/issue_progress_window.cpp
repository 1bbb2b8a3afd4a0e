/*
 * Shows the steps of a running issue as lines of text above a percentage bar. The exact progress
 * stays in m_value and the bar gets a whole-number copy, so a caller that reads the value back and
 * adds to it loses no fraction. Showing the window also runs the event queue once.
 */
#include "serial/ui/issue_progress_window.h"

#include "serial/serial_texts.h"
#include "shell/ui/form_utils.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace kalvix::serial {

IssueProgressWindow::IssueProgressWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmIssue_Progress"));
    setWindowTitle(settingLoggerTitle());
    setFont(QFont(QStringLiteral("Arial Narrow"), 8));
    auto* layout = new QVBoxLayout(this);
    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("Picture1"));
    m_log->setReadOnly(true);
    QPalette pal = m_log->palette();
    pal.setColor(QPalette::Base, Qt::white);
    m_log->setPalette(pal);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("prgIssue_ProgressBar"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    layout->addWidget(m_log);
    layout->addWidget(m_bar);
    setFixedSize(360, 300);
    Centre_Over_Main_Window(this, parent);
}

void IssueProgressWindow::showProgress()
{
    show();
    // Lets the window paint before the caller carries on with its work; other queued events are
    // handled here too.
    QApplication::processEvents();
}

void IssueProgressWindow::hideProgress() { hide(); }

void IssueProgressWindow::printLine(const QString& line)
{
    m_log->appendPlainText(line);
}

void IssueProgressWindow::setProgressValue(double value)
{
    m_value = value;
    // Rounded down and held to the bar's range: 42.7 shows as 42, 130 as 100 and -3 as 0.
    m_bar->setValue(std::clamp(int(std::floor(value)), 0, 100));
}

QString IssueProgressWindow::stepLog() const { return m_log->toPlainText(); }

} // namespace kalvix::serial

#pragma once

#include <QString>
#include <QStringList>

// What an issue needs of its progress window: a growing step log above a 0-100 bar.
namespace kalvix::serial {

class IssueProgressView {
public:
    virtual ~IssueProgressView() = default;
    virtual void showProgress() = 0;
    virtual void hideProgress() = 0;
    virtual bool progressVisible() const = 0;
    virtual void printLine(const QString& line) = 0;
    virtual double progressValue() const = 0;
    virtual void setProgressValue(double value) = 0;
};

// Adds n to the bar unless it already stands at 97.99 or more.
void advanceProgress(IssueProgressView& view, double n);

// Fills the bar to 100 in about a quarter of a second, one step per wait of the clock.
void completeProgress(IssueProgressView& view);

// The plain sleep-ms of each step of completeProgress from a value (for tests and docs).
int completeStepSleepMs(double fromValue);

// A view that only records (issues run without a window, and tests).
class RecordingIssueProgress final : public IssueProgressView {
public:
    void showProgress() override { m_visible = true; }
    void hideProgress() override { m_visible = false; }
    bool progressVisible() const override { return m_visible; }
    void printLine(const QString& line) override { m_lines.append(line); }
    double progressValue() const override { return m_value; }
    void setProgressValue(double value) override { m_value = value; }
    const QStringList& lines() const { return m_lines; }

private:
    bool m_visible = false;
    double m_value = 0;
    QStringList m_lines;
};

} // namespace kalvix::serial

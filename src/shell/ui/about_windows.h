#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QCheckBox;
class QProgressBar;

// The About window (also the start-up splash), the tip-of-the-day window and the
// "Analysing File" progress window.
namespace kalvix {

// Gives a window a rounded outline (corner ellipses of 40 x 40 pixels).
void Round_Window_Corners(QWidget* window);

// "frmSplash": borderless, centred on the screen, 566 x 295 pixels, deleted when closed.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    // closeButton: the About menu shows the Close button; start-up hides it.
    explicit SplashWindow(bool closeButton, QWidget* parent = nullptr);
    QString versionText() const;   // "4.0.4 "
    QString referenceText() const; // "KF-1018-01-4"

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_product;
    QLabel* m_version;
    QLabel* m_reference;
    QPushButton* m_close;
    QPixmap m_picture;
};

// Opens the About window (not modal) and returns it.
SplashWindow* Show_About_Window(bool closeButton);

// "frmTip": six tips from the string table, shown at random.
class TipWindow : public QWidget {
    Q_OBJECT
public:
    explicit TipWindow(QWidget* parent = nullptr);
    // Loads the six tips from firstId; false (after a message) when one is missing.
    bool LoadTips(int firstId);
    void DisplayCurrentTip();
    void pickRandomTip();
    const QStringList& tips() const { return m_tips; }
    int currentIndex() const { return m_current; }
    QString shownText() const;

private:
    QStringList m_tips;
    int m_current = 0;
    QLabel* m_tipText;
    QCheckBox* m_showAtStartup;
};

// "frmAnalysis": the progress window the decoders show while they work.
class AnalysisWindow : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisWindow(QWidget* owner = nullptr);
    QProgressBar* progress() const { return m_progress; }

private:
    QProgressBar* m_progress;
};

} // namespace kalvix

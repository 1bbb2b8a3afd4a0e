#pragma once

#include "shell/dispatcher.h"
#include "shell/helpers/status_text.h"
#include "shell/read_outcome.h"
#include "shell/startup.h"

#include <QHash>
#include <QList>
#include <QMainWindow>

#include <functional>
#include <QPointer>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class QToolBar;

// The program's one top-level window "frmQM460": the child-window area, the menus and pop-ups,
// the nine-button toolbar and the seven-panel status bar. It carries out what start-up asks
// of it (StartupWindow), the command states (CommandHost) and the print choice pop-up; its
// menu commands go to the dispatcher, to the shell's own handlers or, for another
// subsystem's commands, to ShellHooks.
namespace kalvix {

class MainWindow : public QMainWindow, public StartupWindow, public PrintChoicePopup {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    QMdiArea* mdiArea() const { return m_mdi; }
    QToolBar* toolbar() const { return m_toolbar; }
    QAction* toolbarButton(int index) const;          // 1..9
    QAction* commandAction(const QString& name) const; // a menu item or a top-level menu's entry
    QMenu* popupMenu(const QString& name) const;       // mnuPopUP_Print, mnuPopUP_Yaxis ...
    QLabel* statusPanel(int index) const;              // 1..7
    QString statusPanel1Picture() const { return m_panel1Picture; }
    // Panel 1: the reader's port or adapter. A text made in the interface language is made again
    // when the language changes (retranslatePortPanel), as the outcome panel's is.
    void setStatusPanel1(const StatusText& text, const QString& picture);
    void retranslatePortPanel();
    // Panel 4: the outcome of the last read, kept until the next one. The text is made again in
    // the new language when the language changes (retranslateOutcomePanel).
    void setOutcomePanel(const QString& text, bool failed);
    void setOutcomePanel(std::function<QString()> text, bool failed);
    void retranslateOutcomePanel();
    // The same for a read of any family: "Last read: ..." in the language of the moment, marked
    // when the read failed.
    void showReadOutcome(const ReadOutcome& outcome);

    // Adds a window as a child window of the frame and shows it.
    void addChildWindow(QWidget* window);

    // Shell commands of the menus.
    void Show_Help_File();
    void closeGraphs();
    void clearLog();
    void readLog();
    void releaseHistory();
    void showResources();                               // Help > Resources: frmResources
    void openLoggerFileFolder();
    void runTutor(const QString& relativePath);
    void toolbarClicked(int index);

    // CommandHost
    bool isFormLoaded(const QString& name) const override;
    bool serialPortOpen() const override;
    bool reportGraphAtFullView() const override;
    void unloadForm(const QString& name) override;
    void maximiseForm(const QString& name) override;
    void applyCommand(const CommandSetting& setting) override;
    // A menu item's reason shows as its tool tip, which its menu shows also while it is greyed.
    void setCommandReason(const CommandReason& reason) override;
    void watchForm(const QString& name) override;

    // StartupWindow
    void setFormIcon() override;
    void prepareToolbarImages() override;
    void loadFormStrings() override;
    void showSplash() override;
    bool splashOpen() const override;
    void closeSplash() override;
    void setStatusPanelWidths(bool initial) override;
    void setStatusPanel1(const QString& text, const QString& picture) override;
    void setShowTableChecked(bool checked) override;
    void showMainWindow() override;
    void setCaption(const QString& caption) override;

    // PrintChoicePopup
    void openPrintChoice(const QString& graphText, const QString& wholeTableText, const QString& selectedTableText,
                         bool showWholeTable, bool showSelectedTable) override;

    // When set, the window closes without asking the child windows or the shutdown rules
    // (used when start-up ends the program).
    void setEndingWithoutShutdown(bool on) { m_endingWithoutShutdown = on; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showOutcome(const QString& text, bool failed);
    // The outcome's one line, cut to the panel's width.
    void fitOutcomePanel();
    QMenu* addMenu(const char* name, const char* caption);
    QAction* addItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& key = {});
    QAction* addSeparator(QMenu* menu, const char* name);
    QMenu* addPopup(const char* name, const char* caption);
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void otherSubsystemCommand(const QString& name);
    void tickClock();
    void setPanelWidths(const int widths[6]);
    void watchedFormGone();

    QMdiArea* m_mdi = nullptr;
    QToolBar* m_toolbar = nullptr;
    QAction* m_buttons[9] = {};
    QHash<QString, QAction*> m_commands;
    QHash<QString, QMenu*> m_popups;
    QLabel* m_panels[7] = {};
    QLabel* m_panel1Icon = nullptr;
    QString m_panel1Picture;
    StatusText m_panel1Text;
    static constexpr int kOutcomePanel = 3;   // Panel4: the last read's outcome
    QString m_outcomeLine;
    std::function<QString()> m_outcomeText;
    bool m_outcomeFailed = false;
    QTimer* m_clock = nullptr;
    bool m_endingWithoutShutdown = false;
    QList<QPointer<QObject>> m_watchedForms;
};

} // namespace kalvix

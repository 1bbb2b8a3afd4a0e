#pragma once

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QTimer;
class QGridLayout;

namespace kalvix {

// The system information window frmResources: locale, OS and device facts for support
// questions, refreshed 1 s after it opens and then every 5 s.
class frmResources : public QDialog {
    Q_OBJECT
public:
    explicit frmResources(QWidget* parent = nullptr);

    // Fills the rows again.
    void Show_System_Info();
    // The timer's tick: the next refresh comes 5 s later.
    void timerTick();
    void printClicked();
    void openIniConfigFileClicked();

    QList<QLabel*> Label1;   // values
    QList<QLabel*> Label2;   // captions
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* cmdOpenIniConfigFile = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QGridLayout* m_rows = nullptr;
};

} // namespace kalvix

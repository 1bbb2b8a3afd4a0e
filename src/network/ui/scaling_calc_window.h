#pragma once

#include "network/netlogger/scaling_calculator.h"

#include <QDialog>
#include <QTimer>

#include <optional>

class QLabel;
class QLineEdit;

// The scaling calculator frmEngCalc: two electrical points and the engineering values wanted
// at them give the engineering values at the ends of the input's range, recomputed three
// times a second. Closing with a result hands it back; closing on "Err" asks first.
namespace kalvix::network {

class frmEngCalc : public QDialog {
    Q_OBJECT
public:
    frmEngCalc(qint32 inputType, double engHigh, double engLow, QWidget* parent = nullptr);

    // The engineering high and low when the window closed with a valid result.
    std::optional<ScalingResult> result() const { return m_result; }
    // One computation (tmrProcess's tick).
    void Calculate_Scaling();
    // Close pressed: the close step follows 222 ms later.
    void requestClose() { m_close.start(); }

private:
    void closeStep();

    CalculatorRange m_range;
    QLineEdit* m_electHi;
    QLineEdit* m_electLo;
    QLineEdit* m_engHi;
    QLineEdit* m_engLo;
    QLabel* m_outHi;
    QLabel* m_outLo;
    QTimer m_process;
    QTimer m_close;
    std::optional<ScalingResult> m_current;
    std::optional<ScalingResult> m_result;
};

} // namespace kalvix::network

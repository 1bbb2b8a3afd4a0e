#pragma once

#include "network/netlogger/network_config.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// One channel row of the configuration dialog (ctlChannelSetup): enabled, shown on the
// logger's display, identification, input type and linearisation (universal inputs), scaling
// (universal inputs and the frequency input), trigger and alarm levels and the alarm delay.
// The row shows a ChannelRow and gives back the user's edits; what a row offers follows its
// kind (temperature, humidity, universal, frequency) and whether the channel is fitted.
namespace kalvix::network {

class ChannelSetupRow : public QWidget {
    Q_OBJECT
public:
    ChannelSetupRow(int index, QWidget* parent = nullptr);

    void setRow(const ChannelRow& row);
    // The row with the user's edits (numbers that do not parse keep their previous value).
    ChannelRow row() const;
    int index() const { return m_index; }

signals:
    void enabledChanged(int row, bool enabled);
    void scalingRequested(int row);

private:
    void fillLinearisations(qint32 type, qint32 lin);
    void applyKind();

    int m_index;
    ChannelRow m_row;
    QLabel* m_title;
    QCheckBox* m_enabled;
    QCheckBox* m_display;
    QLineEdit* m_identity;
    QComboBox* m_type;
    QComboBox* m_lin;
    QCheckBox* m_scaling;
    QLineEdit* m_engLow;
    QLineEdit* m_engHigh;
    QLineEdit* m_units;
    QComboBox* m_icon;
    QPushButton* m_calc;
    QCheckBox* m_trigger;
    QLineEdit* m_triggerLow;
    QLineEdit* m_triggerHigh;
    QCheckBox* m_alarm;
    QLineEdit* m_alarmLow;
    QLineEdit* m_alarmHigh;
    QSpinBox* m_alarmTime;
};

// The widths of the row's columns (the dialog's headings use them).
struct RowColumns {
    static constexpr int title = 70, enabled = 22, display = 40, identity = 110, type = 120, lin = 100, scaling = 22,
                         number = 56, units = 50, icon = 54, calc = 24, flag = 22, time = 50;
};

} // namespace kalvix::network

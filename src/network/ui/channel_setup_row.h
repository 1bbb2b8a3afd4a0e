#pragma once

#include "network/netlogger/network_config.h"

#include <QObject>

#include <optional>

class QCheckBox;
class QGridLayout;
class QWidget;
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
// Its editors sit in one line of each of the page's two grids (input and scaling, then trigger
// and alarm levels, each line led by the channel's title), so the columns of all rows and the
// headings line up.
namespace kalvix::network {

class ChannelSetupRow : public QObject {
    Q_OBJECT
public:
    // The editors go into line gridRow of the grids inputs and levels, on the page.
    ChannelSetupRow(int index, QGridLayout* inputs, QGridLayout* levels, int gridRow, QWidget* page);

    // The column of each editor in its grid (the headings use them): the input grid's, then the
    // levels grid's, each starting with the channel's title.
    enum Column {
        Title, Enabled, Display, Identity, InputType, Linearisation, Scaling, EngLow, EngHigh, Units, Icon, Calc
    };
    enum LevelColumn { LevelTitle, Trigger, TriggerLow, TriggerHigh, Alarm, AlarmLow, AlarmHigh, AlarmTime };
    void setFocus();

    // fahrenheit: the dialog's display scale is F (the row's temperatures are in it).
    void setRow(const ChannelRow& row, bool fahrenheit);
    // The row with the user's edits (numbers that do not parse keep their previous value).
    ChannelRow row() const;
    // A number box with the object names of the headings over it (its group and its side).
    struct NumberBox {
        QLineEdit* box;
        const char* groupHeading;
        const char* sideHeading;
    };
    // The first number box on show whose text is no number (one a single holds), in the order
    // of the columns; nothing when every box reads.
    std::optional<NumberBox> firstUnreadable() const;
    int index() const { return m_index; }

signals:
    void enabledChanged(int row, bool enabled);
    void scalingRequested(int row);

private:
    void fillLinearisations(qint32 type, qint32 lin);
    void applyKind();
    QList<QWidget*> editors() const;
    QList<QWidget*> inputEditors() const;
    QList<QWidget*> levelEditors() const;

    int m_index;
    ChannelRow m_row;
    bool m_fahrenheit = false;
    bool m_filled = false;
    QLabel* m_title;
    QLabel* m_levelTitle;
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



} // namespace kalvix::network

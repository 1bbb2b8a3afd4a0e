#pragma once

#include <QtGlobal>

// Alarm marks of one decode: each reading, in time order, gets its "below/above" and
// "in alarm" bits, and each excursion that outlasts its delay counts one alarm event.
namespace kalvix::serial {

class AlarmMarker {
public:
    // Delays in samples; 0 means that alarm is not set and marks nothing.
    AlarmMarker(double lowSetpoint, double highSetpoint, int lowDelay, int highDelay, bool armedAtStart)
        : m_low(lowSetpoint), m_high(highSetpoint), m_lowDelay(lowDelay), m_highDelay(highDelay), m_armed(armedAtStart)
    {
    }

    // The Alarm_Bits of reading x; updates the run counts and the event counts.
    quint16 mark(double x)
    {
        quint16 bits = 0;
        if (m_low < x && x < m_high)
            m_armed = true;
        if (m_lowDelay != 0 && x < m_low) {
            bits |= 1;
            if (m_armed)
                ++m_lowRun;
            if (m_lowRun > m_lowDelay)
                bits |= 2;
            if (m_lowRun == m_lowDelay + 1)
                ++m_lowEvents;
        } else {
            m_lowRun = 0;
        }
        if (m_highDelay != 0 && x > m_high) {
            bits |= 4;
            if (m_armed)
                ++m_highRun;
            if (m_highRun > m_highDelay)
                bits |= 8;
            if (m_highRun == m_highDelay + 1)
                ++m_highEvents;
        } else {
            m_highRun = 0;
        }
        return bits;
    }

    bool armed() const { return m_armed; }
    int lowEvents() const { return m_lowEvents; }
    int highEvents() const { return m_highEvents; }

private:
    double m_low;
    double m_high;
    int m_lowDelay;
    int m_highDelay;
    bool m_armed;
    // Counted in a wide type: a run longer than 65535 samples must not wrap and count twice.
    qint64 m_lowRun = 0;
    qint64 m_highRun = 0;
    int m_lowEvents = 0;
    int m_highEvents = 0;
};

} // namespace kalvix::serial

#pragma once

#include <QChar>
#include <QString>

// Two-point user calibration of button loggers (corrected = gain x measured + offset) and the
// limits a calibration must meet before it can reach a logger.
namespace kalvix::serial::issuedialog {

enum class CalQuantity { Temperature, Humidity };

// The one set of limits (both ends allowed), used by the generator, by Apply, by the
// new-value boxes and again at issue time. Temperature offsets are in °C here.
struct CalibrationLimits {
    float minGain;
    float maxGain;
    float maxAbsOffset;
};
CalibrationLimits calibrationLimits(CalQuantity quantity);

enum class CalMessage {
    None,
    RefNotNumeric, DeviceNotNumeric,
    RefOutOfRange, RefSame, RefSpanError, RefSpanTooSmall,
    DevOutOfRange, DevSame, DevSpanError, DevSpanTooSmall,
    OffsetOutOfRange, GainOutOfRange,
};
// The language-file key of a message (section BUTTON_CALIBRATION).
QString calibrationMessageKey(CalMessage message, CalQuantity quantity);

struct CalibrationResult {
    CalMessage message = CalMessage::None;  // None: a valid result stands
    float gain = 0;
    float offset = 0;       // in the display scale (°F difference when fahrenheit)
    QString gainText;       // shortest single-precision texts for the result labels
    QString offsetText;
    bool valid() const { return message == CalMessage::None; }
};

// Generate from the reference and logger readings at the high and low point, typed in the
// display scale (temperature) or % RH.
CalibrationResult generateCalibration(CalQuantity quantity, bool fahrenheit,
                                      const QString& refHigh, const QString& refLow,
                                      const QString& devHigh, const QString& devLow,
                                      QChar decimalChar);

// A gain/offset pair (offset in the display scale) inside the limits.
bool calibrationWithinLimits(CalQuantity quantity, bool fahrenheit, float gain, float offset);

// The new calibration as the issue is about to send it (texts of the new-value boxes, offset
// in the display scale): true only when both are numbers inside the limits, so an
// out-of-limit calibration never reaches the logger whatever path filled the boxes.
bool calibrationFitForIssue(CalQuantity quantity, bool fahrenheit, const QString& gainText,
                            const QString& offsetText, QChar decimalChar);

enum class NewValueCheck { Accepted, NotNumeric, OutOfRange };
// Leaving a new-value box: an out-of-range value is replaced by replacement ("0"/"1").
NewValueCheck checkNewGain(CalQuantity quantity, QString& text, QChar decimalChar);
NewValueCheck checkNewOffset(CalQuantity quantity, bool fahrenheit, QString& text, QChar decimalChar);

} // namespace kalvix::serial::issuedialog

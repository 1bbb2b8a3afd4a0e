#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kalvix {
struct TagSetup;
}

// The configuration blocks of the serial loggers (81 bytes for types 1 and 2, 480 bytes for
// types 3-17) and the 64-byte owner manifest: decoding them into the record. Pure codecs.
namespace kalvix::serial {

inline constexpr int kConfigBlock81Length = 81;
inline constexpr int kConfigBlock480Length = 480;
inline constexpr int kOwnerManifestLength = 64;
inline constexpr quint8 kAlarmFlagSet = 0x81;
inline constexpr quint8 kAlarmFlagNotSet = 0x80;
// Log size the read fixes for types 1 and 2.
inline constexpr qint16 kLogSize81 = 1948;

// ---- Alarm levels of the 81-byte block -----------------------------------------------------
//
// A level is stored as an integer byte (the level truncated toward zero, +256 when negative)
// and a fraction byte (256 x the signed fraction, kept to 8 bits). Host, simulator, read and
// write all go through these two functions.

struct Level81Bytes {
    quint8 fraction = 0;
    quint8 integer = 0;
    bool operator==(const Level81Bytes&) const = default;
};

// The two bytes of a level in 1/256 degree steps. nullopt only when the block cannot hold it:
// outside -128..127, not finite, or between -1 and 0 once rounded to a step (the integer
// byte 0 carries no sign, so -0.25 would read back as +0.75). A fraction that rounds to a
// whole unit is carried into the integer byte.
std::optional<Level81Bytes> encodeAlarmLevel81(double level);
// The level of the two bytes, to two decimals. An integer byte of 128 or more is negative.
double decodeAlarmLevel81(Level81Bytes bytes);
// For the issue dialog's check of an alarm level box (degrees C).
bool alarmLevelFitsBlock81(double level);

// ---- Decoding ------------------------------------------------------------------------------

// Types 1 and 2: Spare_in_TAG_SETUP_Structure 1948, Sample_Rate, Delay_Start_Period 0,
// Start_DateTime, alarm levels and delays (all 0 unless byte 80 is 0x81) and manifest_text
// (67 characters, zero bytes as spaces, not trimmed). False unless exactly 81 bytes.
bool decodeConfigBlock81(const QByteArray& block, TagSetup& setup);

// Types 3-17: every field of the 480-byte table. False unless exactly 480 bytes.
bool decodeConfigBlock480(const QByteArray& block, int loggerType, TagSetup& setup);

// The owner manifest text of a 64-byte answer: zero bytes as spaces, trimmed; 64 bytes of
// 0xFF (never written) give "". nullopt for another length.
std::optional<QString> decodeOwnerManifest(const QByteArray& block);

} // namespace kalvix::serial

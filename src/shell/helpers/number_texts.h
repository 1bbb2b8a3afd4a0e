#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

#include <cmath>
#include <optional>

namespace kalvix {

// ---- Readings ---------------------------------------------------------------------------
// A reading (a single) shown or exported anywhere (a readings table, its CSV, a printed table)
// is its shortest decimal text that reads back to the same single, rounded once, on that text,
// to the column's decimals (halves to even): 81.39f shows "81.39" and never its binary
// remainder "81.389999", a reading worked out a step of a single off 66.15 shows "66.15", and a
// reading keeps every digit it has (12345.67 at 2 decimals, 60529.469 at 0 decimals "60529").

// 10^0 to 10^15, each exact: the scales of a column's decimals.
inline constexpr double kStepScales[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The reading's shown value worked out on its digits: what readingSteps falls back on.
bool readingStepsFromText(float reading, int decimals, long long* steps);

// The reading's shown value as its steps of 10^-decimals where the single's own value decides
// them; false where its digits must (or the steps do not fit, as readingSteps).
inline bool nearestReadingSteps(float reading, int decimals, long long* steps)
{
    // Most readings lie well between two halfway points: the single's own nearest step is then
    // the one its text rounds to. The shortest text lies within half the single's spacing of
    // the single (at most |value| x 2^-24); where no halfway point lies that near (with room for
    // the product's own rounding), the step is the single's. Otherwise its digits decide.
    if (decimals >= 0 && decimals <= 15) {
        const double scale = kStepScales[decimals];
        const double scaled = double(reading) * scale;
        const double magnitude = std::fabs(scaled);
        if (magnitude < 1e15) {   // also false for a reading that is not a number
            // Below 2^51, adding and taking away 1.5 x 2^52 rounds to the nearest whole number,
            // halves to even, as nearbyint does in the default rounding mode.
            constexpr double kRound = 6755399441055744.0;
            const double nearest = (scaled + kRound) - kRound;
            const double reach = magnitude * (0x1p-24 + 0x1p-50);
            if (0.5 - std::fabs(scaled - nearest) > reach) {
                *steps = static_cast<long long>(nearest);
                return true;
            }
            // A reading that is a halfway point itself, written with one decimal more, where its
            // spacing is under a twentieth of a step (that text is then the only one of so few
            // digits it reads as, so its shortest): to the even step. The halfway point must lie
            // nearer the single than the nearest point halfway to the next single (at least
            // |value| x 2^-25 away), with room for the product's own rounding: it then reads as
            // this single however its quotient below is rounded.
            const double below = std::floor(scaled);
            if (magnitude * 0x1p-23 < 0.05 && std::fabs(below + 0.5 - scaled) < magnitude * (0x1p-25 - 0x1p-50)
                && float((below + 0.5) / scale) == reading) {
                const auto lower = static_cast<long long>(below);
                *steps = lower % 2 == 0 ? lower : lower + 1;
                return true;
            }
        }
    }
    return false;
}

// The reading's shown value as its steps of 10^-decimals; false where they do not fit
// (|steps| >= 10^15, decimals outside 0 to 15, a reading that is not finite).
inline bool readingSteps(float reading, int decimals, long long* steps)
{
    return nearestReadingSteps(reading, decimals, steps) || readingStepsFromText(reading, decimals, steps);
}

// A reading a logger stores as an exact whole count of 10^-countDecimals (thousandths of a
// degree): its steps of 10^-decimals, its own digits rounded once, halves to even (20.015 and
// 20.025 are both 20.02 at 2 decimals). False where they do not fit (as readingSteps).
bool countedReadingSteps(long long count, int countDecimals, int decimals, long long* steps);

// The room writeReadingText needs: a single's 39 whole digits, a sign, the decimal character
// and 15 decimals.
inline constexpr int kReadingTextBytes = 64;
// The most decimals a number of steps is written with: a single's nine digits below its smallest
// power of ten.
inline constexpr int kMostStepDecimals = 64;
// The room writeFixedStepsText needs at the most decimals: a sign, "0", the decimal character
// and the decimals, or a 64-bit count's digits and the decimal character.
inline constexpr int kFixedStepsTextBytes = 3 + kMostStepDecimals;
// Steps of 10^-decimals with every one of the decimals, as a fixed format ("0.000") writes a
// reading: "2.000", "-1.080", "0.000" for 0, never "-0.000"; decimals kept within 0 to
// kMostStepDecimals. Gives the text's end.
char* writeFixedStepsText(char* p, long long steps, int decimals, char decimalChar);
// The room writeShortestText needs: a sign and the most a single's shortest text has, 39 whole
// digits or "0", the decimal character and 45 decimals.
inline constexpr int kShortestTextBytes = 56;
// The shortest decimal text that reads back as the same single (the standard library's shortest
// form: the fewest significant digits, of those the nearest to the single, a tie to the even
// digit), written out without an exponent: "26.45", "0.00005", "10000000000", "4040566.2"; "0"
// for either zero. Gives the text's end; nullptr for a single that is not finite.
char* writeShortestText(char* p, float value, char decimalChar);
// The reading's text at p in ASCII digits, with "-" and the given decimal character, without
// trailing zeros (nor the decimal character when no decimals are left), never "-0"; decimals
// are kept within 0 to 15. Gives the text's end; nullptr for a reading that is not finite.
char* writeReadingText(char* p, float reading, int decimals, char decimalChar);
// The same for a reading whose steps nearestReadingSteps left undecided: its text worked out
// from its digits at once, for a writer of many readings that asked the single's own value first.
char* writeReadingTextFromDigits(char* p, float reading, int decimals, char decimalChar);
// The same as a string ("" for a reading that is not finite).
QString readingText(float reading, int decimals, QChar decimalChar);
// The reading by the same rule with exactly `decimals` decimals, its trailing zeros kept, and
// with withSign "+" before a reading that does not round below zero ("+20,10", "-0,50",
// "+0,00"; "2.000" for 1.9999995f at 3): where a window writes its readings "+0.00;-0.00" or
// "0.000". "" for a reading that is not finite.
QString fixedReadingText(float reading, int decimals, bool withSign, QChar decimalChar);

// A value held in single precision with the decimals it has: rounded to its own 7 significant
// digits first (15.000001 and 83.1439972 are a single's binary noise around 15 and 83.144),
// then to at most maxDecimals; no exponent, no trailing zeros, no group separators, the
// locale's decimal character, never "-0".
QString singleValueText(double value, int maxDecimals, const QLocale& locale = QLocale::c());

// The locale numbers are shown in (the default one: its decimal character), without thousands
// separators.
QLocale shownNumberLocale();
// Its decimal character.
QChar shownDecimalChar();

// ---- Numbers in the boxes and captions of a form ------------------------------------------
// A form writes every number with the decimal character of the interface language (App_Config's
// Decimal_Char, kept in step with it) and reads its boxes by the same rule, so that a box always
// takes back what the form itself put there ("30,0" in German, "30.0" in English).

// The decimal character of the forms: "," or ".".
QChar formDecimalChar();

// The text as a number, by the forms' one grammar: blanks, an optional sign, digits with at
// most one decimal character, blanks. The decimal character is the given one; where that is a
// comma, a point is taken as the decimal character too ("23.5" typed in German is 23.5 and never
// 235), except where it could as well be a thousands separator: a point between one to three
// digits (the first not 0) and exactly three ("1.000", "-12.500") is ambiguous and read as no
// number. In a point language a comma is no decimal character ("1,5" would be 1.5 to one
// reader and 15 to another) and is refused. "Not Set", "", "-", "1.2.3", "1.000,5", "1e5",
// "inf" and a number beyond a double's range are not numbers.
std::optional<double> parseLocaleNumber(const QString& text, QChar decimalChar = formDecimalChar());

// The same for a box whose value is kept as a single: the text rounded once, straight to the
// nearest single ("16777217,000000001" is 16777218); nullopt also when the number lies beyond
// what a single holds (about 3.4 x 10^38 either way).
std::optional<float> parseSingleNumber(const QString& text, QChar decimalChar = formDecimalChar());

// Why the forms' reader takes no number from a text.
enum class FormNumberFault {
    None,
    NotANumber,      // no number by the grammar
    AmbiguousPoint,  // "1.000" in a comma language: a thousand, or one?
    OutOfRange,      // a number, beyond what the box holds
};
// A typed text read by the forms' one grammar. The value is set for None and also for
// AmbiguousPoint (the point read as the decimal character: a key filter judges a text being
// typed by it, and the refusal comes in words once the text is complete).
struct FormNumber {
    FormNumberFault fault = FormNumberFault::NotANumber;
    double value = 0;
    bool ok() const { return fault == FormNumberFault::None; }
};
FormNumber readFormNumber(const QString& text, QChar decimalChar = formDecimalChar());
struct FormSingle {
    FormNumberFault fault = FormNumberFault::NotANumber;
    float value = 0;
    bool ok() const { return fault == FormNumberFault::None; }
};
FormSingle readFormSingle(const QString& text, QChar decimalChar = formDecimalChar());

// The range a box holds, both ends included.
struct FormRange {
    double minimum = 0;
    double maximum = 0;
    bool holds(double v) const { return v >= minimum && v <= maximum; }
};
// What a single holds: the largest single either way.
FormRange singleRange();

// The sentence that says which decimal character the forms read, with an example ("12,5"):
// for the forms whose own refusal already says that a value must be a number.
QString formDecimalRule(QChar decimalChar = formDecimalChar());

// The words a form shows for a typed text the forms' reader refuses: the text in quotes, and
// why: that it is not a number, or that its point could be a thousands separator, each with the
// decimal character the form reads and an example ("12,5"); or that it is out of range.
QString formNumberRefusal(const QString& typed, QChar decimalChar = formDecimalChar());
// The same headed by the box's caption (a trailing ":" is dropped), so that the user knows
// which box holds it.
QString formNumberRefusal(const QString& caption, const QString& typed, QChar decimalChar = formDecimalChar());
// The words for a number beyond the range a box holds: the caption, the text in quotes, that
// the value is out of range, and the range ("-9999 ~ 9999", then the unit where one is given).
QString formRangeRefusal(const QString& caption, const QString& typed, const FormRange& range,
                         const QString& unitText = QString(), QChar decimalChar = formDecimalChar());

// The shortest text of a single (writeShortestText) with the given decimal character: what the
// forms read back to the same single, so that a value shown in a box to be written back is
// written back unchanged ("30,001234", "0,00005", "10000000000"). "" for a single that is not
// finite.
QString shortestSingleText(float value, QChar decimalChar = formDecimalChar());

// The value rounded (halves to even) to exactly `decimals` places ("30,0"), never "-0,0".
QString formFixedText(double value, int decimals, QChar decimalChar = formDecimalChar());

// ---- Levels ------------------------------------------------------------------------------
// A level (an alarm or trigger set-point, a start level) is shown in every window, print and
// export by one rule: its shortest text rounded once, on that text, to the window's decimals,
// halves to even, in the interface language's form. A level typed as 26.15 shows "26.2" at one
// decimal, never its single's binary remainder (26.149999...) rounded to "26.1". A form shows
// the level's own shortest text, so that the text written back unchanged gives the device the
// level it holds. Temperature levels take their shortest text in the shown scale
// (temperatureLevelSteps in temperature.h).

// A decimal number as steps of 10^-decimals: "26.45" is 2645 steps of 2 decimals, "-3" -3 of 0.
struct DecimalSteps {
    long long steps = 0;
    int decimals = 0;   // 0 to 64: the shortest text of a tiny single has many
};
// The shortest text of a single as steps; nullopt for a single that is not finite or that has
// 10^15 steps or more at its own decimals.
std::optional<DecimalSteps> shortestSteps(float value);
// The number rounded once to `decimals` places (0 to 15), halves to even; more decimals than
// it has keep it exactly. nullopt where the result does not fit.
std::optional<long long> stepsAt(const DecimalSteps& number, int decimals);
// a - b, exactly, at the finer of their decimals; nullopt where it does not fit.
std::optional<DecimalSteps> stepsDifference(const DecimalSteps& a, const DecimalSteps& b);
// The number with exactly `decimals` places ("28,20", "-0,5"), rounded once, halves to even,
// with "+" before a value that does not round below zero when withSign; never "-0".
QString fixedStepsText(const DecimalSteps& number, int decimals, bool withSign, QChar decimalChar);
// The number with every decimal it has, and at least minDecimals ("28,25", "28,0").
QString stepsText(const DecimalSteps& number, int minDecimals, QChar decimalChar);

// A level held as a single where a window fixes its decimals, by the one rule ("+26,2",
// "-0,5", "+0,0" for -0.04 with the sign). "" for a level that is not finite.
QString fixedLevelText(float level, int decimals, bool withSign, QChar decimalChar = formDecimalChar());

// The value rounded (halves to even) to at most `maxDecimals` places, without trailing zeros
// ("14,5", "25").
QString formNumberText(double value, int maxDecimals, QChar decimalChar = formDecimalChar());

// A whole count as a reader of the interface language reads it: with its thousands grouping
// ("24,576" in English, "24 576" in French, "24.576" in German).
QString countText(qint64 count);

// A number in words for a reader, grouped as countText groups ("-1,000,000", "1.999,5" in
// German), rounded to at most maxDecimals: for messages, never for a box to be read back.
QString groupedNumberText(double value, int maxDecimals);

} // namespace kalvix

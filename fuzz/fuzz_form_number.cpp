// The forms' number reader against its grammar. The first byte chooses the form's decimal
// character (bit 0: a comma, else a point); the rest is the typed text (UTF-8). The reader must
// take exactly the texts of the grammar, blanks around them aside:
//     sign? ( digits ( decimal digits? )? | decimal digits )
// with ASCII digits, and as the decimal character the form's, or a point where that is a comma;
// except, where the comma is the decimal character, a point that could as well separate
// thousands: sign? [1-9] digit{0,2} "." digit{3}, which is refused as ambiguous. A number it
// takes must be the one the text names, as a double and, rounded once from the text, as a
// single; one beyond the range is out of range, never "not a number". What it takes as a
// single, the forms write back as a text it reads as the same single.
#include "fuzz_support.h"

#include "shell/helpers/number_texts.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

using namespace kalvix;

namespace {

// The number a plain text (sign, digits, a point) names, as the standard library rounds it to
// T, whatever the desktop's language says: none beyond T's range, and a number too small for T
// its zero of the same sign.
template <typename T>
std::optional<T> namedNumber(const QByteArray& plain)
{
    const char* begin = plain.constData();
    const char* const end = begin + plain.size();
    if (begin < end && *begin == '+')
        ++begin;
    T v = 0;
    const std::from_chars_result r = std::from_chars(begin, end, v, std::chars_format::fixed);
    KALVIX_FUZZ_CHECK(r.ptr == end);
    if (r.ec == std::errc())
        return v;
    KALVIX_FUZZ_CHECK(r.ec == std::errc::result_out_of_range);
    // Too large or too small: a whole part of zeros only says too small.
    const char* p = begin + (begin < end && *begin == '-' ? 1 : 0);
    while (p < end && *p == '0')
        ++p;
    if (p < end && *p != '.')
        return std::nullopt;
    return *begin == '-' ? -T(0) : T(0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const QChar decimal = (in.byte() & 1) ? QChar(u',') : QChar(u'.');
    const QString text = QString::fromUtf8(in.rest());

    static const QRegularExpression pointForm(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    static const QRegularExpression commaForm(QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    static const QRegularExpression thousands(QStringLiteral("^[+-]?[1-9][0-9]{0,2}\\.[0-9]{3}$"));
    const QString body = text.trimmed();
    const bool grammar = (decimal == u',' ? commaForm : pointForm).match(body).hasMatch();
    const bool ambiguous = grammar && decimal == u',' && thousands.match(body).hasMatch();

    const std::optional<double> read = parseLocaleNumber(text, decimal);
    const std::optional<float> single = parseSingleNumber(text, decimal);
    const FormNumberFault fault = readFormNumber(text, decimal).fault;
    if (!grammar || ambiguous) {
        KALVIX_FUZZ_CHECK(!read && !single);
        KALVIX_FUZZ_CHECK(fault == (ambiguous ? FormNumberFault::AmbiguousPoint : FormNumberFault::NotANumber));
        KALVIX_FUZZ_CHECK(!formNumberRefusal(text, decimal).isEmpty());
        return 0;
    }
    QByteArray plain = body.toLatin1();
    plain.replace(',', '.');
    const std::optional<double> named = namedNumber<double>(plain);
    if (!named) {
        KALVIX_FUZZ_CHECK(!read && !single);   // beyond a double's range: out of range
        KALVIX_FUZZ_CHECK(fault == FormNumberFault::OutOfRange);
        return 0;
    }
    KALVIX_FUZZ_CHECK(read && *read == *named);

    // The single nearest the text itself: beyond the largest single (by half its last step,
    // where it would round to infinity) there is none.
    const std::optional<float> nearest = namedNumber<float>(plain);
    KALVIX_FUZZ_CHECK(single.has_value() == nearest.has_value());
    KALVIX_FUZZ_CHECK(readFormSingle(text, decimal).fault == (single ? FormNumberFault::None : FormNumberFault::OutOfRange));
    if (single) {
        KALVIX_FUZZ_CHECK(*single == *nearest);
        for (const QChar written : {QChar(u'.'), QChar(u',')}) {
            const QString back = shortestSingleText(*single, written);
            KALVIX_FUZZ_CHECK(parseSingleNumber(back, written) == *single);
        }
    }
    KALVIX_FUZZ_CHECK(!formNumberRefusal(text, decimal).isEmpty());
    return 0;
}

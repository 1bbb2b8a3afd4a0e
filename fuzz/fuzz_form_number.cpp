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

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

using namespace kalvix;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    // The C library's readers below take the point, whatever the desktop's language says.
    std::setlocale(LC_NUMERIC, "C");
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
    const double named = std::strtod(plain.constData(), nullptr);
    if (!std::isfinite(named)) {
        KALVIX_FUZZ_CHECK(!read && !single);   // beyond a double's range: out of range
        KALVIX_FUZZ_CHECK(fault == FormNumberFault::OutOfRange);
        return 0;
    }
    KALVIX_FUZZ_CHECK(read && *read == named);

    // The single nearest the text itself, as the C library rounds it: beyond the largest single
    // (by half its last step, where it would round to infinity) there is none.
    const float nearest = std::strtof(plain.constData(), nullptr);
    KALVIX_FUZZ_CHECK(single.has_value() == std::isfinite(nearest));
    KALVIX_FUZZ_CHECK(readFormSingle(text, decimal).fault == (single ? FormNumberFault::None : FormNumberFault::OutOfRange));
    if (single) {
        KALVIX_FUZZ_CHECK(*single == nearest);
        for (const QChar written : {QChar(u'.'), QChar(u',')}) {
            const QString back = shortestSingleText(*single, written);
            KALVIX_FUZZ_CHECK(parseSingleNumber(back, written) == *single);
        }
    }
    KALVIX_FUZZ_CHECK(!formNumberRefusal(text, decimal).isEmpty());
    return 0;
}

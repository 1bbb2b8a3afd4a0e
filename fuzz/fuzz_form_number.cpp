// The forms' number reader against its grammar. The first byte chooses the form's decimal
// character (bit 0: a comma, else a point); the rest is the typed text (UTF-8). The reader must
// take exactly the texts of the grammar, blanks around them aside:
//     sign? ( digits ( decimal digits? )? | decimal digits )
// with ASCII digits, and as the decimal character the form's, or a point where that is a comma;
// and a number it takes must be the one the text names. What it takes as a single, the forms
// write back as a text it reads as the same single.
#include "fuzz_support.h"

#include "shell/helpers/number_texts.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace kalvix;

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
    const QString body = text.trimmed();
    const bool grammar = (decimal == u',' ? commaForm : pointForm).match(body).hasMatch();

    const std::optional<double> read = parseLocaleNumber(text, decimal);
    if (!grammar) {
        KALVIX_FUZZ_CHECK(!read);
        return 0;
    }
    QByteArray plain = body.toLatin1();
    plain.replace(',', '.');
    const double named = std::strtod(plain.constData(), nullptr);
    if (!std::isfinite(named)) {
        KALVIX_FUZZ_CHECK(!read);   // beyond a double's range: no number
        return 0;
    }
    KALVIX_FUZZ_CHECK(read && *read == named);

    const std::optional<float> single = parseSingleNumber(text, decimal);
    KALVIX_FUZZ_CHECK(single.has_value() == (std::fabs(named) <= double(std::numeric_limits<float>::max())));
    if (single) {
        for (const QChar written : {QChar(u'.'), QChar(u',')}) {
            const QString back = shortestSingleText(*single, written);
            KALVIX_FUZZ_CHECK(parseSingleNumber(back, written) == *single);
        }
    }
    KALVIX_FUZZ_CHECK(!formNumberRefusal(text, decimal).isEmpty());
    return 0;
}

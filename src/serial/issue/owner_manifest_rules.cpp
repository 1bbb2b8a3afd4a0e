/*
 * Holds the length limit and the wording for entering an owner manifest, with the text trimmed
 * both for counting and for the confirmation.
 */
#include "serial/issue/owner_manifest_rules.h"

#include "serial/serial_texts.h"

namespace kalvix::serial {

int ownerManifestLimit(int family)
{
    switch (family) {
    case 11: case 12: case 13: case 19: case 22: case 23: return 32;
    default: return 64;
    }
}

QString ownerManifestSpaceText(const QString& text, int limit)
{
    // Blanks at either end cost nothing: "ab " with a limit of 32 leaves 30. A text over the limit
    // gives a negative number.
    return resourceText(857, "Space for ") + QString::number(limit - text.trimmed().size())
           + resourceText(856, " characters remaining.");
}

QString ownerManifestConfirmText(const QString& text)
{
    return resourceText(858, "Please confirm your owner manifest is correct.") + QLatin1Char('\n')
           + resourceText(859, "You will not be able to change it once set.") + QStringLiteral("\n\n") + QLatin1Char('"')
           + text.trimmed() + QLatin1Char('"') + QStringLiteral("\n\n")
           + resourceText(863, "Select Yes to continue, No to correct.");
}

} // namespace kalvix::serial

/*
 * Looks up a counted text by the magnitude of its count.
 */
#include "TranslatePlural.h"

#include "omPublic_translate.h"

namespace brs {

QString TranslatePlural(const QString& Singular, const QString& Plural, long long Count)
{
    // Negated as unsigned, because the smallest long long has no positive counterpart.
    const unsigned long long magnitude = Count < 0 ? 0ULL - static_cast<unsigned long long>(Count) : Count;
    return GetTranslationInstance().ngettext(Singular, Plural, magnitude);
}

}  // namespace brs

#include "TranslatePlural.h"

#include "omPublic_translate.h"

namespace brs {

QString TranslatePlural(const QString& Singular, const QString& Plural, long long Count)
{
    return TranslateText(Count == 1 || Count == -1 ? Singular : Plural);
}

}  // namespace brs

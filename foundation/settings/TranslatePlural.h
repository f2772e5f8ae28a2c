// A text that counts something, in the form its number asks for: "1 image", "5 images". The singular and
// the plural text are each looked up in the current language's catalogue (TranslateText); the plural one
// serves every number but 1.
#pragma once

#include <QString>

namespace brs {

// The translated Singular when Count is 1 (or -1), else the translated Plural.
QString TranslatePlural(const QString& Singular, const QString& Plural, long long Count);

}  // namespace brs

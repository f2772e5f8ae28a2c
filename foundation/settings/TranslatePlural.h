// A text that counts something, in the form its number asks for: "1 image", "5 images". The current
// language's catalogue picks the form through its plural rule (three forms and more where the language has
// them); a catalogue without the counting entry translates the singular text for 1 and the plural text for
// every other number.
#pragma once

#include <QString>

namespace brs {

// The counting text for Count; a negative count takes the form of its magnitude.
QString TranslatePlural(const QString& Singular, const QString& Plural, long long Count);

}  // namespace brs

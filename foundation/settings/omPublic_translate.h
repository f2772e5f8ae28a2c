// Translation of the program's texts: every user-visible literal passes through TranslateText, which looks
// it up in the current language's catalogue of the text domain "default". The language comes from the
// setting "Language"; "__none" switches translation off. Forms translate through TranslateForm (gui).
#pragma once

#include "Gettext.h"

#include <QString>

namespace brs {

// The text in the current language, or the text itself when the catalogue has none.
QString TranslateText(const QString& text);
// The text in the current language of the given domain ("" is "default").
QString TranslateText(const QString& text, const QString& domain);

// Uses the language's catalogues from now on ("en", "de", "pt_BR"; "__none" translates nothing), and the
// language's month and day names in the format settings.
void SwitchLanguage(const QString& code);

// The process's translation instance. Its catalogue folder starts as the first that exists of
// <executable folder>/../share/brisval/locale and the build tree's data/locale.
TGettextInstance& GetTranslationInstance();

// The start-up's choice of language: the setting "Language" of the empty section; when it is empty, the one
// language that has a catalogue for the domain "default", else "en", written back to "Language". Then
// SwitchLanguage with it.
void ReadLanguage();

}  // namespace brs

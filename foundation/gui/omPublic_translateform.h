// Translation of forms: walks a form or frame and every object it owns, translating the texts of labels,
// buttons, group boxes, menus and actions, combo items, tabs, window titles and hints. The untranslated
// texts are kept on the objects, so translating again after a language switch starts from the texts as
// written, and a text the program changed in between counts as written.
#pragma once

#include <QString>

class QObject;
struct QMetaObject;

namespace brs {

// A form carrying this property set true is being designed and is not translated.
inline constexpr const char* DesigningProperty = "Designing";

// Translates the component and everything it owns through the domain's catalogue ("" is "default").
// A text that cannot be translated keeps its value; nothing is raised.
void TranslateForm(QObject* Component, const QString& TextDomain = QString());

// Never translate this property ("text", "toolTip", "items", "tabText" ...) of this class and its
// descendants.
void IgnoreTranslation(const QMetaObject& Class, const QString& PropertyName);

}  // namespace brs

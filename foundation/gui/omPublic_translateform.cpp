/*
 * Puts the texts of a Qt object tree through TranslateText and writes the results back.
 * TranslateForm takes the root first and then its descendants; for each object a list of text
 * slots is built, the ignored ones are passed over and the rest are translated one at a time. The
 * untranslated text is remembered in dynamic properties of the object itself, so it dies with the
 * object and no table needs cleaning up. The list of ignored properties is shared between calls
 * and guarded by a mutex; an entry affects only translations that run after it was added.
 */
#include "omPublic_translateform.h"

#include "foundation/base/SysUtils.h"
#include "foundation/settings/omPublic_translate.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBox>
#include <functional>
#include <mutex>
#include <vector>

namespace brs {

namespace {

// One translatable text of an object.
struct TTextSlot {
    QString Property;   // the name IgnoreTranslation matches
    QByteArray Key;     // distinguishes the texts of one object
    std::function<QString()> Get;
    std::function<void(const QString&)> Set;
};

// The plain text properties that are translated, by the class that has them.
struct TPropertyRule {
    const QMetaObject* Class;
    const char* Property;
};
// Rules add up along the inheritance chain: a QPushButton matches the four QWidget rows and the
// QAbstractButton row, which makes five slots. QAction is no QWidget, so it needs its own rows for
// statusTip and whatsThis.
const TPropertyRule PropertyRules[] = {
    {&QWidget::staticMetaObject, "windowTitle"},   {&QWidget::staticMetaObject, "toolTip"},
    {&QWidget::staticMetaObject, "statusTip"},     {&QWidget::staticMetaObject, "whatsThis"},
    {&QLabel::staticMetaObject, "text"},           {&QAbstractButton::staticMetaObject, "text"},
    {&QGroupBox::staticMetaObject, "title"},       {&QMenu::staticMetaObject, "title"},
    {&QAction::staticMetaObject, "text"},          {&QAction::staticMetaObject, "statusTip"},
    {&QAction::staticMetaObject, "whatsThis"},     {&QLineEdit::staticMetaObject, "placeholderText"},
    {&QTextEdit::staticMetaObject, "placeholderText"}, {&QPlainTextEdit::staticMetaObject, "placeholderText"},
};

struct TIgnored {
    // Kept as a bare pointer, so the meta-object must live as long as the list; a class's
    // staticMetaObject does.
    const QMetaObject* Class;
    QString Property;
};

std::mutex IgnoredLock;
std::vector<TIgnored> Ignored;

bool IsIgnored(const QObject* object, const QString& property)
{
    std::lock_guard guard(IgnoredLock);
    for (const TIgnored& i : Ignored)
        if (object->metaObject()->inherits(i.Class) && i.Property.compare(property, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Items of a list-like widget, one slot per index.
template <class W>
void AddIndexedSlots(std::vector<TTextSlot>& texts, W* w, const char* property, int count,
                     QString (W::*get)(int) const, void (W::*set)(int, const QString&))
{
    // The index goes into the key but not into the property name: the third combo item has the key
    // "items2", while ignoring "items" covers all items at once.
    for (int i = 0; i < count; ++i)
        texts.push_back({QLatin1String(property), QByteArray(property) + QByteArray::number(i),
                         [w, get, i] { return (w->*get)(i); }, [w, set, i](const QString& t) { (w->*set)(i, t); }});
}

// A menu's own action carries the menu's title, which the menu translates.
bool IsMenuAction(const QObject* object)
{
    const auto* menu = qobject_cast<const QMenu*>(object->parent());
    // Other actions whose parent is the menu do not match and are translated as usual.
    return menu && menu->menuAction() == object;
}

std::vector<TTextSlot> TextSlots(QObject* object)
{
    std::vector<TTextSlot> texts;
    if (!IsMenuAction(object))
        for (const TPropertyRule& rule : PropertyRules)
            if (object->metaObject()->inherits(rule.Class))
                texts.push_back({QLatin1String(rule.Property), rule.Property,
                                 [object, p = rule.Property] { return object->property(p).toString(); },
                                 [object, p = rule.Property](const QString& t) { object->setProperty(p, t); }});
    if (auto* combo = qobject_cast<QComboBox*>(object); combo && !combo->isEditable())
        AddIndexedSlots(texts, combo, "items", combo->count(), &QComboBox::itemText, &QComboBox::setItemText);
    // A QTabWidget needs no case of its own, because its inner QTabBar is a child object that the
    // walk reaches.
    if (auto* tabs = qobject_cast<QTabBar*>(object))
        AddIndexedSlots(texts, tabs, "tabText", tabs->count(), &QTabBar::tabText, &QTabBar::setTabText);
    if (auto* toolBox = qobject_cast<QToolBox*>(object))
        AddIndexedSlots(texts, toolBox, "itemText", toolBox->count(), &QToolBox::itemText, &QToolBox::setItemText);
    return texts;
}

// Translates one text from its original: the text kept at the last translation, unless the program has
// changed the text since, in which case the current text is the new original.
void TranslateSlot(QObject* object, const TTextSlot& slot, const QString& domain)
{
    const QByteArray memoName = "_brs_untranslated_" + slot.Key;
    const QString current = slot.Get();
    const QStringList memo = object->property(memoName.constData()).toStringList();
    // With the memo {"Open", "Öffnen"} and "Öffnen" on screen, the original is "Open". If the
    // program has set "Save" meanwhile, memo[1] no longer matches and "Save" is translated
    // instead. A missing memo gives an empty list, and the current text is taken.
    const QString original = memo.size() == 2 && memo[1] == current ? memo[0] : current;
    if (original.isEmpty())
        return;
    const QString translated = TranslateText(original, domain);
    // Stored even when the translation equals the original, so that a later language switch finds
    // a valid pair. TranslateText comes first: if it throws, neither the memo nor the text has
    // been touched.
    object->setProperty(memoName.constData(), QStringList{original, translated});
    if (translated != current)
        slot.Set(translated);
}

void TranslateObject(QObject* object, const QString& domain)
{
    // The catch is per object, so one failure ends the work on that object but not the walk over
    // the others.
    try {
        for (const TTextSlot& slot : TextSlots(object))
            if (!IsIgnored(object, slot.Property))
                TranslateSlot(object, slot, domain);
    } catch (const Exception& e) {
        // an object that cannot be translated keeps its texts
        qCWarning(lcFoundation).noquote() << "Texts of" << object->objectName() << "not translated:" << e.Message();
    }
}

}  // namespace

void TranslateForm(QObject* Component, const QString& TextDomain)
{
    // An object without the property yields an invalid QVariant, which reads as false, so ordinary
    // forms are translated.
    if (!Component || Component->property(DesigningProperty).toBool())
        return;
    TranslateObject(Component, TextDomain);
    // findChildren is recursive by default, so nested frames need no recursion here.
    for (QObject* child : Component->findChildren<QObject*>())
        TranslateObject(child, TextDomain);
}

void IgnoreTranslation(const QMetaObject& Class, const QString& PropertyName)
{
    // Adding the same pair twice is harmless, since the lookup stops at the first match.
    std::lock_guard guard(IgnoredLock);
    Ignored.push_back({&Class, PropertyName});
}

}  // namespace brs

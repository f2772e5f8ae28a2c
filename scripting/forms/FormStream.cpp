/*
 * Turns a form with its components into bytes and builds it again from them. WriteForm stores the
 * form's own properties and lets WriteChild go down through controls and menu items. ReadForm runs
 * a TFormReader, which creates each component from its class name, puts it into its container,
 * reads its properties and then its children. References to components that come later in the
 * stream are collected on the way and set after the last record. Both directions must keep the
 * same order of fields and end marks.
 */
#include "FormStream.h"

#include "MenuControls.h"

#include "foundation/objects/ComponentStream.h"
#include "scripting/FormScript.h"

namespace brs::script {

namespace {

// Writes one record and, by recursion, those nested in it. Two end marks close it, the first after
// the properties and the second after the children. Both are written even when there is nothing to
// list, as the reader would otherwise take the next sibling for a child.
void WriteChild(TWriter& w, TComponent& c)
{
    w.WriteStr(FormClassName(c));
    w.WriteStr(c.Name());
    w.WriteProperties(c);
    w.WriteListEnd();
    // A control whose class is not in the registry is left out together with everything it holds.
    if (auto* win = dynamic_cast<TWinControl*>(&c))
        for (int i = 0; i < win->ControlCount(); ++i)
            if (IsFormClass(*win->Controls(i))) WriteChild(w, *win->Controls(i));
    // A menu's root item gets no record of its own: its entries are written as children of the
    // menu. ReadChild does the reverse and adds children of a menu to menu->Items().
    TMenuItem* items = dynamic_cast<TMenu*>(&c) ? static_cast<TMenu&>(c).Items() : dynamic_cast<TMenuItem*>(&c);
    if (items)
        for (int i = 0; i < items->Count(); ++i) WriteChild(w, *items->Items(i));
    w.WriteListEnd();
}

// Accepts 1 to 255 ASCII letters, digits and underscores with no digit in front: Button1 passes,
// 1Button does not.
bool IsIdentifier(const QString& name)
{
    if (name.isEmpty() || name.size() > 255) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
        // isDigit also accepts the digits of other scripts, hence the extra test for ASCII.
        if (!letter && !(i > 0 && c.isDigit() && c.unicode() < 128)) return false;
    }
    return true;
}

class TFormReader {
public:
    TFormReader(const QByteArray& data, TForm& form) : FReader(data), FForm(form)
    {
        FReader.SetLookupRoot(&FForm);
        // A reference to a component stored later waits until every component is there.
        FReader.OnUnresolvedReference = [this](TPersistent& instance, const TPropInfo& prop, const QString& ident) {
            FFixups.push_back({HandleOf(&instance), prop, ident});
        };
    }

    // Reads the fields in the order in which WriteForm puts them. References come last, when every
    // component they may name has been created.
    void Read()
    {
        FReader.ReadSignature();
        uint8_t flags;
        int childPos;
        // The flags and the child position only have to be read past; neither value is used, here
        // or in ReadChild.
        FReader.ReadPrefix(flags, childPos);
        FReader.ReadStr();   // the form's class: any form reads into the surface
        const QString name = FReader.ReadStr();
        if (!name.isEmpty() && !IsIdentifier(name)) throw EReadError(QStringLiteral("Invalid component name \"%1\"").arg(name));
        FForm.SetName(name);
        FReader.ReadProperties(FForm);
        ReadChildren(&FForm, 0);
        ResolveReferences();
    }

private:
    void ReadChildren(TComponent* container, int depth)
    {
        while (!FReader.EndOfList()) ReadChild(container, depth + 1);
        FReader.ReadListEnd();
    }

    void ReadChild(TComponent* container, int depth)
    {
        // The form's direct children have depth 1. Without the limit ReadChild and ReadChildren
        // would call each other as deep as the data says, until the stack runs out.
        if (depth > MaxStreamNesting) throw EReadError(QStringLiteral("Form components nest too deeply"));
        uint8_t flags;
        int childPos;
        FReader.ReadPrefix(flags, childPos);
        const QString className = FReader.ReadStr();
        const QString name = FReader.ReadStr();
        // The class and the name are checked before Create, so a record that fails here leaves no
        // component behind.
        const TFormClass* cls = FindFormClass(className);
        if (!cls) throw EReadError(QStringLiteral("Class %1 not found").arg(className));
        if (!name.isEmpty() && !IsIdentifier(name)) throw EReadError(QStringLiteral("Invalid component name \"%1\"").arg(name));
        if (!name.isEmpty() && Named(name)) throw EReadError(QStringLiteral("A component named %1 already exists").arg(name));
        TComponent* c = cls->Create(&FForm);
        c->SetName(name);
        auto* menu = dynamic_cast<TMenu*>(container);
        // This is the item that takes new entries: a menu's root item, or the container itself if
        // it is a menu item. It is null for other containers, and then a menu item is refused.
        TMenuItem* items = menu ? menu->Items() : dynamic_cast<TMenuItem*>(container);
        const QString holder = container->Name().isEmpty() ? container->ClassName() : container->Name();
        if (auto* item = dynamic_cast<TMenuItem*>(c)) {
            if (!items) throw EReadError(QStringLiteral("%1 cannot hold the menu item %2").arg(holder, name));
            items->Add(item);
        } else if (items) {
            throw EReadError(QStringLiteral("The menu %1 cannot hold %2").arg(holder, name));
        }
        if (auto* control = dynamic_cast<TControl*>(c)) {
            auto* parent = dynamic_cast<TWinControl*>(container);
            // The form takes controls without being asked; any other parent must be a TWinControl
            // that accepts them.
            if (!parent || (parent != &FForm && !parent->AcceptsControls()))
                throw EReadError(QStringLiteral("%1 cannot hold the control %2").arg(holder, name));
            control->SetParent(parent);
        }
        FReader.ReadProperties(*c);
        // The depth is passed on unchanged because ReadChildren adds the one for the next level.
        ReadChildren(c, depth);
    }

    // The references that named components not read yet, now that all are there.
    void ResolveReferences()
    {
        for (const TFixup& fixup : FFixups) {
            TPersistent* instance = ResolveHandle(fixup.Instance);
            // An object that is gone by now has nothing left to set, so its reference is dropped.
            if (!instance) continue;
            auto* component = dynamic_cast<TComponent*>(instance);
            const QString where = QStringLiteral("Error reading %1.%2: ")
                                      .arg(component && !component->Name().isEmpty() ? component->Name() : instance->ClassName(),
                                           fixup.Prop.Name);
            TComponent* target = Referenced(fixup.Ident);
            if (!target) throw EReadError(where + QStringLiteral("the component %1 does not exist").arg(fixup.Ident));
            try {
                // A target of the wrong class shows only here. The property error becomes a read
                // error that names the component, the property and the expected class.
                SetObjectProp(*instance, fixup.Prop, target);
            } catch (const EPropertyError&) {
                throw EReadError(where + QStringLiteral("%1 is not a %2").arg(fixup.Ident, fixup.Prop.ObjectClass()->ClassName()));
            }
        }
    }

    // The form or one of its components, by name or as "Form.Name".
    TComponent* Referenced(const QString& ident) const
    {
        QString name = ident;
        // If the form is named Form1, then Form1.Edit1 looks for Edit1, while Form2.Edit1 finds
        // nothing and ends the read with an error. Case does not matter.
        if (const qsizetype dot = ident.indexOf(QLatin1Char('.')); dot >= 0) {
            if (FForm.Name().isEmpty() || ident.left(dot).compare(FForm.Name(), Qt::CaseInsensitive) != 0) return nullptr;
            name = ident.mid(dot + 1);
        } else if (!FForm.Name().isEmpty() && ident.compare(FForm.Name(), Qt::CaseInsensitive) == 0) {
            return &FForm;
        }
        for (int i = 0; i < FForm.ComponentCount(); ++i)
            if (FForm.Component(i)->Name().compare(name, Qt::CaseInsensitive) == 0) return FForm.Component(i);
        return nullptr;
    }

    // Compares without regard to case, so edit1 clashes with Edit1. The caller leaves out empty
    // names, which may occur more than once.
    bool Named(const QString& name) const
    {
        for (int i = 0; i < FForm.ComponentCount(); ++i)
            if (FForm.Component(i)->Name().compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    }

    struct TFixup {
        // A handle instead of a pointer, so that an object deleted before the references are
        // resolved is noticed.
        TObjectHandle Instance;
        TPropInfo Prop;
        QString Ident;
    };

    TReader FReader;
    TForm& FForm;
    std::vector<TFixup> FFixups;
};

}  // namespace

QByteArray WriteForm(TForm& Form)
{
    QByteArray out;
    TWriter w(out);
    w.SetLookupRoot(&Form);   // references to the form's components are their names
    w.WriteSignature();
    w.WriteStr(Form.ClassName());
    w.WriteStr(Form.Name());
    w.WriteProperties(Form);
    w.WriteListEnd();
    // This loop goes by ownership and picks what is neither a control nor a menu item; the one
    // after it goes by parent. A control without a parent is therefore not stored.
    for (int i = 0; i < Form.ComponentCount(); ++i) {
        TComponent* c = Form.Component(i);
        // Menu items go inside their menu's record.
        if (!dynamic_cast<TControl*>(c) && !dynamic_cast<TMenuItem*>(c) && IsFormClass(*c)) WriteChild(w, *c);
    }
    for (int i = 0; i < Form.ControlCount(); ++i)
        if (IsFormClass(*Form.Controls(i))) WriteChild(w, *Form.Controls(i));
    w.WriteListEnd();
    return out;
}

void ReadForm(const QByteArray& Data, TForm& Form)
{
    // If the read throws, no scripter is told that it is loaded. Otherwise Loaded runs when all
    // components exist and their references are set.
    TFormReader(Data, Form).Read();
    for (int i = 0; i < Form.ComponentCount(); ++i)
        if (auto* scripter = dynamic_cast<TatPascalFormScripter*>(Form.Component(i))) scripter->Loaded();
}

}  // namespace brs::script

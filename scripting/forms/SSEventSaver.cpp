/*
 * Keeps a list of component, event and routine names and turns it into live event handlers on
 * request. Loading a form fills the list through SetBinding; nothing reaches a component until
 * BindEvents runs, which needs Scripter set and the named components already in place under the
 * owner. Names are compared without regard to case throughout.
 */
#include "SSEventSaver.h"

#include "scripting/engine/PascalScripter.h"

namespace brs::script {

BRS_PUBLISHED(TSSEventSaver)

void TSSEventSaver::SetBinding(const QString& Component, const QString& Event, const QString& Routine)
{
    const auto same = [&](const TBinding& b) {
        return b.Component.compare(Component, Qt::CaseInsensitive) == 0 && b.Event.compare(Event, Qt::CaseInsensitive) == 0;
    };
    // The old entry goes first, so a pair occurs at most once and a rebound event moves to the end
    // of the list.
    std::erase_if(FBindings, same);
    if (!Routine.isEmpty()) FBindings.push_back({Component, Event, Routine});
}

QString TSSEventSaver::Binding(const QString& Component, const QString& Event) const
{
    for (const TBinding& b : FBindings)
        if (b.Component.compare(Component, Qt::CaseInsensitive) == 0 && b.Event.compare(Event, Qt::CaseInsensitive) == 0)
            return b.Routine;
    return {};
}

namespace {

TComponent* FindOwned(TComponent* owner, const QString& name)
{
    if (!owner) return nullptr;
    // The owner itself can be named, which is how a form's own events are bound. Below it only
    // directly owned components are searched.
    if (owner->Name().compare(name, Qt::CaseInsensitive) == 0) return owner;
    for (int i = 0; i < owner->ComponentCount(); ++i)
        if (owner->Component(i)->Name().compare(name, Qt::CaseInsensitive) == 0) return owner->Component(i);
    return nullptr;
}

}  // namespace

void TSSEventSaver::BindEvents()
{
    if (!Scripter) throw Exception(QStringLiteral("The event saver has no scripter"));
    // Bindings are set in list order, and an exception leaves those before it in place.
    for (const TBinding& b : FBindings) {
        TComponent* component = FindOwned(Owner(), b.Component);
        if (!component) throw Exception(QStringLiteral("Component \"%1\" of an event binding not found").arg(b.Component));
        const TatScriptClass* cls = Scripter->ClassOf(component);
        const TatProperty* event = cls ? cls->FindProp(b.Event) : nullptr;
        if (!event || !event->Setter || !b.Event.startsWith(QStringLiteral("On"), Qt::CaseInsensitive))
            throw Exception(QStringLiteral("Event \"%1.%2\" not found").arg(b.Component, b.Event));
        Variant routine(b.Routine);
        TatCall call(*Scripter, component, cls, &routine, 1);
        event->Setter(call);
    }
}

void TSSEventSaver::DefineProperties(TFiler& Filer)
{
    TComponent::DefineProperties(Filer);
    Filer.DefineStringsProperty(
        QStringLiteral("Events"),
        [this](const QStringList& lines) {
            FBindings.clear();
            for (const QString& line : lines) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                // The search runs backwards from the equals sign, so dots in the routine do not
                // count. In "Button1.OnClick=DoIt" eq is 15 and dot is 7, which gives "Button1",
                // the 7 characters "OnClick", and "DoIt".
                const qsizetype dot = line.lastIndexOf(QLatin1Char('.'), eq);
                if (eq <= 0 || dot <= 0) throw EReadError(QStringLiteral("Invalid event binding \"%1\"").arg(line));
                SetBinding(line.left(dot), line.mid(dot + 1, eq - dot - 1), line.mid(eq + 1));
            }
        },
        [this] {
            QStringList lines;
            for (const TBinding& b : FBindings) lines << b.Component + QLatin1Char('.') + b.Event + QLatin1Char('=') + b.Routine;
            return lines;
        },
        !FBindings.empty());
}

}  // namespace brs::script

// TSSEventSaver: which script routine handles which event of a designed form's components. The bindings are
// stored with the form (the strings property "Events", one "Component.Event=Routine" line each) and set on
// the components through the event adapters, exactly as a script's own assignment would set them.
#pragma once

#include "foundation/objects/Classes.h"

namespace brs::script {

class TatPascalScripter;

class TSSEventSaver : public TComponent {
    BRS_CLASS(TSSEventSaver, TComponent)
public:
    explicit TSSEventSaver(TComponent* AOwner = nullptr) : TComponent(AOwner) {}

    struct TBinding {
        QString Component;
        QString Event;
        QString Routine;
        bool operator==(const TBinding&) const = default;
    };
    const std::vector<TBinding>& Bindings() const { return FBindings; }
    // Sets the routine of a component's event (replacing one bound before); an empty routine removes it.
    void SetBinding(const QString& Component, const QString& Event, const QString& Routine);
    QString Binding(const QString& Component, const QString& Event) const;
    void Clear() { FBindings.clear(); }

    // The scripter whose routines the bindings name (the form's).
    TatPascalScripter* Scripter = nullptr;
    // Sets every binding on the components of the owner form through the scripter's event properties.
    // Raises for a component, event or routine that is not there.
    void BindEvents();

    void DefineProperties(TFiler& Filer) override;

private:
    std::vector<TBinding> FBindings;
};

}  // namespace brs::script

// TObjectInspector: the Script Studio's inspector of one component of a design surface. On "Properties" it
// lists the published properties of the component's property table with an editor each (text, number,
// Boolean, enumeration, colour, font, string list, component reference); on "Events" it lists the events the
// form scripter offers for the component's class with the routine the surface's event saver binds. Double
// clicking an event writes an empty handler routine into the source editor (unless one of that name is
// there), binds it and asks for the source to be shown.
#pragma once

#include <QTableWidget>
#include <functional>

class QPlainTextEdit;

namespace brs {
class TComponent;
class TPropInfo;
}

namespace brs::script {

class TScriptDesign;

class TObjectInspector : public QTableWidget {
public:
    explicit TObjectInspector(QWidget* Parent = nullptr);

    enum TMode { imProperties = 0, imEvents = 1 };
    TMode Mode() const { return FMode; }
    void SetMode(int Mode);
    // Rows are rebuilt once at EndUpdate when something changed inside the bracket.
    void BeginUpdate() { ++FUpdating; }
    void EndUpdate();

    void SetRoot(TScriptDesign* Root);
    TScriptDesign* Root() const { return FRoot; }
    void SetEditor(QPlainTextEdit* Editor) { FEditor = Editor; }
    TComponent* Current() const;
    void SetCurrent(TComponent* Component);
    // Shows the values again (after the designer moved or sized the component).
    void Refresh() { Rebuild(); }

    // The row of a property or event; -1 when not listed.
    int RowOf(const QString& Name) const;
    QWidget* EditorOf(const QString& Name) const;
    // The events listed for the current component, in order.
    QStringList EventNames() const;
    // Writes and binds the handler of the current component's event (OnClick: "<Name>Click"); answers its name.
    QString EditEventHandler(const QString& Event);

    // The inspector asks for the code of an event handler to be shown.
    std::function<void()> OnShowCode;
    // A value was changed through the inspector.
    std::function<void()> OnModified;

private:
    void Rebuild();
    void AddPropertyRow(TComponent& Component, const TPropInfo& Prop);
    void AddEventRows(TComponent& Component);
    void Write(const std::function<void()>& Change);
    TScriptDesign* FRoot = nullptr;
    QPlainTextEdit* FEditor = nullptr;
    uint64_t FCurrentBits = 0;
    TMode FMode = imProperties;
    int FUpdating = 0;
    bool FDirty = false;
    bool FFilling = false;
};

}  // namespace brs::script

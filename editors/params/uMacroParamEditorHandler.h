// TMacroParamEditorHandler lays out a column of captioned input controls for macro params on a target
// widget, writes every change back into the param's content at once, reloads the controls on request and
// removes them again. Each control it makes carries its param (and its role) as properties; the handler keeps
// no list and finds its controls through the target. PublicEditor is the library's shared instance.
#pragma once

#include "metadata/uMacroParser.h"

#include <QObject>
#include <QPoint>
#include <functional>

class QWidget;
#include <QStringList>

namespace brs::editors {

using macros::TMacroParam;
using macros::TMacroParamEditType;

BRS_ENUM(TLabelPosition, lpAuto, lpLeft, lpTop)

// Raised by Register: this platform keeps no component palette at run time.
class EComponentError : public Exception { using Exception::Exception; };

class TMacroParamEditorHandler : public QObject {
    Q_OBJECT
    Q_PROPERTY(QWidget* TargetComponent READ TargetComponent WRITE SetTargetComponent)
    Q_PROPERTY(bool ShowLabels MEMBER ShowLabels)
    Q_PROPERTY(int LabelWidth MEMBER LabelWidth)
    Q_PROPERTY(int Spacing MEMBER Spacing)
    Q_PROPERTY(int RightSpacing MEMBER RightSpacing)
    Q_PROPERTY(bool ShowAlternatives MEMBER ShowAlternatives)

public:
    explicit TMacroParamEditorHandler(QObject* Owner = nullptr);
    ~TMacroParamEditorHandler() override;

    // ---- Published properties, with their defaults ----
    QWidget* TargetComponent() const { return FTarget; }
    void SetTargetComponent(QWidget* Value);
    bool ShowLabels = true;
    int LabelWidth = 160;
    TLabelPosition LabelPosition = lpAuto;
    int Spacing = 3;
    int RightSpacing = 20;
    bool ShowAlternatives = true;
    TMacroParam* ExcludeParam = nullptr;
    // Called after every change, with the changed param.
    std::function<void(TMacroParam*)> OnEdited;

    // Lays out the caption and editors of one param at the placement point and moves the point down.
    void CreateEditor(TMacroParam* Param);
    // A value editor of the kind (etDefault: the param's data type decides) at the placement point.
    void CreateValueEditor(TMacroParam* Param, TMacroParamEditType Kind);
    // The array editor frame of the param on a panel of its own, leaving out Exclude.
    void CreateArrayEditor(TMacroParam* Param, TMacroParam* Exclude);
    // Focuses the first editor inside the control (none: the target); whether one was found.
    bool FocusFirstControl(QWidget* Control = nullptr);
    // Frees every control on the target and puts the placement point back to the origin.
    void Reset();
    void SetOrigin(const QPoint& Origin);
    // Reloads every editor on the target from its param's content; no change reaches the params meanwhile.
    void RefreshEditors();

    // The change handlers of the controls made here.
    void EditorChange(QObject* Sender);
    void EditorSelect(QObject* Sender);

    QPoint Origin() const { return FOrigin; }
    QPoint Placement() const { return FPlacement; }

    static void CommaTextToStrings(const QString& Text, QStringList& Lines);
    static QString StringsToCommaText(const QStringList& Lines);
    // The param a control carries; none for a control of no param.
    static TMacroParam* ParamOf(const QObject* Control);
    // Links a control to its param, so that RefreshEditors reloads it.
    static void LinkParam(QObject* Control, TMacroParam* Param);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TKindRow;
    static const TKindRow* KindRow(TMacroParamEditType Kind);
    TLabelPosition CaptionPosition(int Width) const;
    void CreateCaption(TMacroParam* Param);
    void CreateByType(TMacroParam* Param, TLabelPosition Position);
    void CreateStructure(TMacroParam* Param, TLabelPosition Position);
    void CreateArray(TMacroParam* Param);
    void CreateAlternative(TMacroParam* Param);
    void CreateAlternativesButton(TMacroParam* Param);
    void EditAlternatives(TMacroParam* Param);
    QWidget* Parent() const;
    int ClientWidth() const;
    // Places a control at the placement point with the width the rest of the row gives, links and anchors it.
    void AddDateCheck(QWidget* Date, TMacroParam* Param);
    void UpdateDateCheck(QWidget* Date, TMacroParam* Param);
    void Place(QWidget* Control, TMacroParam* Param, int Left, int Width, bool AnchorRight);
    void Advance(int Height);
    void LoadControl(QWidget* Control);
    void Connect(QWidget* Control);
    void Notify(TMacroParam* Param);
    void FitScrolledArea();

    QWidget* FTarget = nullptr;
    QPoint FOrigin{8, 5};
    QPoint FPlacement{8, 5};
    bool FUpdating = false;
};

// The shared instance, made when the library starts and freed when the program ends.
TMacroParamEditorHandler* PublicEditor();
void SetPublicEditor(TMacroParamEditorHandler* Value);
// The design-time palette registration; always raises EComponentError here.
void Register();

}  // namespace brs::editors

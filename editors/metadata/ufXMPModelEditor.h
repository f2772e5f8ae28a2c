// TfraXMPModelEditor edits an XMP schema model (schemas as top-level groups, their properties below) on the
// parameter designer: Add makes a schema or a property, Edit opens the "Define..." dialog relabelled for
// schemas and properties, and drags only reorder schemas among schemas and properties within their schema.
// The frame edits the model it is given (SetSchema); without one, the process-wide XMPModel.
#pragma once

#include "metadata/uMacroParser.h"

#include <QWidget>

namespace brs {
class TXMP;
}

namespace brs::editors {

using macros::TMacroParam;
using macros::TMacroParamModel;
class TfraMacroParamDesigner;

// The example namespace the schema questions show.
inline constexpr char ExampleNameSpace[] = "http://ns.example.com/myschema/1.0/";

class TfraXMPModelEditor : public QWidget {
    Q_OBJECT

public:
    explicit TfraXMPModelEditor(QWidget* Parent = nullptr);
    ~TfraXMPModelEditor() override;

    TXMP* XMP() const { return FXMP; }
    // With an XMP object the designer shows the schema model (its design and template model both).
    void SetXMP(TXMP* Value);
    // The model edited (not owned); none: XMPModel.
    TMacroParamModel* Schema() const;
    void SetSchema(TMacroParamModel* Value) { FSchema = Value; }

    // Nothing without an XMP object; else re-points Add and Edit and rebuilds the tree selecting the object.
    void Refresh(const TPersistent* Select = nullptr);
    TMacroParam* SelectedParam() const;

    // The designer's Add and Edit as this frame runs them.
    void NewSchemaExecute();
    void EditSchemaExecute();
    // Asks for a namespace and prefix and appends a schema of them; none when the user cancels or a check
    // refuses.
    TMacroParam* NewSchema();
    // The two questions of a new schema with their checks; false after the message of the first refusal.
    bool AskNewSchema(QString& NameSpace, QString& Prefix);
    // Appends a property to the schema and edits it in the "Define..." dialog; none (and nothing left) on
    // Cancel.
    TMacroParam* NewProperty(TMacroParam* SchemaParam);

    TfraMacroParamDesigner* fraModelDesigner;

signals:
    // The tree was rebuilt (its selection set without the tree's own signals).
    void Refreshed();

private:
    // The "Define..." dialog on a copy of the param, relabelled for the schema model; on OK the param takes
    // the copy. Whether it ended with OK.
    bool Define(TMacroParam* Param);
    bool CanDrag(TMacroParam* Dragged, TMacroParam* Target) const;

    TXMP* FXMP = nullptr;
    TMacroParamModel* FSchema = nullptr;
};

}  // namespace brs::editors

// TdlgMacroParamEdit, the "Value Editor..." dialog: the value frame on the dialog's own copy of a param. An
// opener assigns the param into Param(), may give a placement key (SetKey) or a place, shows it modally and
// takes the result from Param() on OK.
#pragma once

#include "editors/uSettingsDialog.h"
#include "metadata/uMacroParser.h"

#include <memory>

namespace brs::editors {

using macros::TMacroParam;
class TfraMacroParamEdit;

class TdlgMacroParamEdit : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgMacroParamEdit(QWidget* Owner = nullptr);
    ~TdlgMacroParamEdit() override;

    TMacroParam* Param() const { return FParam.get(); }
    void SetShowAlternatives(bool Value);
    void SetExcludeParam(TMacroParam* Value);
    // Places the dialog 10 pixels right of and below the widget's top-left corner on the screen.
    void PlaceBeside(const QWidget* Widget);

    TfraMacroParamEdit* fraEdit;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    std::unique_ptr<TMacroParam> FParam;
    QString FCaption;
};

// The dialog on a copy of the param, keyed by its name, command and type, 10 pixels right of and below the
// widget's top-left corner; on OK the param is assigned from the copy. Whether it ended with OK.
bool EditParamBeside(TMacroParam* Param, const QWidget* Beside);

// An opener's placement key: name, command and, where given, the param type as a decimal number.
QString PlacementKey(const TMacroParam* Param, bool WithType);

}  // namespace brs::editors

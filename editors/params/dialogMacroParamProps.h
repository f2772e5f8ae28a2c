// TdlgMacroParamProps, the "Define..." dialog: TfraMacroParamProps on the dialog's own definition. Openers
// assign into Param(), may hide or relabel the frame's controls first, show it modally and read Param() on OK.
// The caption names the definition once shown; the dialog keeps no placement of its own.
#pragma once

#include "editors/uSettingsDialog.h"
#include "metadata/uMacroParser.h"

#include <memory>

namespace brs::editors {

class TfraMacroParamProps;

class TdlgMacroParamProps : public TSettingsDialog {
    Q_OBJECT

public:
    explicit TdlgMacroParamProps(QWidget* Owner = nullptr);
    ~TdlgMacroParamProps() override;

    macros::TMacroParam* Param() const { return FParam.get(); }

    TfraMacroParamProps* fraProps;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    std::unique_ptr<macros::TMacroParam> FParam;
    QString FCaption;
};

}  // namespace brs::editors

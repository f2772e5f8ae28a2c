// TfraMacroParamEdit lays out the editors of one param, or of every sub-param of a group, on its scroll box
// through a macro-param editor handler.
#pragma once

#include "metadata/uMacroParser.h"

#include <QWidget>
#include <memory>

class QScrollArea;

namespace brs::editors {

using macros::TMacroParam;
class TMacroParamEditorHandler;

class TfraMacroParamEdit : public QWidget {
    Q_OBJECT

public:
    explicit TfraMacroParamEdit(QWidget* Parent = nullptr);
    ~TfraMacroParamEdit() override;

    TMacroParam* Param() const { return FParam; }
    void SetParam(TMacroParam* Value) { FParam = Value; }
    bool ShowAlternatives = false;
    TMacroParam* ExcludeParam = nullptr;

    // Frees the editors there are and lays out those of the param; nothing without one.
    void BuildEditors();
    TMacroParamEditorHandler* Handler() const { return FHandler.get(); }

    QScrollArea* sbTarget;

private:
    TMacroParam* FParam = nullptr;
    std::unique_ptr<TMacroParamEditorHandler> FHandler;
};

}  // namespace brs::editors

// Macro params made for the editors' tests: free-standing, freed with the pointer.
#pragma once

#include "metadata/uMacroParser.h"

#include <memory>

namespace brs::editors {

using TParamPtr = std::unique_ptr<macros::TMacroParam>;

inline TParamPtr MakeParam(const QString& Name, const QString& Command, macros::TMacroParamType Type,
                           macros::TMacroParamDataType DataType, macros::TMacroParamEditType EditType,
                           const Variant& Content)
{
    TParamPtr param(NewObject<macros::TMacroParam>(nullptr));
    param->ParamName = Name;
    param->ParamCommand = Command;
    param->ParamType = Type;
    param->DataType = DataType;
    param->EditType = EditType;
    param->ParamContent = Content;
    return param;
}

// A template model: a group "Dates" with two leaves, a conditional text param "Title", and two post functions.
struct TWorkflowTemplate {
    macros::TMacroParamModel Model;
    TWorkflowTemplate()
    {
        using namespace macros;
        Model.ModelName = "Workflow";
        TMacroParam* dates = Model.Params()->AddParam("Dates", "dates", "", ptGroup, "", macros::dtString, etDefault);
        dates->SubParams()->AddParam("Year", "year", 2024, ptVariable, "", macros::dtInteger, etSpin);
        dates->SubParams()->AddParam("Month", "month", 7, ptVariable, "", macros::dtInteger, etSpin);
        TMacroParam* title = Model.Params()->AddParam("Title", "title", "t", ptVariable, "", macros::dtString, etEdit);
        title->AllowConditional = true;
        Model.Functions()->AddFunction("UpperCase");
        Model.Functions()->AddFunction("Trim");
    }
};

}  // namespace brs::editors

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

}  // namespace brs::editors

// Which text properties declared a default other than the empty text (DeclareTextDefault in
// ComponentStream.h): what checks of the stored forms ask.
#pragma once

#include "TypInfo.h"

namespace brs {

// Whether the class or one of its ancestors declared a text default for the property.
bool IsTextDefaultDeclared(const TClassInfo& Class, const TPropInfo& Prop);

}  // namespace brs

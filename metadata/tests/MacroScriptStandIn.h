// Stand-in bindings for the macro presets' scripts until the real binding libraries exist: the run-time
// libraries, AddLeadingChars, the class TTif (HasExif, HasIPTC, TagValueByName on the real metadata
// document) with the it... constants, and a class TXmp whose HasXMP answers a flag.
#pragma once

#include "scripting/engine/PascalScripter.h"

namespace brs::macros::test {

// An XMP packet stand-in: only whether it holds a packet.
class TStubXmp : public TPersistent {
    BRS_CLASS(TStubXmp, TPersistent)
public:
    bool FHasXMP = false;
};

// Installs the run-time libraries and the stand-ins on the scripter.
void InstallMacroStandIns(script::TatPascalScripter& Scripter);

}  // namespace brs::macros::test

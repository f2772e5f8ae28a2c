// TOMSettings: a small settings model offered to scripts (the program itself makes none): a folder and the
// stage of development a script runs in.
#pragma once

#include "foundation/objects/OM.h"

namespace brs {

class TOMSettings : public TOMModel {
    BRS_CLASS(TOMSettings, TOMModel)
public:
    // Description as given, OMDataType dtSystem, Path the current folder with a trailing "/", Stage sDevelop.
    explicit TOMSettings(TComponent* AOwner = nullptr, const QString& Description = QString());

    QString Path;
    TStage Stage = sDevelop;
};

}  // namespace brs

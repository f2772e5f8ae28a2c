// TdlgImageWatermarks: the "Watermarks..." dialog around TfraWatermarks, owning the watermark list it edits.
#pragma once

#include "ufWatermarks.h"

namespace brs::editors {

class TdlgImageWatermarks : public TOverlayListDialog {
    Q_OBJECT

public:
    TdlgImageWatermarks();

    TImageWatermarks* Watermarks() const { return static_cast<TImageWatermarks*>(OwnList()); }

    TfraWatermarks* fraWatermarks1;
};

}  // namespace brs::editors

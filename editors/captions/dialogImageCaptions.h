// TdlgImageCaptions: the "Captions..." dialog around TfraCaptions, owning the caption list it edits.
#pragma once

#include "ufCaptions.h"

namespace brs::editors {

class TdlgImageCaptions : public TOverlayListDialog {
    Q_OBJECT

public:
    TdlgImageCaptions();

    TImageCaptions* Captions() const { return static_cast<TImageCaptions*>(OwnList()); }

    TfraCaptions* fraCaptions1;
};

}  // namespace brs::editors

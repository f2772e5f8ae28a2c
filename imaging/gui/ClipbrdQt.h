// The system clipboard behind the image library's TClipboard, over QClipboard: CF_TEXT is the clipboard's
// text (text/plain), CF_BITMAP its image, CF_DIB the same image as a packed DIB, registered formats travel
// under their MIME types.
#pragma once

#include "imaging/core/Clipbrd.h"

namespace brs {

class TQtClipboard : public TClipboard {
    BRS_CLASS(TQtClipboard, TClipboard)
public:
    TQtClipboard() = default;
    bool HasFormat(uint16_t Format) const override;
    TClipboardData GetAsHandle(uint16_t Format) const override;

protected:
    void Publish(const std::map<uint16_t, TClipboardData>& Formats) override;
};

// Installs the application's clipboard as the image library's (the program does at start, after creating
// its QGuiApplication); it stays installed for the life of the process.
void UseQtClipboard();

}  // namespace brs

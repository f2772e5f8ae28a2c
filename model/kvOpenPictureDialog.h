// TkvOpenPictureDialog: the open dialog of the editors' pictures (textures, masks, watermarks, frames,
// caption images). Beside the file list it shows the picture pointed at, read the way an image record reads
// it (TImageItem::Load with the preview and size switches), so every format of the image library previews,
// and a file that does not decode shows the loader's placeholder picture.
//
// TkvOpenPictureDialog, the open dialog of the editors' pictures: every registered format as its filter, and a
// preview read through a fresh image record (PicturePreview)
#pragma once

#include "foundation/dialogs/omPublic_filedlg.h"

namespace brs {

// The preview of one file as the dialog shows it: the picture a fresh image record loads for a preview, or
// its placeholder picture when the file does not decode; none when the file does not exist or the record
// fails. Safe on any thread.
std::optional<QImage> PicturePreview(const QString& FileName);

// A file-dialog filter of the dialogs' "description|masks" form from the image library's filter of
// registered formats ("All (*.jpg *.png);;JPEG (*.jpg)" gives "All (*.jpg *.png)|*.jpg;*.png|JPEG (*.jpg)|*.jpg").
QString DialogFilterOf(const QString& GraphicFilter);

class TkvOpenPictureDialog : public TOpenDialog {
    BRS_CLASS(TkvOpenPictureDialog, TOpenDialog)
public:
    // Filter starts as every format the image library registers.
    explicit TkvOpenPictureDialog(TComponent* Owner = nullptr);

protected:
    TPicturePreviewFunction PreviewFunction() const override { return PicturePreview; }
};

}  // namespace brs

// The file-dialog service with windows: QFileDialog (and QColorDialog for colours), modal in front of the active window. The dialogs'
// interface and the non-visual TOpenDialog and TSaveDialog are in foundation/dialogs/omPublic_filedlg.h.
#pragma once

#include "foundation/dialogs/omPublic_filedlg.h"

class QFileDialog;

namespace brs {

// The service with windows (QFileDialog), modal in front of the active window.
class TWidgetFileDialogs : public IFileDialogs {
public:
    // Opens in the request's folder when it names one, else in the folder of the last file chosen through
    // this service, else in the user's pictures folder.
    bool Execute(TFileDialogRequest& Request) override;
    // Shows TdlgSelectFolder (dialogSelectFolder.h) on the GUI thread, modally in front of the active window.
    bool SelectFolder(TFolderDialogRequest& Request) override;
    // Shows QColorDialog on the GUI thread, modally in front of the active window; system colours open as
    // the desktop resolves them now.
    bool SelectColor(TColorDialogRequest& Request) override;
    // Shows QFontDialog on the GUI thread, modally in front of the active window.
    bool SelectFont(TFontDialogRequest& Request) override;

private:
    QString FLastFolder;
};

// The folder a file dialog opens in: the first of the requested folder, the last folder used and the
// pictures folder that exists; the home folder when none does.
QString FileDialogStartFolder(const QString& InitialDir, const QString& LastFolder, const QString& PicturesFolder);

// Makes the dialog Qt's own and adds the picture pane (kvPicturePreview.h) beside its file list.
void AddPicturePreview(QFileDialog* Dialog, const TPicturePreviewFunction& Preview);

// Installs one TWidgetFileDialogs as the process's file-dialog service.
void UseWidgetFileDialogs();

}  // namespace brs

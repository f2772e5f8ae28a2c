// TdlgImportFolder: chooses a folder to import as a new sub-collection, with three options (sub-folders
// also, thumbnails afterwards, meta information into the catalogue). The options are read from the section
// "ImportFolder" when the dialog is made and written back when it goes, confirmed or not. The folder can be
// picked in the tree or typed into the path field above it; the dialog starts at the folder last imported
// ("LastFolder", stored when a folder is confirmed), else at the home folder.
//
// TdlgImportFolder, "Import Folder...": a path field over a folders-only tree of the whole file system (each
// follows the other; a path that names no folder is refused at OK), starting at the folder last imported
// ("LastFolder") or the home folder, and three boxes kept in the section "ImportFolder" (stored when the dialog
// goes, confirmed or not)
#pragma once

#include "foundation/gui/uCorvitForm.h"

#include <memory>

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace brs {

class TAlphaShow;

class TdlgImportFolder : public TCorvitForm {
    Q_OBJECT

public:
    explicit TdlgImportFolder(QWidget* Owner = nullptr);
    ~TdlgImportFolder() override;

    // Selects the folder in the tree and shows it in the path field; an empty text (or no existing folder)
    // leaves both as they are.
    void SetFolder(const QString& Folder);
    // The chosen folder's path (the path field's, which follows the tree); empty when it names no folder.
    QString GetFolder() const;
    bool GetSubFoldersAlso() const;
    bool GetCreateThumbs() const;
    bool GetStoreMeta() const;

    QLabel* Label1;
    QLineEdit* dfFolder;
    QTreeView* tvFolders;
    QCheckBox* cbSubFoldersAlso;
    QCheckBox* cbCreateThumbs;
    QCheckBox* cbStoreMeta;
    QPushButton* Button1;
    QPushButton* Button2;

private:
    // Expands the way to the wanted folder, selects it and scrolls it into view.
    void ShowWanted();
    // OK: a path that names no folder is refused with a message and the dialog stays.
    void Button1Click();

    QFileSystemModel* FModel;
    QString FWanted;
    QString FConfirmed;  // the folder OK took, stored with the boxes as the dialog goes
    std::unique_ptr<TAlphaShow> FAlphaShow;
};

}  // namespace brs

// TdlgImportFolder: chooses a folder to import as a new sub-collection, with three options (sub-folders
// also, thumbnails afterwards, meta information into the catalogue). The options are read from the section
// "ImportFolder" when the dialog is made and written back when it goes, confirmed or not.
#pragma once

#include "foundation/gui/uCorvitForm.h"

#include <memory>

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

namespace brs {

class TAlphaShow;

class TdlgImportFolder : public TCorvitForm {
    Q_OBJECT

public:
    explicit TdlgImportFolder(QWidget* Owner = nullptr);
    ~TdlgImportFolder() override;

    // Selects the folder in the tree; an empty text (or no existing folder) leaves the tree as it is.
    void SetFolder(const QString& Folder);
    // The selected folder's path; empty when none is selected.
    QString GetFolder() const;
    bool GetSubFoldersAlso() const;
    bool GetCreateThumbs() const;
    bool GetStoreMeta() const;

    QLabel* Label1;
    QTreeView* tvFolders;
    QCheckBox* cbSubFoldersAlso;
    QCheckBox* cbCreateThumbs;
    QCheckBox* cbStoreMeta;
    QPushButton* Button1;
    QPushButton* Button2;

private:
    // Expands the way to the wanted folder, selects it and scrolls it into view.
    void ShowWanted();

    QFileSystemModel* FModel;
    QString FWanted;
    std::unique_ptr<TAlphaShow> FAlphaShow;
};

}  // namespace brs

// TfraCatalogImage: the list of a label's images on the label editor's "Images" page (rating and file name).
// Preview opens the image with the desktop's application; Delete Selected Catalog Files takes the selected
// rows, and their items, out of the editor's list only: the catalogue keeps them.
#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QTreeWidget;

namespace brs {

class TCatalogItem;
class TCatalogItems;

class TfraCatalogImage : public QWidget {
    Q_OBJECT

public:
    explicit TfraCatalogImage(QWidget* Parent = nullptr);
    ~TfraCatalogImage() override;

    // The items listed (the editor frame's list); none: the list stays empty.
    TCatalogItems* Items = nullptr;
    // Fired after rows were removed.
    std::function<void()> OnDeleted;
    // Opens a file with the desktop's application (default: OpenWithDefaultApplication).
    std::function<bool(const QString& FileName)> OpenFile;

    // One row per item: its rating and its file name.
    void Fill();
    // The item of the selected row (the first when several are); none.
    TCatalogItem* SelectedItem() const;
    // The command states, from the selection and the focus.
    void UpdateActions();

    // Opens the selected item's file; a missing file is reported as not found.
    void Preview();
    // Asks, then removes the selected rows and frees their items.
    void DeleteSelected();

    QTreeWidget* lvImages;
    QAction* actPreview;
    QAction* actDelete;
    QMenu* pmImages;
};

}  // namespace brs

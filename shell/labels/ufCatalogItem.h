// TfraCatalogItem: the label editor's frame: the label's name and quick mark, its image count, and two pages,
// "Sub Items" (the sub-label list) and "Images" (the images of the label and of every label below it, read
// once per filling when the page is first shown).
#pragma once

#include <QWidget>

#include "foundation/objects/TypInfo.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace brs {

class TCatalog;
class TCatalogItem;
class TCatalogItemProp;
class TCatalogItems;
class TfraCatalogImage;
class TfraCatalogItems;

class TfraCatalogItem : public QWidget {
    Q_OBJECT

public:
    explicit TfraCatalogItem(QWidget* Parent = nullptr);
    ~TfraCatalogItem() override;

    // The label edited (the dialog's) and the catalogue.
    TCatalogItemProp* Prop = nullptr;
    TCatalog* Catalog = nullptr;
    // The GUID of the edited label's parent.
    QString ParentGUID;
    bool StoreDirect() const { return FStoreDirect; }
    // Also the sub-label list's.
    void SetStoreDirect(bool Value);
    // The sub-label list's item.
    void SetItem(TCatalogItem* Value);
    // The images the Images page lists.
    TCatalogItems* Images() const { return FImages.get(); }

    // Shows the label: its name, its sub-labels read again with their whole tree, its image count and quick
    // mark; the image list is emptied until the Images page is shown.
    void Fill();
    // "%s Image(s)": the label's image count, or the listed images once they are read.
    void UpdateImageCount();

    QLabel* Label1;
    QLineEdit* dfPropName;
    QCheckBox* CheckBox1;
    QAction* actQuickItem;
    QLabel* lblImages;
    QTabWidget* PageControl1;
    QWidget* tsSubItems;
    QWidget* tsPhotos;
    TfraCatalogItems* fraCatalogItems1;
    TfraCatalogImage* fraCatalogImage1;

private:
    // The Images page became active: its list is read once per filling.
    void ShowImages();

    bool FStoreDirect = true;
    bool FImagesRead = false;
    TOwnedPtr<TCatalogItems> FImages;
};

}  // namespace brs

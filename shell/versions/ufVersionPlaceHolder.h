// TfraVersionPlaceHolder: one purpose of a version stack (album, web, slide show, e-mail, print) with the
// thumbnail of the version that serves it, or "drop image here". Its remove button takes the purpose off the
// version; the row that holds it hears of that only after the button's command has returned.
#pragma once

#include "catalog/uCatalog_Types.h"

#include <QFrame>

#include <functional>

class QAction;
class QLabel;
class QToolButton;

namespace brs {

class TCatalog;
class TCatalogItem;

class TfraVersionPlaceHolder : public QFrame {
    Q_OBJECT
public:
    explicit TfraVersionPlaceHolder(QWidget* Owner = nullptr);

    TCatalog* Catalog = nullptr;  // not owned
    // The version shown (not owned; none while the purpose is unassigned).
    TCatalogItem* Version() const { return FVersion; }
    void SetVersion(TCatalogItem* Value);
    TCatalogVersionPlaceHolderType PlaceHolderType() const { return FType; }
    // The type and its caption.
    void SetPlaceHolderType(TCatalogVersionPlaceHolderType Value);
    // Paints the version's thumbnail (made when the catalogue has none), else its file name, else "drop image
    // here".
    void RefreshDisplay();
    // Takes the purpose off the version (stored once more after 100 ms when storing fails) and tells OnRemoved.
    void actRemoveExecute();
    // Double click on the picture: the version in the image viewer window.
    void Image1DblClick();

    std::function<void(TCatalogItem* Version)> OnRemoved;

    QLabel* lblCaption;
    QLabel* Image1;
    QToolButton* pbRemove;
    QAction* actRemove;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Removed();
    TCatalogItem* FVersion = nullptr;
    TCatalogVersionPlaceHolderType FType = phtNone;
    QPoint FPressAt;
    bool FPressed = false;
};

// Opens an image in the image viewer window (the program's open-image hook; without one the desktop's
// application opens the file).
class TImageItem;
class TImageModel;
void OpenVersionImage(QWidget* Owner, TImageItem* Image, TCatalog* Catalog, TImageModel* Model);

}  // namespace brs

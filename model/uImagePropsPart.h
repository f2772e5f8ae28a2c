// The image properties part: the descriptive-metadata editor of one image (caption, preview, date, size, rating
// and the XMP fields of the editor schema), embedded by the viewer window, the classify manager and the image
// properties dialog. The editors library implements it and installs its factory at start-up; the browser and the
// viewer reach it only through this interface, so they link no editor code. Without a factory callers leave the
// part out.
#pragma once

#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace brs {

class TCatalog;
class TImageItem;
class TImageModel;
class TOptions;
class TXMP;

class IImagePropsPart {
public:
    virtual ~IImagePropsPart() = default;

    // The part's widget, owned by the parent given to the factory; freeing it frees the part.
    virtual QWidget* Widget() = 0;

    virtual void SetModel(TImageModel* Model) = 0;
    // May be none: without a catalogue the rating is neither shown nor stored.
    virtual void SetCatalog(TCatalog* Catalog) = 0;
    virtual TCatalog* Catalog() const = 0;
    // Asks about unsaved changes of the previous image first; the caller queues a refresh.
    virtual void SetImageItem(TImageItem* Item) = 0;
    virtual TImageItem* ImageItem() const = 0;
    // Reloads the shown image after a short delay, however often it is called meanwhile.
    virtual void QueueRefresh() = 0;
    // Offers to apply unsaved changes; true when it asked.
    virtual bool CheckUnsavedChanges() = 0;
    virtual bool Modified() const = 0;
    // The edited XMP packet (owned by the part).
    virtual TXMP* GetXMP() = 0;

    // The commands hosts put on their own tool bars and keys: "set rating" 0 to 5 and "D&etail Profiles".
    virtual QAction* RatingAction(int Rating) const = 0;
    virtual QAction* DetailProfilesAction() const = 0;

    // Fired with the image before and after its edited properties are stored.
    std::function<void(TImageItem*)> OnBeforeApply;
    std::function<void(TImageItem*)> OnAfterApply;
};

// Makes a part inside Parent; none until the editors library installs one.
using TImagePropsPartFactory = std::function<IImagePropsPart*(QWidget* Parent)>;
TImagePropsPartFactory SetImagePropsPartFactory(TImagePropsPartFactory Factory);
const TImagePropsPartFactory& ImagePropsPartFactory();

// The IPTC editor, run modally for Item with a copy of Options: on OK the edited tags are written into the
// image file and the record's mapped fields taken from them. Returns true when something was written. None until
// installed.
using TIPTCEditorRun = std::function<bool(QWidget* Owner, TImageItem* Item, const TOptions* Options)>;
TIPTCEditorRun SetIPTCEditorRun(TIPTCEditorRun Run);
const TIPTCEditorRun& IPTCEditorRun();

}  // namespace brs

// What the classify manager embeds from the libraries above the shell: the image view (an image viewer frame)
// and the histogram chart. The shell sees them only through these two small interfaces; the program installs
// factories over the real frames at start-up, tests install stand-ins. Without a factory the manager leaves
// the part out.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace brs {

class TDibGraphic;
class TImageItem;
class TOptions;

// The large image view of the manager.
class IClassifyViewerPart {
public:
    virtual ~IClassifyViewerPart() = default;

    // The part's widget, owned by the parent given to the factory; freeing it frees the part.
    virtual QWidget* Widget() = 0;
    // The view's options become a copy of Options.
    virtual void SetOptions(const TOptions* Options) = 0;
    virtual void SetViewColor(TColor Color) = 0;
    // Shows the image after the view's short delay (only the last of a burst is shown).
    virtual void ShowImageDelayed(TImageItem* Item) = 0;
    virtual TImageItem* CurrentImage() const = 0;
    // The view's previous and next image commands, for the host's tool bar.
    virtual QAction* PreviousAction() const = 0;
    virtual QAction* NextAction() const = 0;
    // The control showing the picture, which takes the focus click after each image switch.
    virtual QWidget* View() const = 0;

    // The view moved to another image of its collection (its previous and next commands).
    std::function<void(TImageItem* Image)> OnNewImageSelected;
};

// The histogram chart with its channel boxes and draw style list.
class IClassifyHistogramPart {
public:
    virtual ~IClassifyHistogramPart() = default;

    virtual QWidget* Widget() = 0;
    // The picture to chart (not owned); none clears the chart at the next update.
    virtual void SetGraphic(TDibGraphic* Graphic) = 0;
    virtual TDibGraphic* Graphic() const = 0;
    virtual void UpdateHistogram() = 0;
    virtual void SetTitle(const QString& Title) = 0;
    // The channel boxes: 0 intensity, 1 red, 2 green, 3 blue.
    virtual bool Channel(int Index) const = 0;
    virtual void SetChannel(int Index, bool Checked) = 0;
    // The chosen draw style's index; -1 while none is chosen.
    virtual int DrawStyle() const = 0;
    virtual void SetDrawStyle(int Index) = 0;
};

using TClassifyViewerFactory = std::function<IClassifyViewerPart*(QWidget* Parent)>;
using TClassifyHistogramFactory = std::function<IClassifyHistogramPart*(QWidget* Parent)>;
TClassifyViewerFactory SetClassifyViewerFactory(TClassifyViewerFactory Factory);
const TClassifyViewerFactory& ClassifyViewerFactory();
TClassifyHistogramFactory SetClassifyHistogramFactory(TClassifyHistogramFactory Factory);
const TClassifyHistogramFactory& ClassifyHistogramFactory();

}  // namespace brs

// TPaintHandler: what a paint tool (EnQelPaintHandler) hands its selection to. Its events do the work on a
// copy of the selected pixels, which the tool pastes back; its three fields are set only while a selection is
// processed.
#pragma once

#include "imaging/core/EnDiGrph.h"

#include <QObject>
#include <QRect>

namespace brs {

class TMouseHandler;
class TPaintHandler;

// The tool's first chance to process the selection: Handled skips Execute and pastes the bitmap back.
using TPaintHandlerNotifyEvent = TEvent<void(TMouseHandler* Sender, bool& Handled)>;
// Does the work on SelectionBitmap; clearing ApplyChanges leaves the picture as it was.
using TEditImageNotifyEvent = TEvent<void(TPaintHandler* Sender, bool& ApplyChanges)>;
using TPaintHandlerEvent = TEvent<void(TPaintHandler* Sender)>;
using TPaintToolEvent = TEvent<void(TMouseHandler* Sender)>;

class TPaintHandler : public QObject {
    Q_OBJECT

public:
    explicit TPaintHandler(QObject* Owner = nullptr) : QObject(Owner) {}

    TPaintHandlerNotifyEvent OnSelectionMade;
    TPaintHandlerEvent OnBeforeProcessing;
    TEditImageNotifyEvent OnExecute;
    TPaintToolEvent OnAfterProcessing;

    // The view's picture, the selection in its pixels and a 24-bit copy of those pixels: none outside
    // processing.
    TDibGraphic* Graphic = nullptr;
    QRect SelectionRect;
    TDibGraphic* SelectionBitmap = nullptr;

    // Raises OnBeforeProcessing, then OnExecute; whether the changes are to be applied.
    virtual bool Execute();
};

}  // namespace brs

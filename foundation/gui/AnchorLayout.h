// Designed placement of a form's controls: each control keeps the rectangle it was designed with in a
// client area of the designed size, and the edges it is anchored to. When the client area changes size, a
// control anchored to both edges of a direction stretches, one anchored to the far edge only moves with it,
// and one anchored to neither keeps its centre at the same proportion of the client area.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QLayout>
#include <functional>
#include <vector>

namespace brs {

BRS_ENUM(TAnchorKind, akLeft, akTop, akRight, akBottom)
using TAnchors = TSet<TAnchorKind>;

// Where an anchored control goes when its designed client area of size `designed` becomes `client`.
QRect AnchoredRect(const QRect& control, TAnchors anchors, const QSize& designed, const QSize& client);

class TAnchorLayout : public QLayout {
public:
    // The layout of `parent` (when given), designed for a client area of the given size.
    TAnchorLayout(QWidget* parent, const QSize& designedClient);
    ~TAnchorLayout() override;

    // Places a control at its designed rectangle (client coordinates) with its anchors.
    void AddControl(QWidget* control, const QRect& designed, TAnchors anchors = {akLeft, akTop});
    // Runs after every placement, so a form can adjust what the anchors cannot say (OnResize).
    std::function<void(const QRect& client)> OnPlaced;

    QSize DesignedClient() const { return FDesigned; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(FItems.size()); }
    QSize sizeHint() const override { return FDesigned; }
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect& rect) override;

private:
    struct TEntry {
        QLayoutItem* Item;
        QRect Designed;
        TAnchors Anchors;
    };
    QSize FDesigned;
    std::vector<TEntry> FItems;
};

}  // namespace brs

#include "AnchorLayout.h"

#include "foundation/base/SysUtils.h"

#include <QWidget>
#include <QWidgetItem>

namespace brs {

namespace {

// One direction of an anchored rectangle: start and length for a client length that grew by `growth`.
std::pair<int, int> AnchoredSpan(int start, int length, bool nearEdge, bool farEdge, int designed, int client)
{
    const int growth = client - designed;
    if (nearEdge && farEdge)
        return {start, std::max(0, length + growth)};
    if (farEdge)
        return {start + growth, length};
    if (nearEdge)
        return {start, length};
    // Neither edge: the centre keeps its proportion of the client area.
    const double centre = designed > 0 ? (start + length / 2.0) * client / designed : start + length / 2.0;
    return {Round(centre - length / 2.0), length};
}

}  // namespace

QRect AnchoredRect(const QRect& control, TAnchors anchors, const QSize& designed, const QSize& client)
{
    const auto [x, w] = AnchoredSpan(control.x(), control.width(), anchors.Contains(akLeft), anchors.Contains(akRight),
                                     designed.width(), client.width());
    const auto [y, h] = AnchoredSpan(control.y(), control.height(), anchors.Contains(akTop),
                                     anchors.Contains(akBottom), designed.height(), client.height());
    return {x, y, w, h};
}

TAnchorLayout::TAnchorLayout(QWidget* parent, const QSize& designedClient) : QLayout(parent), FDesigned(designedClient)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

TAnchorLayout::~TAnchorLayout()
{
    for (TEntry& e : FItems)
        delete e.Item;
}

void TAnchorLayout::AddControl(QWidget* control, const QRect& designed, TAnchors anchors)
{
    addChildWidget(control);
    FItems.push_back({new QWidgetItem(control), designed, anchors});
    control->setGeometry(designed);
    invalidate();
}

void TAnchorLayout::addItem(QLayoutItem* item)
{
    // An item added without a designed place stays where its widget is, anchored top-left.
    const QRect at = item->widget() ? item->widget()->geometry() : item->geometry();
    FItems.push_back({item, at, {akLeft, akTop}});
}

QLayoutItem* TAnchorLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? FItems[index].Item : nullptr;
}

QLayoutItem* TAnchorLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = FItems[index].Item;
    FItems.erase(FItems.begin() + index);
    return item;
}

void TAnchorLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    for (const TEntry& e : FItems) {
        // A designed size is the size: the widget's own size policy does not shrink it.
        const QRect at = AnchoredRect(e.Designed, e.Anchors, FDesigned, rect.size()).translated(rect.topLeft());
        if (QWidget* w = e.Item->widget())
            w->setGeometry(at);
        else
            e.Item->setGeometry(at);
    }
    if (OnPlaced)
        OnPlaced(rect);
}

}  // namespace brs

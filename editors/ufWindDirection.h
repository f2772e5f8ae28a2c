// TfraWindDirection: the nine-way direction picker (centre and the eight compass directions), nine flat
// buttons of which exactly one is down. Direction reads the button that is down and presses the button of
// a direction written; OnChange follows a click of the user, never a write.
#pragma once

#include "transforms/BlendModes.h"  // TWindDirection

#include <QFrame>
#include <array>
#include <functional>

class QButtonGroup;
class QToolButton;

namespace brs::editors {

class TfraWindDirection : public QFrame {
    Q_OBJECT

public:
    explicit TfraWindDirection(QWidget* Parent = nullptr);

    // The direction of the button that is down, tested in the order N, NW, W, SW, S, SE, E, NE, centre;
    // wdN when none is down.
    TWindDirection Direction() const;
    // Presses the direction's button; an ordinal outside wdCenter..wdNW does nothing.
    void SetDirection(TWindDirection Value);

    // Called after a click has put a button down; unassigned at construction.
    std::function<void(QObject* Sender)> OnChange;

    QToolButton* sbNW;
    QToolButton* sbN;
    QToolButton* sbNE;
    QToolButton* sbW;
    QToolButton* sbC;
    QToolButton* sbE;
    QToolButton* sbSW;
    QToolButton* sbS;
    QToolButton* sbSE;

    // The button of a direction, by ordinal.
    QToolButton* Button(TWindDirection Value) const;

private:
    QButtonGroup* FGroup;
};

}  // namespace brs::editors

// TAnimate: a small looping picture of a file operation (searching, copying, recycling, deleting), drawn
// from the style's standard icons, for windows that show that work is going on.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QHash>
#include <QIcon>
#include <QStyle>
#include <QTimer>
#include <QWidget>

namespace brs {

// The standard animations, numbered 0 to 8.
BRS_ENUM(TCommonAVI, aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles, aviCopyFile,
         aviRecycleFile, aviEmptyRecycle, aviDeleteFile)

class TAnimate : public QWidget {
    Q_OBJECT

public:
    static constexpr int FrameCount = 24;
    static constexpr int FrameInterval = 60;  // milliseconds

    explicit TAnimate(QWidget* parent = nullptr);

    TCommonAVI CommonAVI() const { return FCommonAVI; }
    void SetCommonAVI(TCommonAVI Value);
    // Playing advances one frame per interval, from frame 0 on, looping; stopping keeps the frame.
    bool Active() const { return FTimer.isActive(); }
    void SetActive(bool Value);
    int Frame() const { return FFrame; }
    void SetFrame(int Value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The style's picture, made once per style: a standard icon is drawn from large pictures, and making
    // one per frame cost a progress dialog more than the work it showed.
    const QIcon& StandardIcon(QStyle::StandardPixmap Which);

    TCommonAVI FCommonAVI = aviNone;
    int FFrame = 0;
    QTimer FTimer;
    QHash<int, QIcon> FIcons;
};

}  // namespace brs

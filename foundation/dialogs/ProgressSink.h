// What a long operation shows its progress in and reads Cancel from: the progress dialog implements it,
// and a catalogue or script run without widgets passes its own.
#pragma once

#include <QString>

#include <functional>

namespace brs {

class TProgressSink {
public:
    virtual ~TProgressSink() = default;
    virtual void SetProgressText(const QString& Value) = 0;
    virtual bool Cancel() const = 0;
    // A sink without a title or a bar passes these over.
    virtual void SetCaption(const QString& /*Value*/) {}
    // The bar's maximum; then its position, kept within the range.
    virtual void SetMax(int /*Value*/) {}
    virtual void SetPos(int /*Value*/) {}
};

// A sink in front of another that lets the text through at most once per interval: painting the progress
// dialog's text for every file costs more than the work on the file. Cancel, caption and bar go straight
// through, so Cancel is still read after every file.
//
// The work goes in steps (a file each). Step() starts one and tells whether its texts are shown: the first
// step, the first one an interval after the last step shown, and the one marked last, so that the final text
// always arrives. Every text given during a shown step reaches the target; the texts of the other steps are
// dropped, and a caller may skip composing them. A caller that never calls Step() (a folder search handed
// this sink) makes each text a step of its own.
class TThrottledProgress : public TProgressSink {
public:
    // Milliseconds on a clock that never goes back; a test passes one it moves by hand.
    using TClock = std::function<qint64()>;
    static constexpr qint64 DefaultInterval = 100;

    explicit TThrottledProgress(TProgressSink& Target, qint64 Interval = DefaultInterval, TClock Clock = {});

    // Starts the next step; whether its texts are shown.
    bool Step(bool Last = false);

    void SetProgressText(const QString& Value) override;
    bool Cancel() const override { return FTarget.Cancel(); }
    void SetCaption(const QString& Value) override { FTarget.SetCaption(Value); }
    void SetMax(int Value) override { FTarget.SetMax(Value); }
    void SetPos(int Value) override { FTarget.SetPos(Value); }

private:
    bool Begin(bool Last);

    TProgressSink& FTarget;
    const qint64 FInterval;
    const TClock FClock;
    bool FStepped = false;    // Step() has been called: texts no longer start steps themselves
    bool FShowing = false;    // the current step is shown
    bool FShownOnce = false;  // a step has been shown: FShownAt holds
    qint64 FShownAt = 0;
};

}  // namespace brs

// What a long operation shows its progress in and reads Cancel from: the progress dialog implements it,
// and a catalogue or script run without widgets passes its own.
#pragma once

#include <QString>

namespace brs {

class TProgressSink {
public:
    virtual ~TProgressSink() = default;
    virtual void SetProgressText(const QString& Value) = 0;
    virtual bool Cancel() const = 0;
};

}  // namespace brs

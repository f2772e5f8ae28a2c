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
    // A sink without a title or a bar passes these over.
    virtual void SetCaption(const QString& /*Value*/) {}
    // The bar's maximum; then its position, kept within the range.
    virtual void SetMax(int /*Value*/) {}
    virtual void SetPos(int /*Value*/) {}
};

}  // namespace brs

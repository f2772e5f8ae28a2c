// A script's stream (TMemoryStream, TFileStream) as a QIODevice, so that program routines that read and
// write devices work on it directly: reads, writes and seeks go to the stream, from its current position.
#pragma once

#include "scripting/engine/RtlStreams.h"

#include <QIODevice>
#include <cstdint>

namespace brs::script {

class TScriptStreamDevice : public QIODevice {
public:
    explicit TScriptStreamDevice(TScriptStream& stream);
    bool isSequential() const override { return false; }
    qint64 size() const override { return FStream.Size(); }
    bool seek(qint64 pos) override;
    // Reads end (as at the stream's end) once this many bytes were read; ReadLimitReached then says so.
    void SetReadLimit(qint64 bytes) { FReadLimit = bytes; }
    bool ReadLimitReached() const { return FRead >= FReadLimit; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    TScriptStream& FStream;
    qint64 FReadLimit = INT64_MAX;
    qint64 FRead = 0;
};

}  // namespace brs::script

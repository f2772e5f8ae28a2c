#include "ScriptStreams.h"

#include <algorithm>

namespace brs::script {

TScriptStreamDevice::TScriptStreamDevice(TScriptStream& stream) : FStream(stream)
{
    const int64_t at = FStream.Position();
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    QIODevice::seek(at);
}

bool TScriptStreamDevice::seek(qint64 pos)
{
    if (pos < 0 || FStream.Seek(pos, soBeginning) < 0) return false;
    return QIODevice::seek(pos);
}

qint64 TScriptStreamDevice::readData(char* data, qint64 maxSize)
{
    const qint64 n = FStream.Read(data, std::min(maxSize, FReadLimit - FRead));
    FRead += std::max<qint64>(n, 0);
    return n;
}

qint64 TScriptStreamDevice::writeData(const char* data, qint64 maxSize)
{
    return FStream.Write(data, maxSize);
}

}  // namespace brs::script

// What the shell's tests share: the catalogue fixture with generated JPEG files, a gate that holds a reader
// in the middle of a request, and waiting on the GUI thread with its queued work running.
#pragma once

#include "catalog/tests/CatalogTestSupport.h"

#include "shell/uReader.h"

#include "foundation/system/omPublic_Shell.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QEventLoop>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace brs::test {

// A reader that enters the gate for its GUID waits there until the gate opens.
class TGate {
public:
    void Hold(const QString& GUID)
    {
        const std::lock_guard guard(FLock);
        FHeld = GUID;
    }
    // On the reader's thread.
    void Pass(const QString& GUID)
    {
        std::unique_lock lock(FLock);
        if (GUID != FHeld) return;
        FEntered = true;
        FChanged.notify_all();
        FChanged.wait(lock, [this] { return FOpen; });
    }
    // Waits until a reader is held (at most 20 s, so that a fault fails instead of hanging).
    bool WaitEntered()
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(20), [this] { return FEntered; });
    }
    void Open()
    {
        {
            const std::lock_guard guard(FLock);
            FOpen = true;
        }
        FChanged.notify_all();
    }
    // Closed again, holding nobody, for the next case (no reader may be in the gate).
    void Reset()
    {
        const std::lock_guard guard(FLock);
        FHeld.clear();
        FEntered = false;
        FOpen = false;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    QString FHeld;
    bool FEntered = false;
    bool FOpen = false;
};

// Runs the GUI thread's queued work until the condition holds; false after LimitMs (30 s).
template <class Condition> bool RunUntil(Condition Done, int LimitMs = 30000)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(LimitMs);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Until every request of the pool is read and every delivery has run.
inline bool Settle(TReaderList& Pool)
{
    // The deliveries too: a loaded machine may leave some for later rounds of the event loop.
    const bool done =
        RunUntil([&] { return Pool.QueuedCount() == 0 && Pool.AllIdle() && !Pool.DeliveriesPending(); });
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return done;
}

// The JPEG bytes of a picture of one colour (quality 100, so that it decodes close to the colour).
inline QByteArray SolidJpeg(int Width, int Height, const QColor& Color)
{
    QImage picture(Width, Height, QImage::Format_RGB32);
    picture.fill(Color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 100);
    return bytes;
}

// One delivery as the owner saw it.
struct TDelivered {
    QString GUID;  // the image's Remark
    int Pass = -1;
    QSize Thumb;
    int Rating = 0;
};

class ShellTest : public CatalogTest {
protected:
    // A generated JPEG file with a record for it (a new GUID each).
    TImageItem* NewImage(const QString& Name, int Width = 64, int Height = 48)
    {
        const QString file = WriteBytes(Scratch.path() + QLatin1Char('/') + Name, JpegBytes(Width, Height));
        return NewRecord(file);
    }
    TImageItem* NewRecord(const QString& FileName)
    {
        TImageItem* image = NewObject<TImageItem>(nullptr);
        image->FileName = FileName;
        image->SetGUID(NewGUID());
        FImages.emplace_back(image);
        return image;
    }
    TReaderReadEvent Recorder()
    {
        return [this](TImageItem* Image, TCatalogItem*, uint8_t Pass) {
            Delivered.push_back({Image->Remark, Pass, JpegSize(Image->ThumbStream), Image->Rating()});
        };
    }
    QStringList DeliveredGUIDs() const
    {
        QStringList guids;
        for (const TDelivered& d : Delivered) guids << d.GUID;
        return guids;
    }
    std::vector<TDelivered> Delivered;

private:
    std::vector<TOwnedPtr<TImageItem>> FImages;
};

}  // namespace brs::test

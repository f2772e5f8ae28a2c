// The image view's read-ahead: the next picture read on a thread of its own, taken over when it is shown.
#include "viewer/view/EnImgScr.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <atomic>

namespace brs {

namespace {
std::atomic<int> GReadThreads{0};
}

TReadGraphicThread::TReadGraphicThread(std::shared_ptr<TReadAheadRequest> Request) : FRequest(std::move(Request))
{
    ++GReadThreads;
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TReadGraphicThread::~TReadGraphicThread()
{
    while (FState.load(std::memory_order_acquire) == 1)
        QThread::yieldCurrentThread();
    --GReadThreads;
}

int TReadGraphicThread::Count() { return GReadThreads; }

void TReadGraphicThread::run()
{
    FState.store(1, std::memory_order_relaxed);
    const auto done = qScopeGuard([this] { FState.store(2, std::memory_order_release); });
    // The name never changes after the request is made; only Result and Cancelled are shared.
    const QString name = FRequest->FileName;
    if (!QFileInfo::exists(name) || !FindDibGraphicClass(name))
        return;
    std::unique_ptr<TDibGraphic> graphic;
    try {
        graphic = NewDibGraphic(name);
        graphic->LoadFromFile(name);
    } catch (const std::exception&) {
        // A picture that cannot be read has no result: showing it reads it again and reports the error.
        return;
    }
    std::lock_guard guard(*FRequest->Lock);
    if (!FRequest->Cancelled)
        FRequest->Result = std::move(graphic);
}

void TImageScrollBox::SetReadAheadFileName(const QString& Value)
{
    auto request = std::make_shared<TReadAheadRequest>();
    request->FileName = Value;
    request->Lock = FReadAheadLock;
    std::unique_ptr<TDibGraphic> late;
    {
        std::lock_guard guard(*FReadAheadLock);
        if (FReadAhead) {
            FReadAhead->Cancelled = true;
            late = std::move(FReadAhead->Result);
        }
        FReadAhead = request;
    }
    FReadAheadFileName = Value;
    if (!Value.isEmpty())
        (new TReadGraphicThread(request))->start(QThread::IdlePriority);
}

bool TImageScrollBox::TakeReadAhead(const QString& FileName)
{
    std::unique_ptr<TDibGraphic> result;
    {
        std::lock_guard guard(*FReadAheadLock);
        if (!FReadAhead || !FReadAhead->Result || FReadAhead->FileName.compare(FileName, Qt::CaseInsensitive) != 0)
            return false;
        result = std::move(FReadAhead->Result);
        FReadAhead.reset();
    }
    FGraphic = std::move(result);
    FReadAheadFileName.clear();
    GraphicChanged(FGraphic.get());
    Redraw(true);
    return true;
}

void TImageScrollBox::CancelReadAhead()
{
    std::unique_ptr<TDibGraphic> late;
    std::lock_guard guard(*FReadAheadLock);
    if (FReadAhead) {
        FReadAhead->Cancelled = true;
        late = std::move(FReadAhead->Result);
        FReadAhead.reset();
    }
}

}  // namespace brs

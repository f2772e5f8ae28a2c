// The image view's read-ahead: a ready result is taken (in any letter case), an unfinished one is read
// again and its late result freed, and the box never waits for its thread.
#include "ImageViewTestSupport.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>

namespace brs {

// A picture whose reading on a background thread waits until the test opens the gate: a read-ahead that has
// not finished. The GUI thread passes at once.
class TGatedGraphic : public TDibGraphic {
    BRS_CLASS(TGatedGraphic, TDibGraphic)
public:
    static void Close()
    {
        std::lock_guard guard(Lock);
        Open = false;
        Reads = 0;
    }
    static void OpenGate()
    {
        {
            std::lock_guard guard(Lock);
            Open = true;
        }
        Changed.notify_all();
    }
    static int Started()
    {
        std::lock_guard guard(Lock);
        return Reads;
    }

protected:
    void SingleLoadFromStream(QIODevice&, int) override
    {
        std::unique_lock guard(Lock);
        ++Reads;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            Changed.wait(guard, [] { return Open; });
        guard.unlock();
        NewImage(3, 2, ifTrueColor, nullptr, 96, 96);
    }

private:
    static inline std::mutex Lock;
    static inline std::condition_variable Changed;
    static inline bool Open = true;
    static inline int Reads = 0;
};
BRS_PUBLISHED(TGatedGraphic)

}  // namespace brs

using namespace brs;
using namespace brs::testing;

namespace {

class ReadAhead : public ImageViewTest {
protected:
    void SetUp() override
    {
        ImageViewTest::SetUp();
        RegisterDibGraphicFormat(QStringLiteral("brsgate"), QStringLiteral("Gated"), &TGatedGraphic::StaticClass());
        TGatedGraphic::Close();
    }
    void TearDown() override
    {
        TGatedGraphic::OpenGate();
        window.reset();
        WaitForThreads();
        ResetDibGraphicRegistry();
    }
    // Every read-ahead thread ended and deleted.
    static void WaitForThreads()
    {
        // The end of a thread queues its deletion to this thread's event loop.
        for (int i = 0; i < 20000 && TReadGraphicThread::Count() > 0; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::msleep(1);
        }
        ASSERT_EQ(TReadGraphicThread::Count(), 0);
    }
    QString Jpeg(const QString& name, QColor colour, int w = 20)
    {
        QImage picture(w, 10, QImage::Format_RGB888);
        picture.fill(colour);
        const QString path = QDir(folder.path()).filePath(name);
        EXPECT_TRUE(picture.save(path, "JPEG", 100));
        return path;
    }
    QString Gated(const QString& name)
    {
        const QString path = QDir(folder.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("gate");
        return path;
    }
    QTemporaryDir folder;
};

TEST_F(ReadAhead, AReadyResultIsTakenInAnyLetterCase)
{
    TGatedGraphic::OpenGate();
    const QString path = Jpeg(QStringLiteral("next.jpg"), Qt::green, 24);
    for (const QString& shown : {path, path.left(path.size() - 8) + QStringLiteral("NEXT.JPG")}) {
        SCOPED_TRACE(shown.toStdString());
        Jpeg(QStringLiteral("next.jpg"), Qt::green, 24);
        box->SetReadAheadFileName(path);
        EXPECT_EQ(box->ReadAheadFileName(), path);
        WaitForThreads();
        // Gone from the disk: only the result of the read-ahead can show it.
        ASSERT_TRUE(QFile::remove(path));
        int announced = 0;
        box->OnNewGraphic = TNewGraphicEvent::FromFunction([&](TDibGraphic*) { ++announced; }, this);
        box->SetFileName(shown);
        EXPECT_EQ(box->Graphic()->Width(), 24);
        EXPECT_EQ(box->FileName(), shown);
        EXPECT_TRUE(box->ReadAheadFileName().isEmpty());
        EXPECT_EQ(announced, 1);
        EXPECT_EQ(box->DisplayedSize(), QSize(24, 10));
    }
}

TEST_F(ReadAhead, AnUnfinishedReadIsDoneAgainAndItsLateResultFreed)
{
    const QString path = Gated(QStringLiteral("slow.brsgate"));
    box->SetReadAheadFileName(path);
    while (TGatedGraphic::Started() == 0)
        QThread::msleep(1);
    ASSERT_EQ(TGatedGraphic::Started(), 1);
    // The box reads the file itself while the read-ahead still waits.
    box->SetFileName(path);
    EXPECT_EQ(TGatedGraphic::Started(), 2);
    TDibGraphic* shown = box->Graphic();
    EXPECT_EQ(shown->Width(), 3);
    EXPECT_EQ(box->FileName(), path);
    TGatedGraphic::OpenGate();
    WaitForThreads();
    EXPECT_EQ(box->Graphic(), shown);
    // The late result waits in the request until the next read-ahead replaces it.
    box->SetReadAheadFileName(Jpeg(QStringLiteral("other.jpg"), Qt::blue));
    WaitForThreads();
}

TEST_F(ReadAhead, DestroyingTheBoxDuringAReadNeitherWaitsNorLeaks)
{
    box->SetReadAheadFileName(Gated(QStringLiteral("slow.brsgate")));
    while (TGatedGraphic::Started() == 0)
        QThread::msleep(1);
    window.reset();  // returns while the thread still waits at the gate
    EXPECT_EQ(TReadGraphicThread::Count(), 1);
    TGatedGraphic::OpenGate();
    WaitForThreads();
}

TEST_F(ReadAhead, ManyRapidNamesAndADestruction)
{
    TGatedGraphic::OpenGate();
    const QString names[] = {Jpeg(QStringLiteral("a.jpg"), Qt::red), Jpeg(QStringLiteral("b.jpg"), Qt::blue),
                             Gated(QStringLiteral("c.brsgate")), QString(), QStringLiteral("/no/such/file.jpg")};
    for (int i = 0; i < 200; ++i)
        box->SetReadAheadFileName(names[i % 5]);
    box->SetFileName(names[0]);
    EXPECT_EQ(box->Graphic()->Width(), 20);
    window.reset();
    WaitForThreads();
}

}  // namespace

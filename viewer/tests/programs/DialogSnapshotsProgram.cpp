// Shows the recorder's two dialogs and saves a picture of each window as it stands on the screen, for a
// look at their layout (run under Xvfb). Usage: brs_viewer_dialog_snapshots <folder>
// Writes <folder>/VoiceRecorder.png and <folder>/SelectFormat.png; exit code 0, else 1.
#include "viewer/dialogVoiceRecording.h"
#include "viewer/dialogWaveFormat.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdio>

using namespace brs;

namespace {

bool Snapshot(QWidget& Window, const QString& FileName)
{
    Window.show();
    if (!QTest::qWaitForWindowExposed(&Window)) return false;
    QTest::qWait(300);
    const QPixmap picture = Window.screen()->grabWindow(Window.winId());
    const QPixmap shown = picture.isNull() || picture.width() < 10 ? Window.grab() : picture;
    const bool saved = shown.save(FileName);
    std::printf("%s %s\n", saved ? "saved" : "not saved", qPrintable(FileName));
    return saved;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: brs_viewer_dialog_snapshots <folder>\n");
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    TdlgVoiceRecording recorder;
    bool ok = Snapshot(recorder, folder.filePath(QStringLiteral("VoiceRecorder.png")));
    TdlgWaveFormat format;
    const TWaveFormatEx start = TWaveFormatEx::Pcm(2, 44100, 16);
    format.SetWave(&start);
    ok = Snapshot(format, folder.filePath(QStringLiteral("SelectFormat.png"))) && ok;
    return ok ? 0 : 1;
}

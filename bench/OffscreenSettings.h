// A benchmark that starts the program's widgets runs them offscreen, with settings in a folder of its own
// (removed at the end), so that nothing of the user's settings is read or changed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <QTemporaryDir>

namespace brs::bench {

// Declared before the application object, so that both variables are in place when it starts.
class TOffscreenSettings {
public:
    TOffscreenSettings()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", FFolder.path().toLocal8Bit());
        // The offscreen platform warns at every call it lacks (raise(), among others), which a desktop platform
        // carries out: those lines would be written to the log once per step of a benchmark.
        Previous() = qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
            if (Type == QtWarningMsg && Text.startsWith(QLatin1String("This plugin does not support"))) return;
            if (Previous()) Previous()(Type, Context, Text);
        });
    }

private:
    static QtMessageHandler& Previous()
    {
        static QtMessageHandler previous = nullptr;
        return previous;
    }
    QTemporaryDir FFolder;
};

}  // namespace brs::bench

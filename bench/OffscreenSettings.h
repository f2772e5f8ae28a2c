// A benchmark that starts the program's widgets runs them offscreen, with settings in a folder of its own
// (removed at the end), so that nothing of the user's settings is read or changed.
#pragma once

#include <QByteArray>
#include <QTemporaryDir>

namespace brs::bench {

// Declared before the application object, so that both variables are in place when it starts.
class TOffscreenSettings {
public:
    TOffscreenSettings()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", FFolder.path().toLocal8Bit());
    }

private:
    QTemporaryDir FFolder;
};

}  // namespace brs::bench

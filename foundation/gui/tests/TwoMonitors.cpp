// The widget tests run on two offscreen monitors (tests/data/screens.json), set up before the shared test
// main creates the application: "First" 1280x1024 at 0,0 (primary) and "Second" 1920x1200 at 1280,0.
#include <cstdlib>
#include <cstring>

namespace {

const bool TwoMonitors = [] {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::strcmp(platform, "offscreen") == 0)
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" BRS_TEST_DATA_DIR "/screens.json", 1);
    return true;
}();

}  // namespace

#include "platform/foundation/testing/TestHooks.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/PlainFile.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"

#include <atomic>
#include <filesystem>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace fnd::testing {

namespace {
std::string g_testDirectory;
std::string g_parent;  // empty: the system's temporary directory
std::atomic<unsigned> g_counter{0};
}  // namespace

const std::string& testDirectory() { return g_testDirectory; }

void setTestDirectoryParent(std::string directory) { g_parent = std::move(directory); }

void beginTest(const std::string& suite, const std::string& name) {
    namespace fs = std::filesystem;
    fs::path dir = (g_parent.empty() ? fs::temp_directory_path() : fs::path(g_parent)) /
                   ("pos-test-" + std::to_string(::getpid()) + "-" + std::to_string(g_counter++));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    g_testDirectory = dir.string();
    (void)suite;
    (void)name;

    // --- foundation data: sandbox root, settings, user defaults (reset here) ---
    Log::reset();
    Random::shared().seed(0x5EED);
    crypto::setSecureRandomFailingForTest(false);
    Sandbox::setRoot(g_testDirectory + "/home");
    // Everything a test writes goes with its directory at its end.
    PlainFile::setSyncsToDisk(false);
    DeviceInfo::reset();
    DeviceLocale::resetForTest();
    Bundle::reset();
    UserDefaults::resetStandard();
    Settings::current().clear();
    Settings::current().loadDirectory(POS_RESOURCES_DIR "/settings");

    // --- world: virtual clock, threads, shared instances (created here) ---
    World::beginTestWorld();
}

void endTest() {
    // --- world: stop and join threads, drop pending work and shared instances ---
    World::endTestWorld();

    // --- foundation data ---
    // Pending defaults go to this test's sandbox, which is removed below.
    UserDefaults::resetStandard();

    std::error_code ec;
    std::filesystem::remove_all(g_testDirectory, ec);
}

}  // namespace fnd::testing

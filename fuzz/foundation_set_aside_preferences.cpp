// Any bytes as a domain's preferences file at a start: a file that does not read as preferences is set aside whole,
// as it was, and stays listed at the next start, whatever this one writes, until it is marked read out; what is
// still whole under a key of it reads entry by entry, each entry a value that a property list can hold again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

struct Harness {
    Harness() {
        fuzz_sandbox::useOwnSandbox("foundation_set_aside_preferences_fuzz", true);
        fnd::Log::setSink([](const fnd::LogLine&) {});
    }
};

using fuzz_sandbox::fileContent;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    const std::string folder = fnd::Sandbox::preferences();
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove(file.path(), ec);
    const std::string path = folder + "/fuzz.plist";
    const std::string text(reinterpret_cast<const char*>(data), size);
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }
    const bool readsAsPreferences = fnd::PropertyList::read(fnd::ByteView(data, size)).dictionary() != nullptr;

    // The start that finds it.
    std::string aside;
    {
        fnd::UserDefaults defaults("fuzz");
        check(defaults.hasUnreadableFile() != readsAsPreferences);
        aside = defaults.unreadableFile();
        const std::string read = readsAsPreferences ? path : aside;
        if (!readsAsPreferences) {
            check(fileContent(aside) == text);
            check(defaults.setAsideFiles() == std::vector<std::string>{aside});
        }
        for (const char* key : {"UnsettledOrders", "UnsettledOrdersToTell", fnd::UserDefaults::kSetAsideReadKey}) {
            const fnd::Array entries = fnd::UserDefaults::entriesStillWhole(read, key);
            check(entries.size() <= size);
            for (const fnd::Value& entry : entries) check(!entry.isNil());
            if (!entries.empty()) check(text.find(std::string("<key>") + key + "</key>") != std::string::npos ||
                                        readsAsPreferences);
        }
        // The start writes its own (what a file that reads holds may be no property list to write again).
        defaults.setObject(fnd::Value("v"), "k");
        check(defaults.synchronize() || readsAsPreferences);
    }
    if (readsAsPreferences) return 0;

    // The next start still lists it until it is marked read out; then no start does.
    {
        fnd::UserDefaults next("fuzz");
        check(!next.hasUnreadableFile());
        check(next.setAsideFiles() == std::vector<std::string>{aside});
        next.setAsideFileRead(aside);
        check(next.setAsideFiles().empty());
    }
    check(fnd::UserDefaults("fuzz").setAsideFiles().empty());
    check(fileContent(aside) == text);
    return 0;
}

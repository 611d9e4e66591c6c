// Any bytes as the application's preferences file, as a start reads it: a file that does not read as preferences
// is set aside whole, and the orders and ends still whole in it are kept again, each once, each one the file names;
// the person is told before any new order goes, and the file is read out once, not at every look.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "app/road/OrderGate.h"
#include "app/road/tests/GateProbe.h"
#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// An id written with letters and digits alone stands in the file's text as it is.
bool plain(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

struct Harness {
    fnd::World world;
    Harness() {
        fuzz_sandbox::useOwnSandbox("app_road_set_aside_file_fuzz", true);
        fnd::Log::setSink([](const fnd::LogLine&) {});
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    const std::string path = fnd::UserDefaults::standard().filePath();
    fnd::UserDefaults::resetStandard();
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (const auto& file : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove(file.path(), ec);
    const std::string text(reinterpret_cast<const char*>(data), size);
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }

    // The application starts on it.
    const auto gate = road::GateProbe::startAgain();
    auto& defaults = fnd::UserDefaults::standard();
    const bool setAsideWhole = defaults.hasUnreadableFile();
    const road::Refusal first = gate->admit();
    if (setAsideWhole) check(first == road::Refusal::RecordUnreadable);

    auto& kept = road::GateProbe::kept();
    const auto orders = kept.orders();
    const auto ends = kept.ends();
    std::set<std::pair<std::string, std::string>> payments;
    for (const road::Order& order : orders.orders) {
        check(!order.orderId.empty());
        check(payments.insert({order.mobileNo, order.orderId}).second);
        if (plain(order.orderId)) check(text.find(order.orderId) != std::string::npos);
    }
    std::set<std::pair<std::string, std::string>> told;
    for (const road::EndToTell& end : ends) {
        check(!end.orderId.empty() && !end.payer.empty());
        check(told.insert({end.payer, end.orderId}).second);
        if (plain(end.orderId)) check(text.find(end.orderId) != std::string::npos);
    }

    // Read out once: a second look keeps nothing more.
    (void)gate->admit();
    check(kept.orders().orders.size() == orders.orders.size());
    check(kept.ends().size() == ends.size());
    defaults.removeObjectForKey("UnsettledOrders");
    defaults.removeObjectForKey("UnsettledOrdersToTell");
    return 0;
}

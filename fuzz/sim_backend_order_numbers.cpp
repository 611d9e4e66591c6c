// Arbitrary bytes as the simulator's kept numbers ("order-numbers.json" of its order directory) through a simulator
// started on that directory, then a second one after it: a file that reads says where each series goes on (its
// number, or none left at the largest 64-bit number and beyond); one that does not read is set aside whole and
// unchanged; and whatever the file held, each series' numbers only go up, across both runs, or it refuses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Json.h"
#include "sim/backend/BackendSimulator.h"

namespace {

namespace fs = std::filesystem;
using fuzz_sandbox::fileContent;

struct Series {
    sim::NumberSeries series;
    const char* key;
    std::string_view prefix;
    size_t digits;
    const char* first;  // its first number, as digits
};
constexpr Series kSeries[] = {
    {sim::NumberSeries::Order, "nextOrder", "SIM", 12, "1"},
    {sim::NumberSeries::AssetsBatch, "nextAssetsBatch", "ZC", 8, "1"},
    {sim::NumberSeries::TrainOrder, "nextTrainOrder", "T", 11, "20261200001"},
    {sim::NumberSeries::PlaneOrder, "nextPlaneOrder", "A", 11, "20261200001"},
    {sim::NumberSeries::MallOrder, "nextMallOrder", "MO", 6, "1"},
};
constexpr std::string_view kLargest = "9223372036854775807";


// Digits without their leading zeros, ordered as numbers by length, then as text.
std::string plain(std::string_view digits) {
    const size_t at = digits.find_first_not_of('0');
    return std::string(at == std::string_view::npos ? std::string_view() : digits.substr(at));
}
bool below(const std::string& a, const std::string& b) { return a.size() != b.size() ? a.size() < b.size() : a < b; }

// The number of an id of the series, as plain digits; aborts when the id is not of its form.
std::string numberOf(const Series& s, const std::string& id) {
    if (!id.starts_with(s.prefix)) std::abort();
    const std::string_view digits = std::string_view(id).substr(s.prefix.size());
    if (digits.size() < s.digits || digits.find_first_not_of("0123456789") != std::string_view::npos) std::abort();
    return plain(digits);
}

}  // namespace

// Every input starts two simulators, which read their handler tables and fixtures anew.
extern "C" long posFuzzReplayRuns() { return 100; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path directory = fuzz_sandbox::quietFolder("sim_backend_order_numbers_fuzz", "orders");
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz_sandbox::writeAlone(directory, "order-numbers.json", input);

    // What the file says of each series when it reads: a JSON object of the series' keys alone (another file's shape
    // does not read) whose "nextOrder" is there and whose every series' number, where there, is a whole number from 1
    // or one beyond the 64-bit range.
    const auto kept = fnd::Json::read(input);
    std::optional<std::string> said[std::size(kSeries)];  // plain digits; kLargest for one beyond
    bool readable = kept && kept->isDictionary();
    for (const std::string& key : readable ? kept->dictionary()->keys() : std::vector<std::string>{}) {
        readable = readable && std::any_of(std::begin(kSeries), std::end(kSeries),
                                           [&](const Series& s) { return key == s.key; });
    }
    for (size_t i = 0; readable && i < std::size(kSeries); ++i) {
        const fnd::Value& v = (*kept)[kSeries[i].key];
        if (v.isNil() && i != 0) continue;
        if (const auto n = v.integer()) {
            readable = *n >= 1;
            said[i] = std::to_string(*n);
        } else {
            readable = !v.integer() && v.number() && *v.number() >= 0x1p63;
            said[i] = std::string(kLargest);
        }
    }

    sim::BackendConfig config;
    config.orderDirectory = directory.string();
    std::optional<std::string> issued[std::size(kSeries)];
    {
        sim::BackendSimulator backend(config);
        if (!readable && fileContent(directory / "order-numbers.json.unreadable") != input) std::abort();
        if (readable && fs::exists(directory / "order-numbers.json.unreadable")) std::abort();
        for (size_t i = 0; i < std::size(kSeries); ++i) {
            const Series& s = kSeries[i];
            const auto id = backend.issueNumber(s.series);
            if (id) issued[i] = numberOf(s, *id);
            if (id && below(*issued[i], s.first)) std::abort();
            if (!readable || !said[i]) continue;
            // A file that reads is followed exactly: its number, or none left from the largest 64-bit number on.
            const std::string expected = below(*said[i], s.first) ? std::string(s.first) : *said[i];
            if (!below(expected, std::string(kLargest))) {
                if (id) std::abort();
            } else if (!id || *issued[i] != expected) {
                std::abort();
            }
        }
    }
    // The next run goes on past every number the first issued, or refuses; it never goes back.
    sim::BackendSimulator again(config);
    for (size_t i = 0; i < std::size(kSeries); ++i) {
        const auto id = again.issueNumber(kSeries[i].series);
        if (!id) continue;
        if (!issued[i]) std::abort();  // refused once, refused for good
        if (!below(*issued[i], numberOf(kSeries[i], *id))) std::abort();
    }
    return 0;
}

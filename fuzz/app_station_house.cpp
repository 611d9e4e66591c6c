// Arbitrary bytes into the loader of station table documents, as the bundle copy and the server's refresh
// reach it: a text is stored exactly when it reads as a document, with that document's version, and anything
// else keeps the table stored before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/StationHouse.h"
#include "fuzz/foundation_fuzz_sandbox.h"

namespace {

struct Harness {
    Harness() {
        fuzz_sandbox::useOwnSandbox("app_station_house_fuzz");
        // A table to keep: the loader must leave it when the input is not a document.
        stationhouse::load(std::string_view(R"({"summary":{"version":"seed"},"resultBean":{"A":[{"STATIONNAME":"安阳"}]}})"));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    const fnd::ByteView bytes(data, size);
    const std::string before = stationhouse::storedVersion();
    const auto document = stationhouse::readDocument(bytes);
    const bool loaded = stationhouse::load(bytes);
    if (loaded != document.has_value()) std::abort();
    if (loaded) {
        if (stationhouse::storedVersion() != (*document)["summary"]["version"].stringValue()) std::abort();
        if (!stationhouse::storedTable().isDictionary()) std::abort();
        // Back to the seed table for the next input.
        stationhouse::load(std::string_view(R"({"summary":{"version":"seed"},"resultBean":{"A":[{"STATIONNAME":"安阳"}]}})"));
    } else if (stationhouse::storedVersion() != before) {
        std::abort();
    }
    return 0;
}

// Any bytes as a settings file laid over the shipped settings, as the deployment's file named by POS_SETTINGS_FILE
// is (Settings::loadFile): a file that is no JSON object, or one nested deeper than a JSON text may be, changes
// nothing; what a file that loads sets reads back through the typed readers by their own rules (a whole number
// is a sign and digits, hexadecimal is pairs of digits); and no line logged shows a value the file holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// The dotted keys of a JSON document's values (nested objects joined by '.'), with the texts among them.
void keysOf(const fnd::Value& node, const std::string& prefix, std::vector<std::string>& keys,
            std::vector<std::string>& texts) {
    if (const fnd::Dictionary* dictionary = node.dictionary()) {
        for (const auto& [key, child] : *dictionary) keysOf(child, prefix.empty() ? key : prefix + "." + key, keys, texts);
        return;
    }
    if (prefix.empty()) return;
    keys.push_back(prefix);
    if (node.isText()) texts.push_back(node.stringValue());
}

// What each key reads as, by every reader.
struct Reading {
    std::optional<std::string> text;
    std::optional<int64_t> integer;
    std::optional<fnd::Bytes> hex;
    bool operator==(const Reading&) const = default;
};

Reading read(const fnd::Settings& settings, const std::string& key) {
    return {settings.text(key), settings.integer(key), settings.hexBytes(key)};
}

// The typed readers agree with the text: a whole number is an optional sign and digits of that value, and
// hexadecimal bytes are the text's pairs of digits.
void checkTyped(const Reading& r) {
    if (r.integer) {
        check(r.text.has_value());
        std::string digits = *r.text;
        const bool negative = !digits.empty() && digits[0] == '-';
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.erase(0, 1);
        check(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos);
        check((*r.integer < 0) == (negative && *r.integer != 0));
    }
    if (r.hex) {
        check(r.text.has_value());
        check(r.text->size() == 2 * r.hex->size());
    }
}

struct Harness {
    fnd::Settings shipped;
    std::vector<std::string> shippedKeys;
    std::vector<Reading> shippedReadings;
    std::string path;
    std::vector<std::string> logged;

    Harness() {
        fuzz_sandbox::useOwnSandbox("foundation_settings_file_fuzz", true);
        fnd::Log::setSink([this](const fnd::LogLine& line) { logged.push_back(line.text()); });
        const std::string directory = fnd::Bundle::root() + "/settings";
        check(shipped.loadDirectory(directory));
        std::vector<std::string> texts;
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            const auto bytes = fnd::Sandbox::readFile(entry.path().string());
            const auto document = bytes ? fnd::Json::read(fnd::textOf(*bytes)) : std::nullopt;
            if (document) keysOf(*document, "", shippedKeys, texts);
        }
        check(!shippedKeys.empty());
        for (const std::string& key : shippedKeys) shippedReadings.push_back(read(shipped, key));
        path = fnd::Sandbox::home() + "/deployment.json";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    const std::string text(reinterpret_cast<const char*>(data), size);
    { std::ofstream(harness.path, std::ios::binary | std::ios::trunc) << text; }

    // The keys the file may set, as another reader of JSON finds them.
    std::vector<std::string> keys, texts;
    const auto document = fnd::Json::read(text);
    if (document) keysOf(*document, "", keys, texts);

    fnd::Settings settings = harness.shipped;
    harness.logged.clear();
    const bool loaded = settings.loadFile(harness.path);
    for (const std::string& key : keys) checkTyped(read(settings, key));
    if (!loaded) {
        for (size_t i = 0; i < harness.shippedKeys.size(); ++i)
            check(read(settings, harness.shippedKeys[i]) == harness.shippedReadings[i]);
    }
    // A file that does not load is named in the log; what it holds never is.
    if (!loaded) check(!harness.logged.empty());
    for (const std::string& value : texts) {
        if (value.size() < 8 || harness.path.find(value) != std::string::npos) continue;
        for (const std::string& line : harness.logged) check(line.find(value) == std::string::npos);
    }

    return 0;
}

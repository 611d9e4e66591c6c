// Any bytes as the shell's history file (ShellHistory): a content that reads gives entries within the bounds
// (their count, their length, UTF-8, none empty) that the shell writes back to the same content's entries; one
// that does not read is removed when loaded from the sandbox (it may hold secrets) and the history starts empty;
// and any bytes kept as an entry come back as they went in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Text.h"
#include "platform/ui/ShellHistory.h"

namespace {

constexpr size_t kMaxEntries = 500;

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path folder = fuzz_sandbox::quietFolder("ui_shell_history", "Library");
    using ui::ShellHistory;
    const std::string_view content(reinterpret_cast<const char*>(data), size);

    const auto entries = ShellHistory::parse(content, kMaxEntries);
    if (entries) {
        check(content.size() <= ShellHistory::kFileBytes && entries->size() <= kMaxEntries);
        for (const auto& entry : *entries)
            check(!entry.empty() && entry.size() <= ShellHistory::kEntryBytes && fnd::text::isValidUtf8(entry));
        const std::string written = ShellHistory::format(*entries, kMaxEntries);
        check(written.size() <= ShellHistory::kFileBytes);
        check(ShellHistory::parse(written, kMaxEntries) == entries);
    }

    // The same bytes as the file in the sandbox.
    fuzz_sandbox::writeAlone(folder, "shell_history", content);
    const std::string path = (folder / "shell_history").string();
    const auto loaded = ShellHistory::load(path, kMaxEntries);
    check(loaded.writable);
    if (entries) {
        check(loaded.entries == *entries && loaded.notice.empty());
    } else {
        check(loaded.entries.empty() && !loaded.notice.empty());
        check(!std::filesystem::exists(path) && !std::filesystem::exists(path + ".unreadable"));
    }

    // The bytes as one entry: kept and read back as they are, when an entry may hold them.
    const std::string entry(content);
    const auto back = ShellHistory::unescape(ShellHistory::escape(entry));
    const bool keepable = !entry.empty() && entry.size() <= ShellHistory::kEntryBytes && fnd::text::isValidUtf8(entry);
    check(back.has_value() == keepable);
    if (back) check(*back == entry);
    return 0;
}

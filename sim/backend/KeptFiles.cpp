#include "sim/backend/KeptFiles.h"

#include <algorithm>
#include <filesystem>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PlainFile.h"
#include "platform/foundation/Sandbox.h"

namespace sim::kept {

namespace {
constexpr std::string_view kTag = "BackendSimulator";
}  // namespace

std::string notPlain(const std::string& path) { return fnd::PlainFile::notPlain(path); }

std::optional<std::string> readPlainFile(const std::string& path, std::string& why) {
    fnd::PlainFile::Read read = fnd::PlainFile::read(path);
    why = read.standing.empty() ? read.refused : "it is " + read.standing + ", not a plain file";
    if (!read.content) return std::nullopt;
    return std::string(read.content->begin(), read.content->end());
}

bool writePlainFile(const std::string& path, std::string_view content) {
    const std::filesystem::path target(path);
    std::error_code error;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
    return fnd::PlainFile::write(path, fnd::view(content)).empty();
}

KeptFile::KeptFile(std::string directory, std::string name, std::string what, std::vector<std::string> keys)
    : directory_(std::move(directory)), name_(std::move(name)), what_(std::move(what)), keys_(std::move(keys)),
      writable_(!directory_.empty()) {}

void KeptFile::forgo() {
    directory_.clear();
    writable_ = false;
}

std::string KeptFile::path() const { return directory_ + "/" + name_; }

bool KeptFile::load(const std::function<bool(const fnd::Value&)>& reads,
                    const std::function<void(std::string_view)>& unread) {
    if (directory_.empty()) return false;
    writable_ = true;
    std::string why;
    const std::optional<std::string> text = readPlainFile(path(), why);
    if (!text && why.empty()) return false;
    const auto kept = text ? fnd::Json::read(*text) : std::nullopt;
    const auto ofItsShape = [&] {
        for (const std::string& key : kept->dictionary()->keys())
            if (std::find(keys_.begin(), keys_.end(), key) == keys_.end()) return false;
        return true;
    };
    if (kept && kept->isDictionary() && ofItsShape() && reads(*kept)) return true;
    writable_ = setAside(why);
    if (unread && text) unread(*text);
    return false;
}

bool KeptFile::setAside(const std::string& why) {
    const std::string file = path();
    const std::string notRead = "the kept " + what_ + " in " + file + " do not read" + (why.empty() ? "" : " (" + why + ")");
    std::error_code error;
    const std::optional<std::string> aside = fnd::Sandbox::setAside(file, 1, error);
    if (!aside) {
        fnd::Log::warning(kTag, notRead + " and could not be set aside (" + error.message() +
                                    "): none read, and none kept in this run");
        return false;
    }
    fnd::Log::warning(kTag, notRead + ": none read; the file is kept as " + *aside);
    return true;
}

void KeptFile::write(const fnd::Value& content) const {
    if (directory_.empty() || !writable_) return;
    if (!writePlainFile(path(), fnd::Json::write(content)))
        fnd::Log::warning(kTag, "the " + what_ + " could not be kept in " + path());
}

bool KeptFile::setAsideLies() const {
    if (directory_.empty()) return false;
    const std::string prefix = name_ + ".unreadable";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, error))
        if (entry.path().filename().string().starts_with(prefix)) return true;
    return false;
}

}  // namespace sim::kept

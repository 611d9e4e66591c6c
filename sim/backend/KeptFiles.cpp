#include "sim/backend/KeptFiles.h"

#include <algorithm>
#include <filesystem>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

namespace sim::kept {

namespace {
constexpr std::string_view kTag = "BackendSimulator";
}  // namespace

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
    const std::string file = path();
    std::error_code error;
    if (!std::filesystem::exists(file, error) && !error) return false;
    const auto bytes = fnd::Sandbox::readFile(file);
    const std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    const auto kept = bytes ? fnd::Json::read(text) : std::nullopt;
    const auto ofItsShape = [&] {
        for (const std::string& key : kept->dictionary()->keys())
            if (std::find(keys_.begin(), keys_.end(), key) == keys_.end()) return false;
        return true;
    };
    if (kept && kept->isDictionary() && ofItsShape() && reads(*kept)) return true;
    writable_ = setAside();
    if (unread && bytes) unread(text);
    return false;
}

bool KeptFile::setAside() {
    const std::string file = path();
    std::error_code error;
    const std::optional<std::string> aside = fnd::Sandbox::setAside(file, 1, error);
    if (!aside) {
        fnd::Log::warning(kTag, "the kept " + what_ + " in " + file + " do not read and could not be set aside (" +
                                    error.message() + "): none read, and none kept in this run");
        return false;
    }
    fnd::Log::warning(kTag, "the kept " + what_ + " in " + file + " do not read: none read; the file is kept as " + *aside);
    return true;
}

void KeptFile::write(const fnd::Value& content) const {
    if (directory_.empty() || !writable_) return;
    const std::string text = fnd::Json::write(content);
    if (!fnd::Sandbox::writeFile(path(), fnd::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size())))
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

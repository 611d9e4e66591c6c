// Any bytes as the message store's file ("Message.sqlite" in Documents), as the message centre opens it at a
// start: a file that does not read as the store (damaged inside too) is moved aside unchanged and an empty store
// started; one that reads gives the logged-in user's own records of each kind, and what the person does with them
// (a record read, one deleted) is saved and read back so from the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/World.h"
#include "protocol/ModelMessage.h"
#include "protocol/ModelUserInfo.h"

namespace {

namespace fs = std::filesystem;

void check(bool condition) {
    if (!condition) std::abort();
}

constexpr const char* kUser = "13800138000";

using fuzz_sandbox::fileContent;

struct Harness {
    fnd::World world;
    fs::path store;
    Harness() {
        fuzz_sandbox::useOwnSandbox("protocol_message_store_file_fuzz", true);
        fnd::Log::setSink([](const fnd::LogLine&) {});
        ModelUserInfo::setUserInfoDic(fnd::Dictionary{{"mobileNo", kUser}});
        store = fs::path(fnd::Sandbox::documents()) / DataUtil::kStoreFile;
    }
};

// What the screens show of a record: its texts, and its date as the notice list writes it.
void show(const MessageList& record) {
    (void)fnd::text::utf16Length(record.noticeTitle);
    (void)fnd::text::utf16Length(record.noticeContent);
    if (record.effectTime) (void)fnd::DateFormatter::posix("yyyy-MM-dd HH:mm:ss").format(*record.effectTime);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::error_code ec;
    for (const auto& file : fs::directory_iterator(harness.store.parent_path(), ec)) fs::remove_all(file.path(), ec);
    { std::ofstream(harness.store, std::ios::binary | std::ios::trunc) << input; }

    // The application starts: the store opens on the file and reads every record.
    auto model = ModelMessage::shareModelMessage();
    DataUtil& util = model->dataUtil();
    util.initStoreCoordinator(DataUtil::kModelName);
    check(util.hasContext());
    util.queryAllData();
    const fs::path aside = harness.store.string() + ".unreadable";
    if (fs::exists(aside)) {
        check(fileContent(aside) == input);
        check(util.query(std::nullopt).empty());
    }

    // Each list holds the user's own records of its kind.
    for (bool messages : {false, true}) {
        for (const auto& record : model->getMessageList(messages)) {
            check(record->phone == kUser);
            check((record->type == "2") == messages);
            show(*record);
        }
    }
    (void)ModelMessage::getNewMessage();

    // The person reads every unread record and deletes the first of the notices; saved, the file reads so again.
    const auto unread = model->getAllNewMessageList();
    for (const auto& record : unread) {
        check(record->phone == kUser && record->read == false);
        record->read = true;
    }
    const auto notices = model->getMessageList(false);
    if (!notices.empty()) util.deleteNSManagedObject(notices.front());
    const bool saved = util.saveContext();
    const size_t left = model->getMessageList(false).size();
    check(left == notices.size() - (notices.empty() ? 0 : 1));
    if (saved) {
        util.initStoreCoordinator(DataUtil::kModelName);
        util.queryAllData();
        check(model->getAllNewMessageList().empty());
        check(model->getMessageList(false).size() == left);
    }
    // The store lets its file go (a model it does not know opens none), so that the next input's file is new.
    util.initStoreCoordinator("none");
    return 0;
}

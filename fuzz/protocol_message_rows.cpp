// "GetPublicNotice" replies of any shape through the reply parser and the message store's reply handling,
// which stores their rows in a store file in a temporary sandbox.
#include <cstddef>
#include <cstdint>

#include "fuzz/foundation_fuzz_sandbox.h"
#include "protocol/ModelMessage.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"

namespace {
// A sandbox of its own with a fresh store file, and a logged-in user whose rows the replies add.
bool setUp() {
    fuzz_sandbox::useOwnSandbox("protocol_message_rows_fuzz");
    ModelUserInfo::setUserInfoDic(fnd::Dictionary{{"mobileNo", "13800138000"}});
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = setUp();
    (void)ready;
    auto store = ModelMessage::shareModelMessage();
    store->handleReply(PyConn::parseReply(200, fnd::ByteView(data, size)));
    (void)ModelMessage::getMessageMaxCode(false);
    (void)ModelMessage::getNewMessage();
    // Every stored row read back and deleted, so that the store stays small from one input to the next.
    for (bool messages : {false, true}) {
        for (const auto& record : store->getMessageList(messages)) {
            (void)record->noticeTitle.size();
            store->dataUtil().deleteNSManagedObject(record);
        }
    }
    store->saveMsg();
    return 0;
}

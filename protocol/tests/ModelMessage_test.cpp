// The message store over a real SQLite file in the test's Documents: replies stored per user and kind,
// the highest-code keys, the pending callback, read state and deletion, and a restart.
#include "protocol/ModelMessage.h"

#include <gtest/gtest.h>

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kUserA = "13800138000";
constexpr const char* kUserB = "13900139000";

// Builds one entry as the service sends it. Type 1 is a notice and type 2 a message, which
// getMessageList selects with false and true. The codes used with it are mostly padded to eight
// digits, so that their order as text is also their order as numbers.
fnd::Value row(const char* type, const char* code, const char* time = "20261201093000") {
    return fnd::Value{{"type", type},
                      {"noticeCode", code},
                      {"noticeTitle", std::string("标题") + code},
                      {"noticeContent", std::string("内容") + code},
                      {"effectTime", time}};
}

// The defaults describe a successful reply. Both codes are parameters because rows are stored only
// if both are 0000.
fnd::Dictionary noticeReply(fnd::Array rows, const char* respCode = "0000", const char* resultCode = "0000") {
    return fnd::Dictionary{{"application", "GetPublicNotice"},
                           {"respCode", respCode},
                           {"respDesc", "查询失败"},
                           {"result", {{"resultCode", resultCode}}},
                           {"resultBean", fnd::Value(std::move(rows))}};
}

// Reduces records to their codes in list order, so that one comparison checks both content and
// sorting.
std::vector<std::string> messageCodes(const ModelMessage::Records& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r->noticeCode);
    return out;
}

class MessageStore : public ::testing::Test {
protected:
    // Rows and highest codes are kept under the phone number of the user logged in, so a user must
    // be set before anything is stored.
    void SetUp() override { logIn(kUserA); }
    static void logIn(const char* phone) { ModelUserInfo::setUserInfoDic(fnd::Dictionary{{"mobileNo", phone}}); }
    // The shared store, so that the static functions of ModelMessage see the rows the tests put in
    // through it.
    std::shared_ptr<ModelMessage> store = ModelMessage::shareModelMessage();
};

TEST_F(MessageStore, RepliesStoreRowsAndMoveOnlyTheFirstRowsKindsHighestCode) {
    using V = std::vector<std::string>;
    // The cases run in order on one store, so the expected lists grow from case to case, and a
    // case that must store nothing repeats the values before it. Inserting or moving a case
    // changes the expectations of those after it.
    struct Case {
        const char* name;
        fnd::Dictionary reply;
        V notices, messages;  // stored afterwards, highest code first
        // Only the first row moves a code, and only that of its own kind. In the mixed case the
        // notice code becomes 00000007, while message 00000009 is stored without touching the
        // message code. The next reply starts with message 00000003, so the message code becomes
        // 00000003 although 00000009 is in the store.
        const char* maxNotice;
        const char* maxMessage;
    } kCases[] = {
        {"a first notice reply", noticeReply({row("1", "00000005"), row("1", "00000004")}), V{"00000005", "00000004"}, V{},
         "00000005", ModelMessage::kNoCode},
        {"mixed kinds: every row, only the notice code", noticeReply({row("1", "00000007"), row("2", "00000009")}),
         V{"00000007", "00000005", "00000004"}, V{"00000009"}, "00000007", ModelMessage::kNoCode},
        {"the first row's code even when lower, and no duplicate check", noticeReply({row("2", "00000003"), row("2", "00000009")}),
         V{"00000007", "00000005", "00000004"}, V{"00000009", "00000009", "00000003"}, "00000007", "00000003"},
        {"other respCode", noticeReply({row("1", "00000099")}, "0012"), V{"00000007", "00000005", "00000004"},
         V{"00000009", "00000009", "00000003"}, "00000007", "00000003"},
        {"other resultCode", noticeReply({row("1", "00000099")}, "0000", "0001"), V{"00000007", "00000005", "00000004"},
         V{"00000009", "00000009", "00000003"}, "00000007", "00000003"},
        {"no rows", noticeReply({}), V{"00000007", "00000005", "00000004"}, V{"00000009", "00000009", "00000003"}, "00000007",
         "00000003"},
        {"another request", fnd::Dictionary{{"application", "UserLogin"}, {"respCode", "0000"}},
         V{"00000007", "00000005", "00000004"}, V{"00000009", "00000009", "00000003"}, "00000007", "00000003"},
    };
    EXPECT_EQ(ModelMessage::getMessageMaxCode(false), "00000000");
    EXPECT_EQ(ModelMessage::getMessageMaxCode(true), "00000000");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        store->handleReply(c.reply);
        EXPECT_EQ(messageCodes(store->getMessageList(false)), c.notices);
        EXPECT_EQ(messageCodes(store->getMessageList(true)), c.messages);
        EXPECT_EQ(ModelMessage::getMessageMaxCode(false), c.maxNotice);
        EXPECT_EQ(ModelMessage::getMessageMaxCode(true), c.maxMessage);
    }
    // The code lives in the user defaults under the phone number followed by _maxNotice, which
    // keeps it apart for each user.
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey(std::string(kUserA) + "_maxNotice"), "00000007");
    store->handleReply(std::nullopt);  // unreadable: ignored
    // Three notices and three messages, where the message stored twice counts twice.
    EXPECT_EQ(ModelMessage::newMessageCount(), 6u);
}

TEST_F(MessageStore, RowsAreReadByTypeAndCodesSortAsText) {
    store->saveMsgList(fnd::Array{
        fnd::Value{{"type", "1"}, {"noticeCode", "9"}, {"effectTime", "not a time"}, {"noticeTitle", 12}},
        fnd::Value{{"type", "1"}, {"noticeCode", "10"}},
        fnd::Value("not a row"),
        row("1", "8", "20261201093000"),
    });
    const auto notices = store->getMessageList(false);
    // Text order puts 9 before 8 and both before 10, since the first characters decide. The entry
    // that is no dictionary is stored as well, as a notice without a code, and the empty code
    // sorts last.
    ASSERT_EQ(messageCodes(notices), (std::vector<std::string>{"9", "8", "10", ""}));
    EXPECT_FALSE(notices[0]->effectTime) << "an unreadable time stores no date";
    EXPECT_EQ(notices[0]->noticeTitle, "") << "a title that is not text is left unset";
    ASSERT_TRUE(notices[1]->effectTime);
    EXPECT_EQ(fnd::DateFormatter::posix("yyyy-MM-dd HH:mm:ss").format(*notices[1]->effectTime), "2026-12-01 09:30:00");
    // This is the code of the first row as well as the highest in text order; the 10 would win
    // only if codes were compared as numbers.
    EXPECT_EQ(ModelMessage::getMessageMaxCode(false), "9");
    // A first row without a code leaves the stored code alone.
    store->saveMsgList(fnd::Array{fnd::Value{{"type", "1"}}});
    EXPECT_EQ(ModelMessage::getMessageMaxCode(false), "9");
}

TEST_F(MessageStore, ThePendingCallbackGetsTheFirstRowsKindOnceAfterStoredRows) {
    // One stored message gives newMessage something to hand over at once.
    store->saveMsgList(fnd::Array{row("2", "00000001")});
    std::vector<std::vector<std::string>> calls;
    // The fetch itself goes nowhere here: no server address is set, so only the stored list arrives.
    ModelMessage::newMessage(true, [&](const ModelMessage::Records& list) { calls.push_back(messageCodes(list)); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::vector<std::string>{"00000001"});

    // A reply without rows must not use up the pending callback, or the caller would never hear of
    // the rows that come later.
    store->handleReply(noticeReply({}));  // no rows: not called, still pending
    ASSERT_EQ(calls.size(), 1u);
    // The callback was registered for messages, but the list it gets follows the kind of the first
    // row, here a notice. The message in the same reply is stored and not handed over.
    store->handleReply(noticeReply({row("1", "00000002"), row("2", "00000003")}));  // the notice list, then cleared
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], std::vector<std::string>{"00000002"});
    // The callback was cleared after its one call, so this reply is stored without reaching it.
    store->handleReply(noticeReply({row("2", "00000004")}));
    EXPECT_EQ(calls.size(), 2u);

    // Registering hands over the stored notices at once, which is the third call. The callback is
    // then dropped by the next line, so the reply after it adds no fourth.
    ModelMessage::newMessage(false, [&](const ModelMessage::Records& list) { calls.push_back(messageCodes(list)); });
    ModelMessage::newMessage(false, nullptr);  // a call without a callback clears the pending one
    store->handleReply(noticeReply({row("1", "00000005")}));
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(MessageStore, UsersSeeOnlyTheirOwnRowsAndReadStateSurvivesLoginsAndARestart) {
    store->saveMsgList(fnd::Array{row("2", "00000003"), row("1", "00000002"), row("2", "00000001")});
    EXPECT_EQ(ModelMessage::newMessageCount(), 3u);
    EXPECT_TRUE(ModelMessage::getHaveNew());
    // Messages come before notices here, and among them the highest code gives the text.
    EXPECT_EQ(ModelMessage::getNewMessage(), "内容00000003");

    auto list = store->getAllNewMessageList();
    ASSERT_EQ(messageCodes(list), (std::vector<std::string>{"00000003", "00000002", "00000001"}));
    // The list holds pointers to the store's own records, so setting the flag changes the stored
    // record. saveMsg then writes it to the file.
    list[1]->read = true;  // opened, as the screens do
    store->saveMsg();
    store->deleteObject(list[2]);  // an unread one deleted
    // Three unread rows less one read and one deleted leave one.
    EXPECT_EQ(ModelMessage::newMessageCount(), 1u);

    // From here on the same store answers for another user, to whom the rows above must be
    // invisible.
    logIn(kUserB);
    EXPECT_EQ(ModelMessage::newMessageCount(), 0u);
    EXPECT_FALSE(ModelMessage::getHaveNew());
    EXPECT_TRUE(store->getMessageList(true).empty());
    EXPECT_EQ(ModelMessage::getNewMessage(), "");
    EXPECT_EQ(ModelMessage::getMessageMaxCode(true), "00000000") << "codes are per user";
    // Gives the second user a notice, which must not turn up in the first user's lists after the
    // login below.
    store->saveMsgList(fnd::Array{row("1", "00000008")});
    EXPECT_EQ(ModelMessage::getNewMessage(), "内容00000008") << "no messages: the newest notice";
    EXPECT_EQ(ModelMessage::newMessageCount(), 1u);

    logIn(kUserA);
    // A second store object has no records in memory, so what it returns must have been saved:
    // message 3 is still unread, notice 2 is read and therefore only in its full list, and message
    // 1 is gone.
    auto restarted = fnd::make<ModelMessage>();  // a later start reads the file afresh
    EXPECT_EQ(messageCodes(restarted->getAllNewMessageList()), std::vector<std::string>{"00000003"});
    EXPECT_EQ(messageCodes(restarted->getMessageList(false)), std::vector<std::string>{"00000002"});
    EXPECT_EQ(restarted->getMessageList(false)[0]->read, std::optional<bool>(true));
    // The first user's code is unchanged by the other login and by the deletion.
    EXPECT_EQ(ModelMessage::getMessageMaxCode(true), "00000003");
}

}  // namespace

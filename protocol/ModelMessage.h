#pragma once
// The server's notices and personal messages of the logged-in user, kept in the message store: fetched
// with "GetPublicNotice" from the highest code the user has of each kind, marked read by the screens, and
// counted for the badges. One shared object for the process; everything runs on the main thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpRequest.h"
#include "protocol/DataUtil.h"

class ModelMessage : public fnd::Object, public net::HttpRequestDelegate {
public:
    using Records = std::vector<std::shared_ptr<MessageList>>;
    // Receives a stored list of one kind.
    using Callback = std::function<void(const Records&)>;

    static constexpr const char* kNoCode = "00000000";

    ModelMessage();

    // Created once; creation opens the store and reads every record into its context.
    static std::shared_ptr<ModelMessage> shareModelMessage();
    DataUtil& dataUtil() { return *dataUtil_; }

    // The kind is messages (true) or public notices (false). Hands the callback what is stored now, keeps
    // it as the pending callback (nothing clears it) and asks the server for newer rows of that kind.
    static void newMessage(bool messages, Callback requestMessage);
    // Hands the callback, when there is one, the stored list of that kind.
    static void oldMessage(bool messages, const Callback& requestMessage);
    // Sends "GetPublicNotice" unless the business is switched off.
    void requestMessage(bool messages);
    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) override;
    // The reply handling after parsing: rows of a "0000" reply whose result is "0000" are stored, another
    // code is shown; a reply that is missing or of another request is ignored.
    void handleReply(const std::optional<fnd::Dictionary>& reply);
    // Stores the rows for the current user, the first row giving the kind whose highest code is updated
    // and whose list the pending callback receives.
    void saveMsgList(const fnd::Array& rows);

    // The current user's records of one kind, the highest code (as text) first.
    Records getMessageList(bool messages);
    // The current user's unread records of both kinds, the highest code first.
    Records getAllNewMessageList();
    size_t newMessageCount_() { return getAllNewMessageList().size(); }
    static size_t newMessageCount() { return shareModelMessage()->newMessageCount_(); }
    static bool getHaveNew() { return newMessageCount() != 0; }
    // The text of the newest message, else of the newest notice, else "".
    static std::string getNewMessage();
    // Deletes the record and saves.
    void deleteObject(const std::shared_ptr<MessageList>& record);
    // Saves the store when it has changes.
    void saveMsg();

    // The highest code of a kind for the current user, kept in user defaults ("<mobileNo>_maxMessage" or
    // "<mobileNo>_maxNotice"); kNoCode when none is stored.
    static void setMessageMaxCode(const std::string& code, bool messages);
    static std::string getMessageMaxCode(bool messages);

private:
    std::unique_ptr<DataUtil> dataUtil_;
    Callback newMessage_;  // the pending list callback
};

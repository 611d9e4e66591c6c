#pragma once
// The message centre's model in the least form the login needs: it asks the server for the notices or
// messages newer than the user's last ("GetPublicNotice"), keeps them in the message store, and counts the
// user's unread ones.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/net/HttpRequest.h"
#include "protocol/DataUtil.h"

class ModelMessage : public fnd::Object, public net::HttpRequestDelegate {
public:
    using Callback = std::function<void()>;

    static std::shared_ptr<ModelMessage> shareModelMessage();

    // The store, opened on first use (every record read once).
    DataUtil& dataUtil();

    // Sends "GetPublicNotice" for personal messages (true, "content_type" "2") or notices ("1") newer than
    // the highest code of that kind the user has; the callback runs once the reply is stored.
    static void newMessage(bool message, Callback requestMessage);
    // The logged-in user's unread messages and notices.
    static int newMessageCount();
    static bool getHaveNew() { return newMessageCount() != 0; }

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) override;

private:
    std::unique_ptr<DataUtil> dataUtil_;
    Callback requestMessage_;
};

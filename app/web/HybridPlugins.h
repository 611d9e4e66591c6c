#pragma once
// The application's plug-ins of the hybrid container: the session user, server requests through the
// request client, payment of an order through the payment flow, and the login panel and the home screen.
// Pages never receive the session token, and may send only the requests the settings list
// ("web.safeAjax.requests").
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/HybridPlugin.h"
#include "app/web/HybridContainer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Sync.h"
#include "protocol/RequestGate.h"

namespace road {
struct Reply;
}

class UserInfoClass : public HybridContainerPlugin {
public:
    static void registerClass();
    // OK with the session's user dictionary (without its token) when a user is logged in; else no answer.
    void getInfo(const HybridCommand& command);
    // The answer of getInfo, for any plug-in that gives it.
    static void answerSavedUser(HybridContainerPlugin& plugin, const std::string& callbackId);
    // The user dictionary a page may see.
    static fnd::Dictionary pageUserInfo(const fnd::Dictionary& session);
};

class ConnectionPlugin : public HybridContainerPlugin {
public:
    static constexpr double kStaleSeconds = 30;

    static void registerClass();
    void pluginInitialize() override;
    // Sends the request of the command's second argument; the reply answers the command's callback: OK with
    // the reply for "0000", error with the reply otherwise, error "Error" for a failure, an unusable reply,
    // an unlisted request or a missing field dictionary. Calls travel side by side, each its own kind.
    void safeAjax(const std::shared_ptr<HybridCommand>& command);

    size_t pendingCalls() const;

private:
    struct PendingCall {
        std::string kind;
        std::shared_ptr<HybridCommand> command;
        fnd::TimePoint sent;
    };
    // Removes and returns the call of that kind, if pending.
    std::optional<PendingCall> take(const std::string& kind);
    // Answers the call with its reply, then fails the calls that have waited too long.
    void answer(const std::string& kind, const road::Reply& reply);
    void fail(const HybridCommand& command);

    mutable fnd::Mutex poolLock_;
    std::vector<PendingCall> requestPoll_;
    RequestGate gate_;
    uint64_t calls_ = 0;
};

class SafePayClass : public HybridContainerPlugin, public HybridPlugin {
public:
    static void registerClass();
    // Pays the order of the command's first argument through the "app" (doPay) or "sdk" (doService) pay
    // URL; the page hears "successOrder();" or "cancelOrder();" when the payment ends.
    void doPay(const HybridCommand& command);
    void doService(const HybridCommand& command);
    void runScript(const std::string& script) override { evaluateScript(script); }

private:
    void payOn(const char* schemeName, const HybridCommand& command);
};

class WebAppContext : public HybridContainerPlugin {
public:
    static void registerClass();
    void login();
    void quite();
};

// Plug-ins the configuration may name whose methods do nothing.
class EventListener : public HybridContainerPlugin {};
class Analysis : public HybridContainerPlugin {};
class Progress : public HybridContainerPlugin {};
class NavigationClass : public HybridContainerPlugin {};
class MapPlugin : public HybridContainerPlugin {};

// Registers every plug-in class with the methods pages may call.
void registerHybridPlugins();

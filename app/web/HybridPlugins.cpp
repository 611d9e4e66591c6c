/*
 * Implements the native ends of page calls: reading the saved user, sending a listed request,
 * starting a payment through a URL, and opening the login panel or the home screen.
 * registerHybridPlugins must run before the container looks up a service, because the container
 * creates plug-ins by registered class name. Most handlers finish at once or answer from one
 * callback, whereas ConnectionPlugin keeps a locked list of the calls that still wait for a reply.
 * Other selectors are registered with empty bodies, so a page may call them without effect.
 */
#include "app/web/HybridPlugins.h"

#include <algorithm>
#include <mutex>

#include "app/VarnelAppDelegate.h"
#include "app/road/Request.h"
#include "app/web/WebSettings.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Registry.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/crypto/DictionaryUrlEncoding.h"

namespace {

// What the page receives when there is no reply dictionary to pass on.
constexpr const char* kError = "Error";

// The container passes the command as the single argument; at(0) relies on that.
std::shared_ptr<HybridCommand> commandOf(const fnd::Arguments& args) { return args.at(0).handleAs<HybridCommand>(); }

// Registers a plug-in method that takes the command.
template <class P, class F>
void method(fnd::Registry::ClassTable<P>& table, const char* selector, F fn) {
    // The handler is copied into the closure, because the table keeps it after registration
    // returns. It is skipped when the argument holds no command.
    table.method(selector, [fn](P& plugin, const fnd::Arguments& args) {
        if (auto command = commandOf(args)) fn(plugin, command);
    });
}

template <class P>
void emptyPlugin(const char* name, std::initializer_list<const char*> selectors) {
    auto table = fnd::Registry::define<P>(name);
    // The empty body still makes the registry report the selector as present, so the container
    // does not log the call as missing. The page's callback is not answered.
    for (const char* selector : selectors) table.method(selector, [](P&, const fnd::Arguments&) {});
}

}  // namespace

// --- UserInfoClass ---

void UserInfoClass::registerClass() {
    auto table = fnd::Registry::define<UserInfoClass>("UserInfoClass");
    method(table, "getInfo:", [](UserInfoClass& p, const std::shared_ptr<HybridCommand>& c) { p.getInfo(*c); });
}

// Works on a copy, so the session's own dictionary keeps its token while the page gets the rest.
fnd::Dictionary UserInfoClass::pageUserInfo(const fnd::Dictionary& session) {
    fnd::Dictionary user = session;
    user.remove("token");
    return user;
}

void UserInfoClass::getInfo(const HybridCommand& command) { answerSavedUser(*this, command.callbackId); }

// Static and open to any plug-in, so that getInfo: and WebAppContext's userCache: give the same
// answer. The plug-in is held weakly: if it is gone when the user arrives, nothing is sent.
void UserInfoClass::answerSavedUser(HybridContainerPlugin& plugin, const std::string& callbackId) {
    std::weak_ptr<HybridContainerPlugin> weak = plugin.weakPlugin();
    ModelUserInfo::oldUserInfo([weak, callbackId](const fnd::Dictionary& user) {
        if (auto self = weak.lock()) {
            self->sendPluginResult(HybridResult::success(fnd::Value(pageUserInfo(user))), callbackId);
        }
    });
}

// --- ConnectionPlugin ---

void ConnectionPlugin::registerClass() {
    auto table = fnd::Registry::define<ConnectionPlugin>("ConnectionPlugin");
    method(table, "safeAjax:", [](ConnectionPlugin& p, const std::shared_ptr<HybridCommand>& c) { p.safeAjax(c); });
}

void ConnectionPlugin::pluginInitialize() {
    std::lock_guard lock(poolLock_);
    requestPoll_.clear();
}

// Counts overdue calls too, until a later answer sweeps them out.
size_t ConnectionPlugin::pendingCalls() const {
    std::lock_guard lock(poolLock_);
    return requestPoll_.size();
}

void ConnectionPlugin::fail(const HybridCommand& command) {
    sendPluginResult(HybridResult::error(fnd::Value(kError)), command.callbackId);
}

// The page's dictionary is argument 1, and its "application" entry names the request. A missing
// dictionary, or a name that is not in the setting's list, fails before anything is sent.
void ConnectionPlugin::safeAjax(const std::shared_ptr<HybridCommand>& command) {
    const fnd::Dictionary* given = command->argumentAtIndex(1).dictionary();
    const std::vector<std::string> allowed = web::settingList("web.safeAjax.requests");
    const std::string name = given ? (*given)["application"].stringValue() : std::string();
    if (!given || std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
        fail(*command);
        return;
    }
    // The request client reads "token" and "phone" as session overrides and "sign" as the signed fields:
    // a page sets none of them.
    fnd::Dictionary fields = *given;
    for (const char* control : {"application", "token", "phone", "sign"}) fields.remove(control);
    // Each call is a kind of its own, so that calls of one request travel side by side; the page reads the
    // reply whatever its name, and only its code decides between OK and error.
    const std::string kind = name + "#" + std::to_string(++calls_);
    std::weak_ptr<ConnectionPlugin> weak = weakSelf<ConnectionPlugin>();
    // Both callbacks go through take, so whichever comes first answers the page and a second one
    // finds nothing. They carry the kind and a weak pointer, so neither keeps the plug-in alive.
    const bool sent = road::send(
        sharedSelf(), gate_, road::Request(name, std::move(fields)).unswitched().kind(kind).check(road::ReplyCheck({})),
        road::OnReply([weak, kind](const road::Reply& reply) {
            if (auto self = weak.lock()) self->answer(kind, reply);
        }),
        [weak, kind] {
            auto self = weak.lock();
            if (!self) return;
            if (auto call = self->take(kind)) self->fail(*call->command);
        });
    // A request that was not sent never enters the list, so it is failed here directly.
    if (!sent) {
        fail(*command);
        return;
    }
    std::lock_guard lock(poolLock_);
    // The time stored here is what the sweep in answer measures a call's age from.
    requestPoll_.push_back(PendingCall{kind, command, fnd::Clock::now()});
}

// Finds and removes the call in one locked step, which is what limits it to one answer. It is
// returned by value, so the caller can run page script with the lock released.
std::optional<ConnectionPlugin::PendingCall> ConnectionPlugin::take(const std::string& kind) {
    std::lock_guard lock(poolLock_);
    auto it = std::find_if(requestPoll_.begin(), requestPoll_.end(),
                           [&](const PendingCall& call) { return call.kind == kind; });
    if (it == requestPoll_.end()) return std::nullopt;
    PendingCall call = std::move(*it);
    requestPoll_.erase(it);
    return call;
}

void ConnectionPlugin::answer(const std::string& kind, const road::Reply& reply) {
    if (auto call = take(kind)) {
        // A reply without a dictionary gives the plain error text. One that has a dictionary but
        // did not pass is sent as an error with the whole dictionary, so the page can read the
        // details.
        if (!reply.dictionary) {
            fail(*call->command);
        } else {
            const fnd::Value message(*reply.dictionary);
            sendPluginResult(reply.passed() ? HybridResult::success(message) : HybridResult::error(message),
                             call->command->callbackId);
        }
    }
    // Calls that have waited too long are failed now; they are taken out under the lock and answered after.
    std::vector<PendingCall> stale;
    {
        std::lock_guard lock(poolLock_);
        // The sweep runs only when a reply is answered; there is no timer here, so an overdue call
        // waits until the next reply. A call sent exactly at the limit is kept.
        const fnd::TimePoint limit = fnd::Clock::now() - fnd::fromSeconds(kStaleSeconds);
        // Moves the calls to keep to the front in their old order; the rest are moved to stale and
        // their emptied places erased. A late reply to a swept call finds nothing in take, so the
        // page is not answered twice.
        auto keep = std::stable_partition(requestPoll_.begin(), requestPoll_.end(),
                                          [&](const PendingCall& call) { return call.sent >= limit; });
        std::move(keep, requestPoll_.end(), std::back_inserter(stale));
        requestPoll_.erase(keep, requestPoll_.end());
    }
    // Done without the lock, because fail runs script in the page and that could lead back to code
    // that takes the same lock.
    for (const PendingCall& call : stale) fail(*call.command);
}

// --- SafePayClass ---

void SafePayClass::registerClass() {
    auto table = fnd::Registry::define<SafePayClass>("SafePayClass");
    method(table, "doPay:", [](SafePayClass& p, const std::shared_ptr<HybridCommand>& c) { p.doPay(*c); });
    method(table, "doService:", [](SafePayClass& p, const std::shared_ptr<HybridCommand>& c) { p.doService(*c); });
    // Accepted from a page but without effect, and without an answer.
    table.method("callSafepayService:", [](SafePayClass&, const fnd::Arguments&) {});
}

// doPay and doService differ only in which of the delegate's schemes opens the payment.
void SafePayClass::doPay(const HybridCommand& command) { payOn("app", command); }

void SafePayClass::doService(const HybridCommand& command) { payOn("sdk", command); }

void SafePayClass::payOn(const char* schemeName, const HybridCommand& command) {
    // The order is argument 0 here, unlike in safeAjax. A missing order, delegate or scheme ends
    // the call without an answer to the page.
    const fnd::Dictionary* order = command.argumentAtIndex(0).dictionary();
    auto delegate = VarnelAppDelegate::defaultDelegate();
    if (!order || !delegate) return;
    const std::string scheme = delegate->schemes()[schemeName].stringValue();
    if (scheme.empty()) return;
    const std::string url = scheme + "://" + web::setting("web.hybrid.payHost") + "/pay?" +
                            DictionaryUrlEncoding::urlEncodedString(*order);
    delegate->handleOpenURL(url, std::dynamic_pointer_cast<HybridPlugin>(sharedSelf()));
}

// --- WebAppContext ---

void WebAppContext::registerClass() {
    auto table = fnd::Registry::define<WebAppContext>("WebAppContext");
    // login: and quite: ignore the command, since they answer nothing; userCache: needs it for the
    // callback id.
    table.method("login:", [](WebAppContext& p, const fnd::Arguments&) { p.login(); })
        .method("go:", [](WebAppContext&, const fnd::Arguments&) {})
        .method("quite:", [](WebAppContext& p, const fnd::Arguments&) { p.quite(); });
    method(table, "userCache:", [](WebAppContext& p, const std::shared_ptr<HybridCommand>& c) {
        UserInfoClass::answerSavedUser(p, c->callbackId);
    });
}

void WebAppContext::login() {
    if (auto delegate = VarnelAppDelegate::defaultDelegate()) delegate->showLoginPanel();
}

void WebAppContext::quite() {
    if (auto delegate = VarnelAppDelegate::defaultDelegate()) delegate->home();
}

// The names given here are what the plug-in settings must contain for pluginForService to create
// the class. Selectors end in a colon because the container adds one to the page's action, so one
// registered without it would not be found.
void registerHybridPlugins() {
    UserInfoClass::registerClass();
    ConnectionPlugin::registerClass();
    SafePayClass::registerClass();
    WebAppContext::registerClass();
    emptyPlugin<EventListener>("EventListener", {"addEventListener:", "removeEventListener:"});
    emptyPlugin<Analysis>("Analysis", {"event:", "jumpPage:"});
    emptyPlugin<Progress>("Progress", {"open:", "close:"});
    emptyPlugin<NavigationClass>(
        "NavigationClass",
        {"setDefaultBackFunction:", "setSlaverightTitle:", "setRightIcon:", "setLeftTitle:", "setLeftIcon:",
         "setCenterItemAction:", "setRightItemAction:", "setLeftItemAction:", "setCenterItemTitle:",
         "setRightItemTitle:", "pushWindow:", "popWindow:", "popToRoot:"});
    emptyPlugin<MapPlugin>("MapPlugin", {"location:", "route:"});
}

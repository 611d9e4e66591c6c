#pragma once
// The request client: the one road from a screen to the back-end server. A caller names a request
// ("application") and hands over its fields; the client wraps them in the signed "VoPay" envelope with
// the device, location and session attributes, encrypts the password and PIN fields the caller asks for,
// posts the text as the form field "requestXml" and returns at once. The reply reaches the sender's
// requestFinished on the main thread, where parseRequest turns it into one flat dictionary.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace net {
class HttpRequest;
class HttpRequestDelegate;
}
namespace ui {
class View;
}

// What a sender may offer besides the HTTP client's delegate calls: a loading view, which the client adds
// to the sender's view (when the sender is a view controller) and has removed when the request ends.
class LoadingViewHost {
public:
    virtual ~LoadingViewHost() = default;
    virtual std::shared_ptr<ui::View> getLoaddingView(const std::string& text) = 0;
    virtual void removeLoadding() = 0;
};

class PyConn {
public:
    // Class-wide settings, set at start-up and read under one lock.
    static std::string baseUrl();
    static void setBaseUrl(std::string url);
    static std::string signKey();
    static void setSignKey(std::string key);
    static std::string clientVersion();
    static void setClientVersion(std::string version);
    static std::string appUser();
    static void setAppUser(std::string user);

    // The device serial kept in the keychain (service: bundle identifier, account "_uuid"), made on first use.
    static std::string getAppUUID();
    // System version, model and name (without the characters !$&'()*+,-./:;=?@_~%#[]) joined by "|".
    static std::string OsTypeString();
    // "03" for the partner edition's bundle, "04" for internal builds, else "01".
    static std::string ClientTypeCode();

    // The password block before encryption: "00000000", the length as "%02d", the password, date, time, phone.
    static std::string PasswordBlock(std::string_view password, std::string_view transDate,
                                     std::string_view transTime, std::string_view phone);
    // The PIN block before encryption: "FFFFFFFF", the card field, the PIN, date and time.
    static std::string CardPinBlock(std::string_view card, std::string_view pin, std::string_view transDate,
                                    std::string_view transTime);
    // A card number cut to its last 16 characters or filled on the left with "0" to 16.
    static std::string CardField(std::string_view cardNo);

    // The fields of a request that carry a full card number or a card data string, and an identity number
    // sent beside them: they always go encrypted under the card key (GlobalInfo::EnCodeCardData), whatever
    // "encodetype" says. `pin` names a field that carries a card's PIN or password: it goes as a PIN block
    // led by the card field of the number in `pinCard`. An empty value is sent empty; a value that cannot
    // be encrypted refuses the request.
    struct CardDataFields {
        std::string_view request;
        std::vector<std::string_view> encrypted;
        std::string_view pin;
        std::string_view pinCard;
    };
    static const std::vector<CardDataFields>& cardDataFields();
    // The request parameter naming, comma-separated, further fields of this one request that hold a full card
    // number (a field whose meaning depends on the business, such as an order's description): they go
    // encrypted as the table's fields do. The parameter itself is never sent.
    static constexpr const char* kCardNumberFields = "encodecard";

    // The signed envelope of one request, ready to post.
    struct SignedRequest {
        std::string application;                 // the bare request name
        std::string requestXml;                  // the text that is sent
        std::optional<std::string> loadingText;  // "obj_loading", when given
        // The session (ModelUserInfo::session) whose number and token the envelope carries; nothing when
        // it carries the caller's own or none.
        std::optional<uint64_t> session;
    };
    // Why a request was refused: the field (or envelope attribute) that refused it, by the name it is sent under
    // (empty for a name that is no text at all), and whether its text holds a character a request cannot carry;
    // otherwise its value is no text, its name no element name, or it cannot be encrypted. Never its value.
    struct Refusal {
        std::string field;
        bool uncarried = false;
    };
    // What the person reads of a refusal, naming the field that refused it: a text a request cannot carry
    // ("信息含有无效字符（title）"), or one it cannot send otherwise ("信息无法发送（cardNo）").
    static constexpr const char* kInvalidText = "信息含有无效字符";
    static constexpr const char* kUnsendable = "信息无法发送";
    static std::string refusalText(const Refusal& refusal);
    // Builds and signs the envelope. Values that are numbers or booleans are sent as their text; nothing
    // when a value is of another kind, holds a character a request cannot carry or cannot be encrypted, or a
    // field name cannot be an element name (the request is refused, and `refusal` says why).
    static std::optional<SignedRequest> buildRequest(const fnd::Dictionary& params, Refusal* refusal = nullptr);

    // Builds, signs and posts; returns the running request (nothing when the request was refused). The
    // sender receives requestFinished/requestFailed when it is a net::HttpRequestDelegate, and its loading
    // view when it is a LoadingViewHost. A reply to a request sent under a session that has since ended
    // is dropped: the sender hears requestFailed, as for a request without a reply, and nothing is shown.
    static std::shared_ptr<net::HttpRequest> AsyncRequest(const std::shared_ptr<fnd::Object>& sender,
                                                          const std::string& url, const fnd::Dictionary& params);
    // Where a request's outcome goes besides its sender, and how long it may take.
    struct Delivery {
        // Hears requestFinished/requestFailed in the sender's place (the sender still shows the loading view
        // and is told of a failed connection); held until the request has ended.
        std::shared_ptr<net::HttpRequestDelegate> replies;
        // The request's own time-out; the client's default without one.
        std::optional<fnd::Duration> timeout;
        // A charge's request: its reply reaches `replies` whatever session is current when it comes, and a
        // failure shows nothing here (the charge's own course tells each end).
        bool charge = false;
        // Hears why the request was refused, before nothing is returned; the sender is told nothing here. Without
        // it (a sender with nobody to tell: the user's information, the messages), the refusal is logged with the
        // request's name.
        std::function<void(const Refusal&)> refused;
    };
    static std::shared_ptr<net::HttpRequest> AsyncRequest(const std::shared_ptr<fnd::Object>& sender,
                                                          const std::string& url, const fnd::Dictionary& params,
                                                          Delivery delivery);
    // The same with the fields as a value/key list (see DictionaryAdditions::dictionaryWithVaParam).
    static std::shared_ptr<net::HttpRequest> AsyncRequest(const std::shared_ptr<fnd::Object>& sender,
                                                          const std::string& url, const fnd::Value& first,
                                                          std::initializer_list<fnd::Value> rest);

    // The reply dictionary of a finished request, or nothing when the reply cannot be used (status other
    // than 200, no XML, no "application" attribute); networkError has then been called.
    static std::optional<fnd::Dictionary> parseRequest(const net::HttpRequest& request);
    // The same over a status and a body, without telling anybody.
    static std::optional<fnd::Dictionary> parseReply(int status, fnd::ByteView body);
    // Tells the application delegate of an unusable reply; it shows nothing without a screen.
    static void networkError();
};

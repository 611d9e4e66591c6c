/*
 * Turns a dictionary of fields into a signed XML envelope, posts it and reads the reply back into
 * a dictionary. buildRequest adds device, settings and session data, encrypts passwords, PINs and
 * card fields, and either yields the envelope or refuses. AsyncRequest posts the envelope and ties
 * it to the session it was built under, so that a late reply does not act on a later login. The
 * receiver of a finished request passes it to parseRequest. Class settings are shared under a lock
 * and copied once for each build.
 */
#include "protocol/PyConn.h"

#include <climits>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "common/MsgHelp.h"
#include "common/ZkLocation.h"
#include "platform/device/Keychain.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Thread.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/DictionaryAdditions.h"
#include "protocol/DeviceAdditions.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/RequestText.h"
#include "protocol/SessionListeners.h"
#include "protocol/StringAdditions.h"
#include "protocol/TransLogo.h"
#include "protocol/crypto/DictionaryUrlEncoding.h"
#include "protocol/crypto/StringEncryption.h"

namespace {

constexpr const char* kLogTag = "PyConn";

struct ClassSettings {
    std::string baseUrl;
    std::string signKey;
    std::string clientVersion;
    std::string appUser;
};

// Not recursive: a setter must not call a getter while it holds this lock, since snapshot takes it
// too.
std::mutex& settingsLock() {
    static std::mutex m;
    return m;
}

ClassSettings& classSettings() {
    static ClassSettings s;
    return s;
}

// Copies all four settings under one lock, so a request never mixes values from before and after a
// single setter's write.
ClassSettings snapshot() {
    std::lock_guard lock(settingsLock());
    return classSettings();
}

// An unset entry reads as an empty text, which ClientTypeCode treats as not configured.
std::string setting(std::string_view key) { return fnd::Settings::current().text(key).value_or(std::string()); }

// --- Envelope text ---

void appendEscaped(std::string& out, std::string_view text, bool attribute) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // Escaped in elements and attributes alike, because an XML parser turns a bare
            // carriage return into a line feed and the value would arrive changed.
            case '\r': out += "&#13;"; break;
            // The attributes are written between double quotes, so only there would a quote end
            // the value early.
            case '"':
                if (attribute) {
                    out += "&quot;";
                } else {
                    out += c;
                }
                break;
            // A parser turns raw line feeds and tabs in an attribute into spaces; in element text
            // they survive and stay as they are.
            case '\n':
                if (attribute) {
                    out += "&#10;";
                } else {
                    out += c;
                }
                break;
            case '\t':
                if (attribute) {
                    out += "&#9;";
                } else {
                    out += c;
                }
                break;
            default: out += c;
        }
    }
}

// Field names become element names, so they must be XML names.
bool isElementName(std::string_view name) {
    if (name.empty() || !requestCarries(name)) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // Bytes from 0x80 up belong to multi-byte UTF-8 characters and pass as letters without a
        // closer look.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        // Digits, "-" and "." are accepted from the second byte on: "a1" passes, "1a" does not.
        if (!(letter || (i > 0 && other))) return false;
    }
    return true;
}

// A missing key and a value that is no text both give an empty text, so callers cannot tell them
// apart.
std::string text(const fnd::Dictionary& d, std::string_view key) {
    const std::string* t = d[key].text();
    return t ? *t : std::string();
}

}  // namespace

// --- Class settings ---

std::string PyConn::baseUrl() { return snapshot().baseUrl; }
void PyConn::setBaseUrl(std::string url) {
    std::lock_guard lock(settingsLock());
    classSettings().baseUrl = std::move(url);
}
std::string PyConn::signKey() { return snapshot().signKey; }
void PyConn::setSignKey(std::string key) {
    std::lock_guard lock(settingsLock());
    classSettings().signKey = std::move(key);
}
std::string PyConn::clientVersion() { return snapshot().clientVersion; }
void PyConn::setClientVersion(std::string version) {
    std::lock_guard lock(settingsLock());
    classSettings().clientVersion = std::move(version);
}
std::string PyConn::appUser() { return snapshot().appUser; }
void PyConn::setAppUser(std::string user) {
    std::lock_guard lock(settingsLock());
    classSettings().appUser = std::move(user);
}

// --- Device identity ---

std::string PyConn::getAppUUID() {
    dev::Keychain keychain;
    const std::string service = fnd::Bundle::identifier();
    std::string serial;
    // An empty stored serial counts as none, and a new one is made.
    if (keychain.copyPassword(service, "_uuid", serial) == dev::KeychainStatus::Success && !serial.empty()) {
        return serial;
    }
    try {
        serial = fnd::crypto::uuidV4();
    } catch (const std::exception&) {
        serial.clear();  // no random source: the shared device identifier stands in
    }
    if (serial.empty()) serial = fnd::DeviceInfo::identifierForVendor();
    // Stored whichever source it came from, so later calls answer the same serial as long as the
    // keychain keeps it. The result of the write is not looked at.
    keychain.setPassword(service, "_uuid", serial);
    return serial;
}

std::string PyConn::OsTypeString() {
    // These characters are dropped from the device name, spaces are kept: "My-Phone (2)" becomes
    // "MyPhone 2".
    static constexpr std::string_view kRemoved = "!$&'()*+,-./:;=?@_~%#[]";
    std::string name;
    for (char c : fnd::DeviceInfo::name()) {
        if (kRemoved.find(c) == std::string_view::npos) name += c;
    }
    return fnd::DeviceInfo::systemVersion() + "|" + fnd::DeviceInfo::model() + "|" + name;
}

std::string PyConn::ClientTypeCode() {
    const std::string bundle = fnd::Bundle::identifier();
    const std::string partner = setting("protocol.partnerBundleIdentifier");
    const std::string internal = setting("protocol.internalBundleIdentifier");
    // The partner identifier must match whole and is asked first; the internal one need only occur
    // within the bundle identifier. The checks for empty keep an unset setting from deciding the
    // code.
    if (!partner.empty() && bundle == partner) return "03";
    if (!internal.empty() && fnd::text::contains(bundle, internal)) return "04";
    return "01";
}

// --- Envelope ---

std::string PyConn::PasswordBlock(std::string_view password, std::string_view transDate, std::string_view transTime,
                                  std::string_view phone) {
    // The length counts UTF-16 units, padded to two digits: a six-letter password gives eight
    // zeros, "06", the password, then date, time and phone. The date and time must be the ones
    // sent as "transDate" and "transTime", which is why buildRequest passes them in.
    return "00000000" + fnd::format("%02d", static_cast<long long>(fnd::text::utf16Length(password))) +
           std::string(password) + std::string(transDate) + std::string(transTime) + std::string(phone);
}

std::string PyConn::CardPinBlock(std::string_view card, std::string_view pin, std::string_view transDate,
                                 std::string_view transTime) {
    // Unlike the password block this holds no length. For cards the number comes from CardField
    // and so is 16 units long; for a bank password the order id stands there at its own length.
    return "FFFFFFFF" + std::string(card) + std::string(pin) + std::string(transDate) + std::string(transTime);
}

// Brings a card number to exactly 16 UTF-16 units, keeping its end: "1234567890123456789" becomes
// "4567890123456789", and a 14-digit number gets two zeros in front. An empty number becomes 16
// zeros.
std::string PyConn::CardField(std::string_view cardNo) {
    const size_t n = fnd::text::utf16Length(cardNo);
    if (n > 16) return fnd::text::substringFrom(cardNo, n - 16);
    return std::string(16 - n, '0') + std::string(cardNo);
}

// Each row holds a request name, the fields to encrypt as card data, the field with a PIN if there
// is one, and the field whose number leads that PIN's block. buildRequest looks rows up by the
// exact request name, so a new request with card data needs a row here or must name its fields
// under kCardNumberFields.
const std::vector<PyConn::CardDataFields>& PyConn::cardDataFields() {
    static const std::vector<CardDataFields> kFields = {
        {"DravikCardPay", {"cardInfo"}, {}, {}},
        {"BankCardBalance", {"cardInfo"}, {}, {}},
        {"HXNoCardPay", {"blesstype"}, "sendword", "blesstype"},
        {"UserCardBind", {"cardNo"}, "cardPassword", "cardNo"},
        {"BankCardBind", {"accountNo"}, {}, {}},
        {"SetDefaultBankCard", {"cardNo"}, {}, {}},
        {"DeletePayCreditCard", {"cardNo"}, {}, {}},
        {"SavePayCreditCard", {"cardNo", "idNumber"}, {}, {}},
        {"QueryCreditInfo", {"accountNo"}, {}, {}},
        {"VipCertificat", {"cardIdx", "certPid"}, {}, {}},
    };
    return kFields;
}

// Works on a copy of the fields and takes out what is only meant for this method, so that what
// remains becomes the envelope's child elements. The order of the steps matters: the phone must be
// settled before the password blocks, date and time before each block, and all encryption before
// the envelope and its digest. On failure it returns nothing and fills the refusal when the caller
// gave one; no partly built request gets out.
std::optional<PyConn::SignedRequest> PyConn::buildRequest(const fnd::Dictionary& params, Refusal* refusal) {
    const ClassSettings settings = snapshot();
    // A refusal names its field only by a name a message can show.
    auto refuse = [refusal](std::string field, bool uncarried) -> std::optional<SignedRequest> {
        if (!requestCarries(field)) field.clear();
        if (refusal) *refusal = Refusal{std::move(field), uncarried};
        return std::nullopt;
    };

    // 1. A copy of the fields, every value as text.
    fnd::Dictionary p;
    for (const auto& [key, value] : params) {
        // Later steps rely on this: the envelope dereferences each value's text without a check. A
        // number 5 becomes "5"; a null, list or dictionary refuses the request.
        if (value.isText()) {
            p.set(key, value);
        } else if (value.isNumber() || value.isBool()) {
            p.set(key, fnd::Value(value.stringValue()));
        } else {
            fnd::Log::warning(kLogTag, "request refused: field \"" + key + "\" is not a text");
            return refuse(key, false);
        }
    }

    // 3-4. Root attributes 1 to 11.
    SignedRequest out;
    // Taken out of the fields because it travels as a root attribute: "BankCardBind" is sent as
    // "BankCardBind.Req". Card rows and the Mall test below use the name without the suffix.
    out.application = text(p, "application");
    p.remove("application");
    const std::string serial = getAppUUID();
    auto location = ZkLocation::sharedZkLocation();
    // A vector rather than a dictionary, so the attributes are written in the order listed here,
    // with phone and token appended last.
    std::vector<std::pair<std::string, std::string>> attributes = {
        {"application", out.application + ".Req"},
        {"version", settings.clientVersion},
        {"osType", OsTypeString()},
        {"clientType", ClientTypeCode()},
        {"appUser", settings.appUser},
        {"userIP", DeviceAdditions::ipWWWAdress()},
        {"mobileSerialNum", serial},
        {"c_latitude", location->latitudeStr()},
        {"c_longitude", location->longitudeStr()},
        {"c_area", location->address()},
        {"c_postcode", location->postalCode()},
    };

    // 5. Loading text.
    if (const fnd::Value* loading = p.find("obj_loading")) {
        // Presence counts, not content: an empty loading text still asks for the loading view.
        out.loadingText = loading->stringValue();
        p.remove("obj_loading");
    }

    // The fields the caller names as holding a card number (see below); the name list is never sent.
    std::vector<std::string> named;
    if (const fnd::Value* names = p.find(kCardNumberFields)) {
        for (std::string& name : fnd::text::split(names->stringValue(), ",")) {
            if (!name.empty()) named.push_back(std::move(name));
        }
        p.remove(kCardNumberFields);
    }

    // 6. Mall block: the signed fields travel inside "parameter", under a digest of their own.
    if (out.application.starts_with("Mall")) {
        fnd::Dictionary mall{{"version", settings.clientVersion}, {"osType", "01"}, {"uuid", serial}};
        std::vector<std::string> signedFields;
        if (const fnd::Value* sign = p.find("sign")) {
            // "sign" comes in as a comma-separated list of field names and is taken out here,
            // since the same key holds the digest a few lines on.
            for (std::string& name : fnd::text::split(sign->stringValue(), ",")) {
                if (!name.empty()) signedFields.push_back(std::move(name));
            }
            p.remove("sign");
        }
        // The digest covers the version, "01", the serial, the URL-encoded signed values in the
        // order the caller listed them, then the configured text. A listed field that is missing
        // adds nothing. Reordering any part changes the digest.
        std::string digestInput = settings.clientVersion + "01" + serial;
        for (const std::string& name : signedFields) digestInput += GlobalInfo::encodeurl(text(p, name));
        digestInput += setting("protocol.mallDigestText");
        p.set("sign", fnd::Value(GlobalInfo::MD5(digestInput)));
        // Copies all remaining fields, the fresh digest among them, so "parameter" is complete. A
        // caller's field named "version", "osType" or "uuid" replaces the one set above.
        for (const auto& [key, value] : p) mall.set(key, value);
        p.set("parameter", fnd::Value(DictionaryUrlEncoding::urlEncodedString(mall)));
        // Step 7 takes a token it finds among the fields in place of the logged-in user's, and
        // "phone" along with it.
        p.set("token", "0003");
        p.remove("sign");
        // Signed fields now travel inside "parameter" only, while the unsigned ones stay as
        // elements of their own too.
        for (const std::string& name : signedFields) p.remove(name);
    }

    // 7. Session attributes 12 and 13.
    std::string phone = "0000", token = "0000";
    // A token among the fields comes first, with the phone beside it or an empty one. No session
    // number is set in this case, so AsyncRequest does not tie the reply to a login.
    if (p.contains("token")) {
        token = text(p, "token");
        phone = text(p, "phone");
        p.remove("token");
        p.remove("phone");
    } else if (ModelUserInfo::userDidLogin()) {
        // Read before the number and token. If the login changes in between, the request carries
        // the older session number and its reply counts as stale; read afterwards, an old token
        // could pass for the new session.
        const uint64_t session = ModelUserInfo::session();
        const fnd::Value mobile = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo");
        // Without a mobile number both attributes stay "0000" and the request belongs to no
        // session.
        if (!mobile.isNilOrNull()) {
            phone = mobile.stringValue();
            token = ModelUserInfo::valueOfUserInfoDicForKey("token").stringValue();
            out.session = session;
        }
    }
    attributes.emplace_back("phone", phone);
    attributes.emplace_back("token", token);

    // 8. Date and time of the request, in the device's time zone, always with the Gregorian calendar.
    // The formatters are made once: each follows the device's time zone as it changes.
    static const fnd::DateFormatter kTransDate = fnd::DateFormatter::posix("yyyyMMdd");
    static const fnd::DateFormatter kTransTime = fnd::DateFormatter::posix("HHmmss");
    // One clock reading serves both texts, so a request made at midnight cannot pair the old date
    // with the new time.
    const fnd::Date now = fnd::Clock::date();
    const std::string transDate = kTransDate.format(now);
    const std::string transTime = kTransTime.format(now);
    // Overwrites any date or time the caller passed, since the blocks below are built with these.
    p.set("transDate", fnd::Value(transDate));
    p.set("transTime", fnd::Value(transTime));

    // 9. Trace number.
    if (!p.contains("transLogNo")) p.set("transLogNo", fnd::Value(TransLogo::getTransLogo()));

    // 10. Password blocks.
    if (text(p, "encodetype") == "userpassword") {
        // Either field may be missing; one that is present is encrypted even when it is empty. The
        // phone in the block is the one settled in step 7.
        for (const char* field : {"password", "newPassword"}) {
            if (const fnd::Value* value = p.find(field)) {
                const std::string block = PasswordBlock(value->stringValue(), transDate, transTime, phone);
                p.set(field, fnd::Value(GlobalInfo::EnCodeRegistPassword(block)));
            }
        }
        // Removed because it only steers this step and would otherwise be sent as a field.
        p.remove("encodetype");
    }

    // 11. PIN block.
    bool pinEncrypted = false;
    if (p.contains("cardPassword")) {
        const std::string pin = text(p, "cardPassword");
        if (text(p, "encodetype") == "cardpassword") {
            // "cardNo" leads the block when it is present, even if empty; "cardInfo" stands in
            // only when it is absent.
            const std::string card = p.contains("cardNo") ? text(p, "cardNo") : text(p, "cardInfo");
            const std::string block = CardPinBlock(CardField(card), pin, transDate, transTime);
            p.set("cardPassword", fnd::Value(GlobalInfo::EnCodeCardPassword(block)));
            // Besides keeping the marker out of the envelope, this stops the next test from
            // matching and encrypting the PIN a second time.
            p.remove("encodetype");
            pinEncrypted = true;
        }
        if (text(p, "encodetype") == "bankpassword") {
            // The order id takes the card number's place and is neither cut nor padded.
            const std::string block = CardPinBlock(text(p, "orderId"), pin, transDate, transTime);
            p.set("cardPassword", fnd::Value(GlobalInfo::EnCodeCardPassword(block)));
            p.remove("encodetype");
            pinEncrypted = true;
        }
    }

    // Card numbers, card data and the PINs that travel beside them, for the requests that carry them: the
    // PIN block first, while the number that leads it is still plain. The caller may name more such fields.
    std::vector<CardDataFields> cardFields;
    for (const CardDataFields& entry : cardDataFields()) {
        if (entry.request == out.application) cardFields.push_back(entry);
    }
    if (!named.empty()) cardFields.push_back(CardDataFields{out.application, {named.begin(), named.end()}, {}, {}});
    for (const CardDataFields& entry : cardFields) {
        // pinEncrypted matters for "UserCardBind", whose row names "cardPassword": with an
        // "encodetype" handled above the PIN is already a cipher and must not be encrypted again.
        if (!entry.pin.empty() && !(entry.pin == "cardPassword" && pinEncrypted)) {
            if (const std::string pin = text(p, entry.pin); !pin.empty()) {
                // In "HXNoCardPay" the block for "sendword" is led by "blesstype", which the loop
                // below encrypts. In the other order CardField would cut the last 16 units out of
                // a cipher.
                const std::string block = CardPinBlock(CardField(text(p, entry.pinCard)), pin, transDate, transTime);
                const std::string cipher = GlobalInfo::EnCodeCardPassword(block);
                // An empty cipher means the encryption failed. The request is refused, so the
                // plain PIN is not sent in its place.
                if (cipher.empty()) {
                    fnd::Log::warning(kLogTag, "request refused: a PIN field cannot be encrypted");
                    return refuse(std::string(entry.pin), false);
                }
                p.set(std::string(entry.pin), fnd::Value(cipher));
            }
        }
        for (std::string_view field : entry.encrypted) {
            const std::string plain = text(p, field);
            // An empty or missing field is left as it is, so an optional field does not cause a
            // refusal.
            if (plain.empty()) continue;
            const std::string cipher = GlobalInfo::EnCodeCardData(plain);
            if (cipher.empty()) {
                fnd::Log::warning(kLogTag, "request refused: field \"" + std::string(field) + "\" cannot be encrypted");
                return refuse(std::string(field), false);
            }
            p.set(std::string(field), fnd::Value(cipher));
        }
    }

    // 12. The envelope with the sign key in its last child. Nothing goes out that the back end cannot read: a text
    // XML cannot carry refuses the whole request, named by its field only (the value may be a card's or a person's).
    const std::string root = GlobalInfo::xmlRoot();
    std::string xml;
    xml.reserve(1024);
    xml += '<';
    xml += root;
    for (const auto& [name, value] : attributes) {
        // Attributes are checked like fields, since they also hold outside text such as the device
        // name and the address.
        if (!requestCarries(value)) {
            fnd::Log::warning(kLogTag, "request refused: attribute \"" + name + "\" holds a character a request cannot carry");
            return refuse(name, true);
        }
        xml += ' ';
        xml += name;
        xml += "=\"";
        appendEscaped(xml, value, true);
        xml += '"';
    }
    xml += '>';
    for (const auto& [key, value] : p) {
        // The key becomes a tag name and cannot be escaped, so a bad one has to be refused. The
        // log line leaves the name out.
        if (!isElementName(key)) {
            fnd::Log::warning(kLogTag, "request refused: field name is not an element name");
            return refuse(key, false);
        }
        // The dereference holds because step 1 let only texts in and the later steps set only
        // texts.
        if (!requestCarries(*value.text())) {
            fnd::Log::warning(kLogTag, "request refused: field \"" + key + "\" holds a character a request cannot carry");
            return refuse(key, true);
        }
        xml += '<';
        xml += key;
        xml += '>';
        appendEscaped(xml, *value.text(), false);
        xml += "</";
        xml += key;
        xml += '>';
    }
    // Built apart so the very same characters can be found again in step 13. The key is escaped
    // like any other text, or an "&" in it would break the envelope.
    std::string keyElement = "<sign>";
    appendEscaped(keyElement, settings.signKey, false);
    keyElement += "</sign>";
    xml += keyElement;
    xml += "</";
    xml += root;
    xml += '>';

    // 13. The digest over the URL-encoded text, spaces as "+"; it replaces the key in what is sent.
    const std::string encoded = fnd::text::replaceAll(StringAdditions::URLEncodedString(xml), "%20", "+");
    // Taken while the envelope still holds the key. What is sent differs from what was digested in
    // this one element, so any other edit to the envelope after this point would make the digest
    // wrong.
    const std::string digest = fnd::text::uppercase(StringEncryption::md5(encoded));
    out.requestXml = fnd::text::replaceAll(xml, keyElement, "<sign>" + digest + "</sign>");
    return out;
}

// --- Replies ---

namespace {

// Owns a parsed document and frees it at the end of its scope; nodes taken from it must not be
// used after that. Copying is forbidden because two owners would free it twice. A failed parse
// leaves no document, and root() then answers null.
struct XmlDoc {
    xmlDocPtr doc = nullptr;
    explicit XmlDoc(std::string_view bytes) {
        // The parser's global state is set up once, before any thread parses.
        static const bool initialised = (xmlInitParser(), true);
        (void)initialised;
        // libxml takes the length as an int, so a larger text stays unparsed and reads as a failed
        // parse.
        if (bytes.size() > size_t(INT_MAX)) return;
        // No network, no entity substitution, no DTD loading; white-space-only text between elements dropped.
        doc = xmlReadMemory(bytes.data(), int(bytes.size()), "reply.xml", nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    }
    ~XmlDoc() {
        if (doc) xmlFreeDoc(doc);
    }
    XmlDoc(const XmlDoc&) = delete;
    XmlDoc& operator=(const XmlDoc&) = delete;
    xmlNodePtr root() const { return doc ? xmlDocGetRootElement(doc) : nullptr; }
};

std::string name(xmlNodePtr node) { return node->name ? reinterpret_cast<const char*>(node->name) : ""; }

// Gathers the text of the node and of everything below it: an element holding "x" and a nested
// element with "y" gives "xy". libxml allocates the result, so it is copied and released here.
std::string content(xmlNodePtr node) {
    xmlChar* c = xmlNodeGetContent(node);
    std::string out = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return out;
}

fnd::Dictionary attributesOf(xmlNodePtr node) {
    fnd::Dictionary out;
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
        // libxml answers null for an attribute without a value, which becomes an empty text. The
        // last argument has entities replaced by their characters.
        xmlChar* v = xmlNodeListGetString(node->doc, a->children, 1);
        out.set(a->name ? reinterpret_cast<const char*>(a->name) : "", fnd::Value(v ? reinterpret_cast<const char*>(v) : ""));
        xmlFree(v);
    }
    return out;
}

// Document order walk: the first element named "result", and every element child of an element named
// "body" (the queries "//result" and "//body/*").
void collect(xmlNodePtr node, bool parentIsBody, xmlNodePtr& firstResult, std::vector<xmlNodePtr>& records) {
    // Goes through siblings in a loop and recurses only into children, so the call depth follows
    // the nesting and not the number of records.
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        const std::string n = name(node);
        if (!firstResult && n == "result") firstResult = node;
        if (parentIsBody) records.push_back(node);
        // The flag holds for direct children only: in a body with a "row" that contains a "cell",
        // "row" is a record and "cell" is not.
        collect(node->children, n == "body", firstResult, records);
    }
}

}  // namespace

// Flattens a reply into one dictionary: root attributes first, then the text of each child
// element, then the unpacked "data", each layer replacing entries of the same name. Nothing is
// returned for a status other than 200, a body that is no XML or a root without "application". A
// payload that cannot be read is no failure; the envelope's fields are returned as they are.
std::optional<fnd::Dictionary> PyConn::parseReply(int status, fnd::ByteView body) {
    if (status != 200) return std::nullopt;
    const XmlDoc reply(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    const xmlNodePtr root = reply.root();
    if (!root) return std::nullopt;

    fnd::Dictionary d = attributesOf(root);
    const fnd::Value* application = d.find("application");
    if (!application) return std::nullopt;
    // "BankCardBind.Rsp" becomes "BankCardBind", the name the request was made with, so receivers
    // can compare the two.
    const std::string name = fnd::text::replaceAll(application->stringValue(), ".Rsp", "");
    d.set("application", fnd::Value(name));
    for (xmlNodePtr child = root->children; child; child = child->next) {
        // The leading :: is needed because the local text "name" hides the helper function.
        if (child->type == XML_ELEMENT_NODE) d.set(::name(child), fnd::Value(content(child)));
    }

    // Only a "json" data type or a Mall reply has its "data" unpacked; other replies end here with
    // "data" still a text.
    if (text(d, "dataType") != "json" && !name.starts_with("Mall")) return d;

    const std::string data = text(d, "data");
    // The first character decides: "<" means XML, anything else is tried as JSON. A leading space
    // before "<" therefore leads to the JSON reading.
    if (!data.empty() && data[0] != '<') {
        if (auto json = fnd::Json::read(data); json && json->isDictionary()) {
            // Payload entries win over the envelope's, so a "respCode" inside the JSON replaces
            // the outer one.
            for (const auto& [key, value] : *json->dictionary()) d.set(key, value);
        }
        return d;
    }
    if (data.empty()) return d;
    const XmlDoc payload(data);
    if (!payload.root()) return d;
    xmlNodePtr firstResult = nullptr;
    std::vector<xmlNodePtr> records;
    collect(payload.root(), false, firstResult, records);
    // Records are keyed by element name, so of several with the same name the last one stays, and
    // a record named "result" replaces the first result found. Only attributes are kept, not the
    // records' text.
    fnd::Dictionary merge;
    if (firstResult) merge.set("result", fnd::Value(attributesOf(firstResult)));
    for (xmlNodePtr record : records) merge.set(::name(record), fnd::Value(attributesOf(record)));
    for (const auto& [key, value] : merge) d.set(key, value);
    return d;
}

void PyConn::networkError() {
    if (auto app = AppDelegateServices::defaultDelegate()) app->connectdFail(nullptr);
}

// --- Posting ---

namespace {

// Time between the end of a session and the login panel, in which a new login can still call the
// panel off.
constexpr double kSessionEndDelaySeconds = 0.5;

// UI work for a request built off the main thread goes to the main thread.
void onMain(std::function<void()> work) {
    // On the main thread the work runs at once, before the caller goes on; from another thread it
    // is queued and may run after the request has started.
    if (fnd::isMainThread()) {
        work();
    } else {
        fnd::performOnMainThread(std::move(work));
    }
}

void removeLoading(const std::shared_ptr<fnd::Object>& sender, bool wantsLoading) {
    // Only a request that asked for a loading view takes one down, so a silent request does not
    // remove another's.
    if (!wantsLoading) return;
    if (auto host = std::dynamic_pointer_cast<LoadingViewHost>(sender)) host->removeLoadding();
}

bool endsSession(const std::string& reply) {
    // Searches the raw text and so works before any parsing, but only for this exact spelling: a
    // space or an attribute inside the element would not match.
    return reply.find("<respCode>0001</respCode>") != std::string::npos ||
           reply.find("<respCode>0002</respCode>") != std::string::npos;
}

// Stands between a request sent under a session and its sender: once that session has ended, a reply no
// longer reaches the sender as a reply.
class SessionBoundDelegate : public net::HttpRequestDelegate {
public:
    SessionBoundDelegate(std::weak_ptr<net::HttpRequestDelegate> sender, uint64_t session)
        : sender_(std::move(sender)), session_(session) {}

    // Compares with the number taken when the request was built; any login or logout since then
    // makes it differ.
    bool stale() const { return ModelUserInfo::session() != session_; }

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) override {
        auto sender = sender_.lock();
        if (!sender) return;
        if (stale()) {
            fnd::Log::info(kLogTag, "a reply to a request of an earlier session is dropped");
            // Reported as a failure and not swallowed, so the sender still learns that its request
            // has ended.
            sender->requestFailed(request);
            return;
        }
        sender->requestFinished(request);
    }
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override {
        // Failures are passed on whether the session is over or not, as they carry no data of the
        // earlier user.
        if (auto sender = sender_.lock()) sender->requestFailed(request);
    }

private:
    std::weak_ptr<net::HttpRequestDelegate> sender_;
    uint64_t session_;
};

}  // namespace

std::string PyConn::refusalText(const Refusal& refusal) {
    // Two texts: one for a character the envelope cannot carry, one for every other refusal. The
    // field name follows in brackets, and is left out when buildRequest cleared it.
    std::string text = refusal.uncarried ? kInvalidText : kUnsendable;
    if (!refusal.field.empty()) text += "（" + refusal.field + "）";
    return text;
}

std::shared_ptr<net::HttpRequest> PyConn::AsyncRequest(const std::shared_ptr<fnd::Object>& sender,
                                                       const std::string& url, const fnd::Dictionary& params) {
    return AsyncRequest(sender, url, params, Delivery{});
}

std::shared_ptr<net::HttpRequest> PyConn::AsyncRequest(const std::shared_ptr<fnd::Object>& sender,
                                                       const std::string& url, const fnd::Dictionary& params,
                                                       Delivery delivery) {
    // Senders that are view controllers have their keyboard closed first. The closure holds the
    // controller, so it still exists when the work was queued.
    if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(sender)) {
        onMain([controller] {
            if (controller->isViewLoaded()) controller->view()->endEditing(true);
        });
    }

    Refusal refusal;
    auto built = buildRequest(params, &refusal);
    // Nothing has been shown or sent yet, so there is nothing to undo. The caller gets null and
    // must check for it before using the request.
    if (!built) {
        if (delivery.refused) {
            delivery.refused(refusal);
        } else {
            const fnd::Value* application = params.find("application");
            fnd::Log::warning(kLogTag, "request \"" + (application ? application->stringValue() : std::string()) +
                                           "\" refused and not sent, nobody to tell: " + refusalText(refusal));
        }
        return nullptr;
    }

    const bool wantsLoading = built->loadingText.has_value();
    if (wantsLoading) {
        // The view is made on the main thread and added only when the sender is also a view
        // controller; another host gets the call to getLoaddingView alone.
        if (auto host = std::dynamic_pointer_cast<LoadingViewHost>(sender)) {
            onMain([sender, host, text = *built->loadingText] {
                auto loading = host->getLoaddingView(text);
                auto controller = std::dynamic_pointer_cast<ui::ViewController>(sender);
                if (loading && controller) controller->view()->addSubview(loading);
            });
        }
    }

    auto request = net::HttpRequest::formRequest(url);
    request->addPostValue("requestXml", built->requestXml);
    request->setRequestMethod("POST");
    if (delivery.timeout) request->setTimeout(*delivery.timeout);
    std::shared_ptr<SessionBoundDelegate> bound;
    const std::shared_ptr<net::HttpRequestDelegate> replies = delivery.replies;
    // A reply receiver in the delivery takes precedence over the sender. With neither able to
    // receive replies, only the two handlers below run.
    if (auto delegate = replies ? replies : std::dynamic_pointer_cast<net::HttpRequestDelegate>(sender)) {
        // A charge keeps its direct delegate even when it has a session, so its reply reaches the
        // receiver as a reply although the user has since logged out or changed.
        if (built->session && !delivery.charge) {
            bound = std::make_shared<SessionBoundDelegate>(delegate, *built->session);
            request->setDelegate(bound);
        } else {
            request->setDelegate(delegate);
        }
    }
    // Both handlers keep the sender (and the session's go-between and the reply receiver) alive until the
    // request has ended.
    request->setCompletionBlock([sender, bound, replies, wantsLoading,
                                 session = built->session](const std::shared_ptr<net::HttpRequest>& finished) {
        // bound is empty for charges and for requests without a session, so those always go on to
        // the check below.
        if (bound && bound->stale()) {
            // The session it belonged to is over: nothing of its reply is acted on.
            MsgHelp::defaultMsgHelp()->stopHUDmessage();
            removeLoading(sender, wantsLoading);
            return;
        }
        // A session that has ended since the request went is not ended again, nor a later one with it.
        if (endsSession(finished->responseString()) && (!session || *session == ModelUserInfo::session())) {
            // The back end ended the session the request was sent in: it ends here as a logout ends it, at
            // once, so that nothing of it acts for whoever logs in next; the login panel follows.
            if (session) SessionListeners::endSession();
            // Someone who has logged in within the half second keeps their session: the panel is not for them.
            fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(kSessionEndDelaySeconds),
                                                   [loggedOut = ModelUserInfo::session()] {
                // The number was read after the session was ended above, so that ending does not
                // count as a change here; a login since then does.
                if (ModelUserInfo::session() != loggedOut) return;
                if (auto app = AppDelegateServices::defaultDelegate()) app->showLoginPanel();
            });
        }
        removeLoading(sender, wantsLoading);
    });
    request->setFailedBlock([sender, bound, replies, wantsLoading,
                             charge = delivery.charge](const std::shared_ptr<net::HttpRequest>&) {
        MsgHelp::defaultMsgHelp()->stopHUDmessage();
        // In both cases connectdFail is not called: the delegate alone hears of the failure. The
        // loading view is still removed.
        if ((bound && bound->stale()) || charge) {
            removeLoading(sender, wantsLoading);
            return;
        }
        if (auto app = AppDelegateServices::defaultDelegate()) app->connectdFail(sender);
        removeLoading(sender, wantsLoading);
    });
    // Started last, once the delegate, the timeout and both handlers are in place, since an ending
    // may come at any time after this.
    request->startAsynchronous();
    return request;
}

std::shared_ptr<net::HttpRequest> PyConn::AsyncRequest(const std::shared_ptr<fnd::Object>& sender,
                                                       const std::string& url, const fnd::Value& first,
                                                       std::initializer_list<fnd::Value> rest) {
    return AsyncRequest(sender, url, DictionaryAdditions::dictionaryWithVaParam(first, rest));
}

// Reports a network error for every reply that parseReply turns down, a 200 with an unreadable
// body included. A caller that gets nothing need not report it again.
std::optional<fnd::Dictionary> PyConn::parseRequest(const net::HttpRequest& request) {
    auto reply = parseReply(request.responseStatusCode(), request.responseData());
    if (!reply) networkError();
    return reply;
}

// The handling of a request, without the network: a posted API envelope read, its signature and secret fields
// checked, its session, a charge fault and the scripts before the handler of its name; a news-service path; and
// the log of every request as the simulator read it, with the text-message codes it counts from it.
#include <algorithm>
#include <cctype>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/media/BitmapContext.h"
#include "platform/media/ImageCodec.h"
#include "sim/backend/BackendSimulatorImpl.h"
#include "sim/backend/FieldBlocks.h"

namespace sim {

using fnd::Log;

namespace {

constexpr std::string_view kTag = "BackendSimulator";

// The root attributes of a request, in the order the client writes them.
constexpr const char* kRootAttributes[] = {"application", "version",     "osType",     "clientType", "appUser",
                                           "userIP",      "mobileSerialNum", "c_latitude", "c_longitude", "c_area",
                                           "c_postcode",  "phone",       "token"};

bool looksEncrypted(const std::string& s) {
    if (s.size() != 256) return false;
    for (char c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The name a charge's reply carries: the Alipay and card-not-present ways are answered as "<name>.Req".
std::string chargeReplyName(const std::string& name) {
    for (const char* dotted : {"DravikAlipay1", "DravikAlipay2", "NoCardPay", "HXNoCardPay"})
        if (name == dotted) return name + ".Req";
    return name;
}

// A charge of a stored order that the session's user did not register (the fund page names its order, an
// assets batch, by "assetsbatchno"). An order the back end does not hold is left to the charge's handler.
bool chargesAnothersOrder(const BackendRequest& request, const BackendSimulator& backend) {
    if (std::find(std::begin(kChargeRequests), std::end(kChargeRequests), request.name) == std::end(kChargeRequests)) {
        return false;
    }
    const char* key = request.name == "CondominiumAssets" ? "assetsbatchno" : "orderId";
    const auto order = backend.order(request.field(key).value_or(""));
    if (!order) return false;
    const auto owner = backend.sessionOwner(request.attribute("token").value_or(""));
    return !owner || order->mobileNo != *owner;
}

// Whether a request's token names a session: a client that holds none sends "0000" (before a login, and with the
// requests that name no session), "0001" (a registration) or "0003" (the mall's signed requests), or nothing.
bool namesSession(const std::string& token) {
    return !token.empty() && token != "0000" && token != "0001" && token != "0003";
}

size_t mobileMacsSent(const std::vector<BackendRequest>& log, const std::string& mobileNo) {
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const BackendRequest& request) {
        return request.name == "GetMobileMac" && request.problem.empty() && request.field("mobileNo") == mobileNo;
    }));
}

// The advert picture of an id that "QmShowHomePic2App" lists (a PNG of one colour, 320 × 120 pixels);
// nothing for another id, which is not found.
std::optional<std::string> homePicture(const std::string& id) {
    if (id != "1") return std::nullopt;
    // Drawn once: every start of the application asks for it.
    static const std::string kPng = [] {
        media::BitmapContext picture(320, 120);
        picture.fill({0.9, 0.26, 0.22, 1}, {0, 0, 320, 120});
        const fnd::Bytes png = media::encodePng(picture.image());
        return std::string(png.begin(), png.end());
    }();
    return kPng;
}

// A bank's logo: a 60 x 60 square whose colour comes from the bank id, for ids of 1 to 12 letters or digits.
std::optional<std::string> bankPicture(const std::string& bankId) {
    if (bankId.empty() || bankId.size() > 12) return std::nullopt;
    unsigned hash = 17;
    for (char c : bankId) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
        hash = hash * 31 + static_cast<unsigned char>(c);
    }
    media::BitmapContext picture(60, 60);
    picture.fill({(hash % 200) / 255.0, (hash / 200 % 200) / 255.0, (hash / 40000 % 200) / 255.0, 1}, {0, 0, 60, 60});
    const fnd::Bytes png = media::encodePng(picture.image());
    return std::string(png.begin(), png.end());
}

}  // namespace

std::optional<ScriptedReply> BackendSimulator::Impl::takeScript(const std::string& name) {
    std::lock_guard lock(m);
    auto it = scripts.find(name);
    if (it == scripts.end() || it->second.empty()) return std::nullopt;
    ScriptedReply r = it->second.front();
    if (it->second.size() > 1 || r.once) it->second.pop_front();
    return r;
}

void BackendSimulator::Impl::record(BackendRequest request) {
    std::lock_guard lock(m);
    log.push_back(std::move(request));
}

BackendSimulator::Answer BackendSimulator::Impl::answerOf(const ScriptedReply& s) {
    Answer a;
    switch (s.kind) {
        case ScriptedReply::Kind::Reply: a.body = s.reply.toXml(); break;
        case ScriptedReply::Kind::Raw:
            a.status = s.status;
            a.body = s.body;
            a.contentType = s.contentType;
            break;
        case ScriptedReply::Kind::Drop: a.drop = true; break;
        case ScriptedReply::Kind::Hang:
            a.waitsOn = ChargeFault::Hang;
            if (!s.reply.application.empty()) a.body = s.reply.toXml();
            break;
    }
    return a;
}

// The refusal of a body over the limit; the request is not recorded.
BackendSimulator::Answer BackendSimulator::Impl::tooLarge(const std::string& peer) const {
    Log::info(kTag, "refused a request body over " + std::to_string(config.maxBodyBytes) + " bytes from " +
                        (peer.empty() ? std::string("a caller") : peer));
    Answer a;
    a.status = 413;
    a.contentType = "text/plain; charset=utf-8";
    a.body = "request too large";
    return a;
}

// Records a scripted request and gives its answer (a hung one waiting on Hang).
BackendSimulator::Answer BackendSimulator::Impl::recordScripted(BackendRequest request, const ScriptedReply& s) {
    Answer a = answerOf(s);
    std::lock_guard lock(m);
    if (a.waitsOn) waitOn(a, *a.waitsOn);
    log.push_back(std::move(request));
    return a;
}

// Decrypts the secret fields in place; false (with the reason) when one does not decrypt or its
// layout does not match the envelope.
bool BackendSimulator::Impl::openSecretFields(BackendRequest& req, std::string& problem) {
    std::string date = req.field("transDate").value_or("");
    std::string time = req.field("transTime").value_or("");
    std::string phone = req.attribute("phone").value_or("");
    const CardDataRule* rule = nullptr;
    for (const CardDataRule& r : cardDataRules()) {
        if (r.request == req.name) rule = &r;
    }
    std::vector<std::string_view> cardData;
    if (rule) cardData = rule->encrypted;
    if (orderDescIsCardNumber(req.name, req.field("merchantId").value_or(""))) cardData.push_back("orderDesc");
    // Card numbers and card data first: a PIN block is led by the number they hold.
    for (auto& [key, value] : req.fields) {
        if (value.empty() || std::find(cardData.begin(), cardData.end(), key) == cardData.end()) continue;
        auto plain = decryptCardData(config.cardKeyPem, value);
        if (!plain) {
            problem = key + " must arrive encrypted under the card key";
            return false;
        }
        value = *plain;
        req.decrypted.push_back(key);
    }
    for (auto& [key, value] : req.fields) {
        if (key == "password" || key == "newPassword") {
            if (!looksEncrypted(value)) continue;  // sent as it stands when no encryption was asked for
            auto block = decryptFieldBlock(config.registKeyPem, value);
            auto password = block ? readPasswordBlock(*block, date, time, phone) : std::nullopt;
            if (!password) {
                problem = key + " block does not decrypt or does not match the envelope";
                return false;
            }
            value = *password;
            req.decrypted.push_back(key);
        } else if (key == "cardPassword") {
            if (!looksEncrypted(value)) continue;
            auto block = decryptFieldBlock(config.cardKeyPem, value);
            std::optional<std::string> pin;
            if (block) {
                std::optional<std::string> card = req.field("cardNo");
                if (!card) card = req.field("cardInfo");
                if (card) pin = readCardPinBlock(*block, cardField(*card), date, time);
                if (!pin) {
                    if (auto order = req.field("orderId")) pin = readCardPinBlock(*block, *order, date, time);
                }
            }
            if (!pin) {
                problem = "cardPassword block does not decrypt or does not match the envelope";
                return false;
            }
            value = *pin;
            req.decrypted.push_back(key);
        }
    }
    if (rule && !rule->pin.empty()) {
        const std::string card = req.field(rule->pinCard).value_or("");
        for (auto& [key, value] : req.fields) {
            if (key != rule->pin || value.empty()) continue;
            auto block = decryptFieldBlock(config.cardKeyPem, value);
            auto pin = block ? readCardPinBlock(*block, cardField(card), date, time) : std::nullopt;
            if (!pin) {
                problem = key + " must arrive as a PIN block of the card";
                return false;
            }
            value = *pin;
            req.decrypted.push_back(key);
        }
    }
    return true;
}

void BackendSimulator::setHandler(std::string name, Handler handler) {
    std::lock_guard lock(impl_->m);
    impl_->handlers[std::move(name)] = std::move(handler);
}

void BackendSimulator::setNewsHandler(std::string name, NewsHandler handler) {
    std::lock_guard lock(impl_->m);
    impl_->newsHandlers[std::move(name)] = std::move(handler);
}

void BackendSimulator::script(std::string name, ScriptedReply reply) {
    std::lock_guard lock(impl_->m);
    impl_->scripts[std::move(name)].push_back(std::move(reply));
}

void BackendSimulator::clearScripts() {
    std::lock_guard lock(impl_->m);
    impl_->scripts.clear();
}

void BackendSimulator::clearScripts(const std::string& name) {
    std::lock_guard lock(impl_->m);
    impl_->scripts.erase(name);
}

std::vector<BackendRequest> BackendSimulator::requests() const {
    std::lock_guard lock(impl_->m);
    return impl_->log;
}

void BackendSimulator::clearRequests() {
    std::lock_guard lock(impl_->m);
    impl_->log.clear();
    impl_->mobileMacsUsed.clear();
}

bool BackendSimulator::mobileMacValid(const std::string& mobileNo, const std::string& code) const {
    const std::string sent = fnd::Settings::current().text("backend.sim.mobileMac").value_or("246810");
    std::lock_guard lock(impl_->m);
    const auto used = impl_->mobileMacsUsed.find(mobileNo);
    const size_t usedUp = used == impl_->mobileMacsUsed.end() ? 0 : used->second;
    return !mobileNo.empty() && code == sent && mobileMacsSent(impl_->log, mobileNo) > usedUp;
}

void BackendSimulator::useMobileMac(const std::string& mobileNo) {
    std::lock_guard lock(impl_->m);
    impl_->mobileMacsUsed[mobileNo] = mobileMacsSent(impl_->log, mobileNo);
}

BackendSimulator::Answer BackendSimulator::handleApiPost(std::string_view formBody, const std::string& peer) {
    Impl& d = *impl_;
    Answer bad;
    bad.status = 400;
    bad.contentType = "text/plain; charset=utf-8";
    if (formBody.size() > d.config.maxBodyBytes) return d.tooLarge(peer);
    auto form = decodeForm(formBody);
    std::optional<std::string> xml;
    if (form) {
        for (const auto& [k, v] : *form) {
            if (k == "requestXml") xml = v;
        }
    }
    if (!xml) {
        bad.body = "no requestXml";
        return bad;
    }
    auto env = RequestEnvelope::parse(*xml, d.config.maxBodyBytes);
    if (!env) {
        BackendRequest req;
        req.peer = peer;
        req.problem = "unreadable envelope";
        d.record(std::move(req));
        bad.body = "unreadable requestXml";
        return bad;
    }

    BackendRequest req;
    req.peer = peer;
    req.name = env->requestName();
    req.attributes = env->attributes;
    std::string sign;
    for (const auto& [k, v] : env->children) {
        if (k == "sign") {
            sign = v;
        } else {
            req.fields.emplace_back(k, v);
        }
    }

    auto refuse = [&](const char* code, std::string desc, std::string problem) {
        Log::info(kTag, "refused " + (req.name.empty() ? std::string("request") : req.name) + ": " + problem);
        req.problem = std::move(problem);
        std::string name = req.name;
        d.record(std::move(req));
        Answer a;
        a.body = BackendReply::failure(name, code, std::move(desc)).toXml();
        return a;
    };

    // The envelope's frame: root name, the thirteen attributes in order, trade date, time and trace number,
    // and the sign element last.
    bool attributesInOrder = env->attributes.size() == std::size(kRootAttributes);
    for (size_t i = 0; attributesInOrder && i < env->attributes.size(); ++i) {
        attributesInOrder = env->attributes[i].first == kRootAttributes[i];
    }
    if (env->rootName != "VoPay" || req.name.empty() || !attributesInOrder) {
        return refuse(kRespMalformedRequest, "请求报文格式错误", "root element or attributes malformed");
    }
    if (!allDigits(req.field("transDate").value_or(""), 8) || !allDigits(req.field("transTime").value_or(""), 6) ||
        req.field("transLogNo").value_or("").empty()) {
        return refuse(kRespMalformedRequest, "请求报文格式错误", "transDate, transTime or transLogNo malformed");
    }
    if (env->children.empty() || env->children.back().first != "sign" || sign.size() != 32) {
        return refuse(kRespMalformedRequest, "请求报文格式错误", "sign element missing or malformed");
    }
    if (d.config.signKey.empty() || envelopeSignature(*xml, sign, d.config.signKey) != sign) {
        return refuse(kRespBadSignature, "报文签名错误", "signature does not verify");
    }
    std::string problem;
    if (!d.openSecretFields(req, problem)) return refuse(kRespBadSecretField, "密码信息有误", problem);

    // A request under a session the back end does not hold, one it ended or one it never knew (a back end started
    // again knows none of the sessions before it), is answered as under a session that has ended, whatever it asks.
    if (const std::string token = req.attribute("token").value_or(""); namesSession(token) && !sessionOwner(token))
        return refuse(kRespSessionEnded, kDescSessionEnded, "session ended");

    const auto fault = d.takeChargeFault(req.name);
    if (fault == ChargeFault::Hang) {
        {
            std::lock_guard lock(d.m);
            ++d.waitOf(ChargeFault::Hang).met;
        }
        return d.recordScripted(std::move(req), ScriptedReply::hang());
    }
    if (!fault) {
        if (auto scripted = d.takeScript(req.name)) {
            if (scripted->kind == ScriptedReply::Kind::Reply) noteTrade(*this, d, req, scripted->reply);
            return d.recordScripted(std::move(req), *scripted);
        }
    }
    Handler handler;
    {
        std::lock_guard lock(d.m);
        if (auto it = d.handlers.find(req.name); it != d.handlers.end()) handler = it->second;
    }
    if (!handler) return refuse(kRespUnknownRequest, "暂不支持该交易", "no handler");
    d.record(req);
    Answer a;
    // A charge is handled whole under the paying lock: its order's check and its payment are one step.
    std::unique_lock<std::recursive_mutex> paying;
    if (std::find(std::begin(kChargeRequests), std::end(kChargeRequests), req.name) != std::end(kChargeRequests))
        paying = payingLock();
    // A charge of an order another user registered is refused before it reaches its handler, and is no trade.
    if (chargesAnothersOrder(req, *this)) {
        a.body = BackendReply::failure(chargeReplyName(req.name), kRespNotCallersOrder, kDescNotCallersOrder).toXml();
    } else {
        const BackendReply reply = handler(req, *this);
        noteTrade(*this, d, req, reply);
        a.body = reply.toXml();
    }
    // Lost: done, its answer held as a hung one, then the connection closes without it. Held: done, its answer
    // waits for releaseHeldCharges().
    if (fault == ChargeFault::Lose) {
        a.drop = true;
        a.body.clear();
    }
    if (fault) d.meet(a, *fault);
    return a;
}

BackendSimulator::Answer BackendSimulator::handleNewsGet(const std::string& path,
                                                         const std::vector<std::pair<std::string, std::string>>& query,
                                                         const std::string& remoteAddress,
                                                         const std::string& peer) {
    Impl& d = *impl_;
    BackendRequest req;
    req.peer = peer;
    req.name = path.starts_with(kNewsPrefix) ? path.substr(std::string_view(kNewsPrefix).size())
               : path == kPicturePath    ? path.substr(1)
                                         : path;
    req.fields = query;
    auto arg = [&](std::string_view key) { return req.field(key).value_or(""); };
    if (auto scripted = d.takeScript(req.name)) return d.recordScripted(std::move(req), *scripted);
    d.record(req);
    NewsHandler newsHandler;
    {
        std::lock_guard lock(d.m);
        auto it = d.newsHandlers.find(req.name);
        const size_t slash = req.name.find('/');
        if (it == d.newsHandlers.end() && slash != std::string::npos) it = d.newsHandlers.find(req.name.substr(0, slash + 1));
        if (it != d.newsHandlers.end()) newsHandler = it->second;
    }
    if (newsHandler) return newsHandler(req, *this);

    Answer a;
    a.contentType = "application/json; charset=utf-8";
    fnd::Value ok = fnd::Value{{"resultCode", "0000"}, {"resultMsg", "成功"}};
    if (req.name == "QmShowHomePic2App") {
        fnd::Array pictures{fnd::Value{{"id", "1"}, {"appUser", arg("appuser")}, {"versionstatus", "1"}, {"linkPic", ""}}};
        a.body = fnd::Json::write(fnd::Value{{"message", ok}, {"newsPictures", fnd::Value(pictures)}});
    } else if (req.name == "QmShowAgentInfo2App") {
        // "verState" is the version the client keeps and sends back with its next request.
        fnd::Value agent{{"verState", "1.0.0"},    {"appUser", arg("appuser")}, {"fullName", "演示代理"},
                         {"shortName", "演示"},    {"business_hotline", ""},   {"dwnAddr", ""},
                         {"webAddr", ""},          {"wx_qrUrl", ""}};
        // The agent's own contact details, as the More tab's contact page, hotline and QR page show them.
        agent.dictionary()->set("hotLine", "400-820-0002");
        agent.dictionary()->set("business_hotline", "400-820-0003");
        agent.dictionary()->set("dwnAddr", "https://agent.varnel.example/download");
        agent.dictionary()->set("webAddr", "https://agent.varnel.example");
        agent.dictionary()->set("wx_qrUrl", "https://agent.varnel.example/weixin");
        a.body = fnd::Json::write(fnd::Value{{"message", ok}, {"newsAgentInfo", agent}});
    } else if (auto picture = req.name == "showHomePic" ? homePicture(arg("id")) : std::nullopt) {
        a.contentType = "image/png";
        a.body = std::move(*picture);
    } else if (auto logo = req.name == "showBankPic" ? bankPicture(arg("bankid")) : std::nullopt) {
        a.contentType = "image/png";
        a.body = std::move(*logo);
    } else if (path == "/ip") {
        a.contentType = "text/plain; charset=us-ascii";
        a.body = "Current IP Address: " + remoteAddress;
    } else {
        a.status = 404;
        a.contentType = "text/plain; charset=utf-8";
        a.body = "not found";
    }
    return a;
}

}  // namespace sim

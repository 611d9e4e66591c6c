/*
 * Groups mostly independent helpers around a few pieces of shared state: a property-list
 * dictionary behind its own mutex, lists cached in user defaults, and a queue of message overlays.
 * Encoders fetch their modulus from settings on each call and report failure as an empty text,
 * while list lookups report it as nil. City lookup goes through the province list, which fills its
 * cache from a bundled file when needed; bank and help lookups read only what user defaults
 * already hold. Window messages pass through one queue, where the end of one overlay brings up the
 * next.
 */
#include "protocol/GlobalInfo.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "protocol/DeviceAdditions.h"
#include "protocol/crypto/DictionaryUrlEncoding.h"
#include "protocol/crypto/FieldEncoder.h"
#include "protocol/crypto/StringEncryption.h"

namespace {

std::string encodeUnder(std::string_view modulusKey, std::string_view block) {
    const auto modulus = fnd::Settings::current().hexBytes(modulusKey);
    if (!modulus) return {};
    return FieldEncoder::encrypt(*modulus, block);
}

}  // namespace

std::string GlobalInfo::EnCodeCardPassword(std::string_view cardPinBlock) {
    return encodeUnder(kCardPasswordModulusKey, cardPinBlock);
}

std::string GlobalInfo::EnCodeRegistPassword(std::string_view passwordBlock) {
    return encodeUnder(kRegistPasswordModulusKey, passwordBlock);
}

std::string GlobalInfo::EnCodeCardData(std::string_view text) {
    const auto modulus = fnd::Settings::current().hexBytes(kCardPasswordModulusKey);
    if (!modulus || text.empty()) return {};
    std::string out;
    // The last piece is simply shorter: 250 bytes are cut into 117, 117 and 16, which gives 768
    // digits.
    for (size_t at = 0; at < text.size(); at += kCardDataPieceBytes) {
        const std::string piece = FieldEncoder::encrypt(*modulus, text.substr(at, kCardDataPieceBytes));
        // One failed piece voids the whole result, so a caller never gets a text with a gap in it.
        if (piece.empty()) return {};
        out += piece;
    }
    return out;
}

std::string GlobalInfo::MD5(std::string_view text) { return StringEncryption::md5Upper(text); }

// --- Documents store ---

namespace {

struct GFileStore {
    std::mutex m;
    bool loaded = false;
    fnd::Dictionary values;
};

std::string gFilePath() { return fnd::Sandbox::documents() + "/serverDataList.plist"; }

// The mutex is released on return and callers lock it again for their own access. Calling this
// while holding the lock would deadlock, since std::mutex is not recursive.
std::shared_ptr<GFileStore> gFile() {
    auto store = fnd::Shared<GFileStore>::instance();
    std::lock_guard lock(store->m);
    if (!store->loaded) {
        // Set before the read, so a missing or unreadable file is tried once and the store then
        // carries on empty.
        store->loaded = true;
        const fnd::Value v = fnd::PropertyList::readFile(gFilePath());
        if (const fnd::Dictionary* d = v.dictionary()) store->values = *d;
    }
    return store;
}

}  // namespace

fnd::Value GlobalInfo::getGFileObjectDictionaryByKey(std::string_view key) {
    auto store = gFile();
    std::lock_guard lock(store->m);
    return std::as_const(store->values)[key];
}

void GlobalInfo::setGFileObjectDictionaryByValue(const fnd::Value& value, const std::string& key, bool change) {
    if (value.isNil()) return;
    auto store = gFile();
    std::lock_guard lock(store->m);
    if (store->values.contains(key) && !change) return;
    store->values.set(key, value);
    // Written while the lock is held, so concurrent setters write one after the other and each
    // file includes the entries set before it.
    fnd::PropertyList::writeXmlFile(fnd::Value(store->values), gFilePath());
}

// --- Masking ---

std::string GlobalInfo::mosaic(std::string_view text) {
    const size_t n = fnd::text::utf16Length(text);
    if (n < 6) return std::string(text);
    // Counts are in UTF-16 units. With 18 characters, start is 8 and the first 8 and last 2 stay
    // visible; with 8 characters, start is 0 and 6 stars leave the last 2.
    const size_t start = n >= 10 ? n - 10 : 0;
    const size_t stars = n >= 10 ? 8 : n - 2;
    return fnd::text::substringTo(text, start) + std::string(stars, '*') + fnd::text::substringFrom(text, start + stars);
}

std::string GlobalInfo::replaceCardNo(std::string_view cardNo) {
    const size_t n = fnd::text::utf16Length(cardNo);
    if (n < 13) return std::string(cardNo);
    // The star count is fixed, so numbers of 16 and 19 digits both come out 16 characters long and
    // the result does not show the original length.
    return fnd::text::substringTo(cardNo, 6) + "******" + fnd::text::substringFrom(cardNo, n - 4);
}

std::string GlobalInfo::getIPAddress() { return DeviceAdditions::getIPAddress(); }

fnd::Value GlobalInfo::getGolbalArrayData() { return fnd::UserDefaults::standard().objectForKey("GLOBAL_ARRAY"); }

// --- Checks ---

bool GlobalInfo::CheckMonyInput(std::string_view text) {
    std::string_view t = text;
    constexpr std::string_view kYen = "\u00A5";
    if (t.starts_with(kYen)) t.remove_prefix(kYen.size());
    const auto pieces = fnd::text::split(t, ".");
    if (pieces.size() > 2) return false;
    // With a fraction present, either side may make the amount positive: "0.05" passes on its
    // fraction, "0.00" fails, and "1.234" fails on its third decimal.
    if (pieces.size() == 2) {
        if (fnd::text::utf16Length(pieces[1]) > 2) return false;
        if (fnd::text::integerValue(pieces[0]) < 1 && fnd::text::integerValue(pieces[1]) == 0) return false;
    } else if (fnd::text::integerValue(pieces[0]) < 1) {
        return false;
    }
    // Counts characters, leading zeros included; the currency sign is already gone and does not
    // count.
    return fnd::text::utf16Length(pieces[0]) < 11;
}

bool GlobalInfo::Checkformate(std::string_view text, std::string_view regex) {
    return fnd::Regex::wholeMatch(regex, text);
}

// --- Dates ---

fnd::Date GlobalInfo::theDateRelativeTodayWithInterval(int32_t days) {
    // The product is a 32-bit value, as it always was: it wraps beyond about 24855 days.
    const auto seconds = static_cast<int32_t>(static_cast<uint32_t>(days) * 86400u);
    // Whole days of 86400 seconds are added to the current instant, not to midnight. A count of -1
    // comes back from the unsigned product as -86400, one day earlier.
    return fnd::Date{fnd::Clock::date().secondsSince1970 + seconds};
}

std::string GlobalInfo::getWeekdayWithDate(fnd::Date date) {
    static const char* const kNames[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    const int weekday = fnd::DateFormatter::weekday(date);
    // Weekday numbers start at 1 for Sunday, hence the shift by one; a number outside 1 to 7 gives
    // an empty text instead of reading past the table.
    return (weekday >= 1 && weekday <= 7) ? kNames[weekday - 1] : "";
}

std::string GlobalInfo::getStringWithDate(fnd::Date date, std::optional<std::string> seperator, bool includeYear) {
    // Only an absent separator becomes "-"; an empty one is kept and gives "yyyyMMdd".
    const std::string sep = seperator.value_or("-");
    const std::string pattern = includeYear ? "yyyy" + sep + "MM" + sep + "dd" : "MM" + sep + "dd";
    return fnd::DateFormatter(pattern).format(date);
}

std::string GlobalInfo::getStringWithDate(fnd::Date date, std::optional<std::string> seperator) {
    return getStringWithDate(date, std::move(seperator), true);
}

std::string GlobalInfo::encodeurl(std::string_view text) { return DictionaryUrlEncoding::encodeurl(text); }

// --- Lists and help texts ---

fnd::Value GlobalInfo::getBankList() { return fnd::UserDefaults::standard().objectForKey("BankList"); }

// On a cache miss the bundled list is stored first and then read back from user defaults, so both
// paths answer from the same place. If the file, its JSON or its resultBean is missing, nothing is
// cached and the next call tries again.
fnd::Value GlobalInfo::getProvinceList() {
    auto& defaults = fnd::UserDefaults::standard();
    if (fnd::Value cached = defaults.objectForKey("CityList"); !cached.isNil()) return cached;
    if (auto data = fnd::Bundle::dataForResource("Cities", "json")) {
        if (auto json = fnd::Json::read(*data)) {
            const fnd::Value& list = (*json)["resultBean"];
            if (!list.isNilOrNull()) defaults.setObject(list, "CityList");
        }
    }
    return defaults.objectForKey("CityList");
}

fnd::Value GlobalInfo::getCityList(std::string_view provinceCode) {
    const fnd::Value provinces = getProvinceList();
    if (const fnd::Array* list = provinces.array()) {
        for (const fnd::Value& p : *list) {
            const std::string* code = p["provinceCode"].text();
            // Only a provinceCode held as text can match, and the first match decides; its citys
            // value is returned as it stands.
            if (code && *code == provinceCode) return p["citys"];
        }
    }
    return {};
}

fnd::Value GlobalInfo::getBankName(std::string_view bankId) {
    const fnd::Value banks = getBankList();
    if (const fnd::Array* list = banks.array()) {
        for (const fnd::Value& b : *list) {
            // Both tests must hold: a bankId stored as a number does not match, even when its text
            // form is equal.
            if (b["bankId"].stringValue() == bankId && b["bankId"].isText()) return b["bankName"];
        }
    }
    return {};
}

fnd::Value GlobalInfo::getHelpInfo(std::string_view key) {
    const fnd::Value list = fnd::UserDefaults::standard().objectForKey("HelpInfoList");
    const fnd::Value& text = list[key];
    // Nil and null both answer nil; other values that are not text are returned untouched.
    if (!text.isText()) return text.isNilOrNull() ? fnd::Value() : text;
    return fnd::Value(fnd::text::replaceAll(*text.text(), "\\r\\n", "\r\n"));
}

// --- Message overlays ---

void GlobalInfo::showMessage(const std::shared_ptr<fnd::Object>& target, const std::string& message) {
    std::shared_ptr<ui::View> view = std::dynamic_pointer_cast<ui::View>(target);
    // A controller is not a view, so the first cast leaves null for it and its own view is used
    // instead. Each call adds a separate overlay, outside the queue that showErrorMsg uses.
    if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(target)) view = controller->view();
    if (!view) return;
    auto hud = std::make_shared<ui::ProgressHUD>(*view);
    view->addSubview(hud);
    hud->mode = ui::ProgressHUDMode::Text;
    hud->detailsLabelText = message;
    hud->layer().cornerRadius = 5;
    hud->layer().masksToBounds = true;
    hud->removeFromSuperViewOnHide = true;
    hud->show(true);
    hud->hide(true, 2.0);
}

void GlobalInfo::showErrorMsg(const std::string& message) { showErrorMsg(message, 2.0); }

namespace {

// The message overlays come one at a time: a message that comes while another is up waits until that one
// has gone, and a message already up or waiting is not shown twice.
class MessageOverlays : public fnd::Object {
public:
    static std::shared_ptr<MessageOverlays> shared() { return fnd::Shared<MessageOverlays>::instance(); }

    void show(const std::string& message, double seconds) {
        // A destroyed overlay locks to null and counts as none showing.
        const auto up = current_.lock();
        const bool showing = up && up->isShowing();
        if (showing && up->labelText == message) return;
        // Only the texts are compared, so a repeated message keeps the place and duration of the
        // one already waiting.
        if (std::none_of(waiting_.begin(), waiting_.end(), [&](const auto& w) { return w.first == message; }))
            waiting_.emplace_back(message, seconds);
        // None up, or the one up already on its way out: the first waiting comes up now.
        if (!showing) next();
    }

private:
    void present(const std::string& message, double seconds) {
        const auto windows = ui::Application::shared()->windows();
        // next has already taken the message off the queue, so without a window it is dropped; the
        // others wait for the next call of show.
        if (windows.empty()) return;
        const auto& window = windows.size() > 1 ? windows[1] : windows[0];
        auto hud = std::make_shared<ui::ProgressHUD>(*window);
        window->addSubview(hud);
        hud->mode = ui::ProgressHUDMode::Text;
        hud->labelText = message;
        hud->setUserInteractionEnabled(false);  // touches pass to the views below
        hud->removeFromSuperViewOnHide = true;
        // The block holds this object weakly and the overlay as a bare pointer that is compared
        // but never dereferenced, so it keeps neither alive. The comparison is needed because show
        // may bring up a successor while this overlay is on its way out; its late completion must
        // not advance the queue a second time.
        hud->completionBlock = [weak = weakSelf<MessageOverlays>(), gone = hud.get()] {
            auto self = weak.lock();
            if (self && self->current_.lock().get() == gone) self->next();
        };
        current_ = hud;
        hud->show(true);
        hud->hide(true, seconds);
    }

    void next() {
        // Cleared first, so that with an empty queue or no window nothing counts as showing and a
        // later show can start again.
        current_.reset();
        if (waiting_.empty()) return;
        // Copied, not referenced, because pop_front destroys the front element before present uses
        // the values.
        const auto [message, seconds] = waiting_.front();
        waiting_.pop_front();
        present(message, seconds);
    }

    // Held weakly, so the queue does not prolong an overlay's life. No lock guards these two
    // members, so show and the completion block must run on the same thread.
    std::weak_ptr<ui::ProgressHUD> current_;
    std::deque<std::pair<std::string, double>> waiting_;
};

}  // namespace

void GlobalInfo::showErrorMsg(const std::string& message, double delaySeconds) {
    MessageOverlays::shared()->show(message, delaySeconds);
}


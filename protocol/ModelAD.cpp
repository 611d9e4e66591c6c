/*
 * Fetches the home-page adverts, turns the reply into the stored form and serves them from the
 * user defaults. A fetch first shows the cache through oldADsArray; the reply then goes through
 * adsOfReply and setADList, and oldADsArray runs again on what was stored. Both cache accessors
 * take the same lock, and it is released before a completion runs.
 */
#include "protocol/ModelAD.h"

#include <mutex>

#include "common/OEM.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/UserDefaults.h"
#include "protocol/NewsService.h"
#include "protocol/RecordText.h"

namespace {

constexpr const char* kADList = "ADList";

fnd::RecursiveMutex& classLock() {
    static fnd::RecursiveMutex m;
    return m;
}

}  // namespace

void ModelAD::newAdsArray(Completion completion) {
    // Has to come before the capture below, which moves the completion away.
    oldADsArray(completion);
    NewsService::get(kServiceUrlSetting, "QmShowHomePic2App", {{"appuser", OEM::valueFor("englishName").stringValue()}},
                     [completion = std::move(completion)](const fnd::Value& reply) {
                         auto adverts = adsOfReply(reply);
                         // Nothing leaves the cache alone. An empty list goes on and empties the
                         // cache, and the completion is then not called a second time.
                         if (!adverts) return;
                         setADList(*adverts);
                         // The list as stored, so the screen and the cache agree.
                         oldADsArray(completion);
                     });
}

void ModelAD::oldADsArray(const Completion& completion) {
    // Held in a local because list points into it.
    const fnd::Value cached = getADList();
    const fnd::Array* list = cached.array();
    if (list && !list->empty() && completion) completion(*list);
}

void ModelAD::setADList(const fnd::Array& adverts) {
    std::lock_guard lock(classLock());
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value(adverts), kADList);
    defaults.synchronize();
}

fnd::Value ModelAD::getADList() {
    std::lock_guard lock(classLock());
    return fnd::UserDefaults::standard().arrayForKey(kADList);
}

std::optional<fnd::Array> ModelAD::adsOfReply(const fnd::Value& reply) {
    if (!NewsService::succeeded(reply)) return std::nullopt;
    const fnd::Value& pictures = reply["newsPictures"];
    fnd::Array adverts;
    if (pictures.isNilOrNull()) return adverts;
    const fnd::Array* list = pictures.array();
    if (!list) return std::nullopt;
    const std::string base = fnd::Settings::current().text(kServiceUrlSetting).value_or("");
    adverts.reserve(list->size());
    for (const fnd::Value& picture : *list) {
        const fnd::Dictionary* fields = picture.dictionary();
        // One malformed entry rejects the whole reply, so the cache is not replaced by part of a
        // list.
        if (!fields) return std::nullopt;
        fnd::Dictionary advert = *fields;
        // Reads the id before the loop below removes it. The base is joined as it stands: id 7
        // gives the base followed by showHomePic?id=7.
        advert.set("IMAGE_URL", base + "showHomePic?id=" + recordText(advert["id"]).value_or(""));
        for (const char* key : {"versionstatus", "id", "appUser"}) advert.remove(key);
        adverts.emplace_back(std::move(advert));
    }
    return adverts;
}

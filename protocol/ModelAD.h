#pragma once
// The home-page adverts from the news service, cached in the user defaults ("ADList") so that the last
// list shows at once and without a network. Each stored advert is the server's object with its picture
// address added as "IMAGE_URL" and the service's bookkeeping keys ("id", "versionstatus", "appUser")
// removed. The service's base address is the setting "protocol.newsServiceUrl".
#include <functional>
#include <optional>

#include "platform/foundation/Value.h"

class ModelAD {
public:
    using Completion = std::function<void(const fnd::Array& adverts)>;

    static constexpr const char* kServiceUrlSetting = "protocol.newsServiceUrl";

    // Hands the cached adverts to the completion, then fetches the list; a successful reply replaces the
    // cache and hands the new list over again when it holds an advert. Failures show nothing.
    static void newAdsArray(Completion completion);
    // Calls the completion with the cached list when it holds at least one advert.
    static void oldADsArray(const Completion& completion);
    // Stores the list and writes the user defaults at once.
    static void setADList(const fnd::Array& adverts);
    // The stored list, or nil.
    static fnd::Value getADList();

    // The adverts of a reply in the stored form; nothing when the reply is not a success or not in the
    // service's form (no "message" object, "newsPictures" not a list, an advert that is no dictionary).
    static std::optional<fnd::Array> adsOfReply(const fnd::Value& reply);
};

// Arbitrary replies and texts through what the plane road makes of them: the airport search (the text as the
// user's search over the reply's records), the airline name of every flight number, the order information and
// order texts of every flight and cabin, and the reader of an order's detail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/PrefixSearch.h"
#include "features/travel/PlaneViewController/PlaneRules.h"
#include "platform/foundation/Json.h"

namespace {

size_t count(std::string_view text, char c) {
    size_t n = 0;
    for (char x : text) n += x == c;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Any text begins with itself: "*" and "?" match themselves among the rest.
    const std::string_view half = text.substr(0, size / 2);
    if (!PrefixSearch::beginsWithPattern(half, half)) std::abort();
    if (!PrefixSearch::beginsWithPattern(text, "")) std::abort();
    (void)PrefixSearch::beginsWithPattern(text.substr(size / 2), half);

    const auto reply = fnd::Json::read(text);
    if (!reply) return 0;
    const fnd::Value& bean = (*reply)["resultBean"];
    const std::string search = plane::textOf(bean, "SEARCH");
    if (const fnd::Array* airports = bean["AIRPORTS"].array()) {
        const fnd::Array shown = plane::searchAirports(*airports, search);
        if (shown.size() > airports->size()) std::abort();
        for (size_t i = 1; i < shown.size(); ++i) {
            if (plane::textOf(shown[i], "APENAME") < plane::textOf(shown[i - 1], "APENAME")) std::abort();
        }
    }
    if (const fnd::Array* flights = bean["DATA"].array()) {
        for (const fnd::Value& flight : *flights) {
            const std::string number = plane::textOf(flight, "FLIGHT");
            if (!plane::airName(bean["AIRLINES"], number).ends_with(number)) std::abort();
            const fnd::Array* cabins = flight["DATA"].array();
            const fnd::Value cabin = cabins && !cabins->empty() ? (*cabins)[0] : fnd::Value();
            const fnd::Value info(plane::orderInfo(*reply, flight, cabin, bean));
            if (count(plane::flightInfoText(info), '|') < 8) std::abort();
            if (count(plane::seatInfoText(info), '|') < 2) std::abort();
            if (count(plane::passengerText(cabin, info), '|') < 13) std::abort();
        }
    }
    (void)plane::orderDetail(bean);
    return 0;
}

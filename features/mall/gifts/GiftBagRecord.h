#pragma once
// One gift pack of the sent or received history (GiftBagRecord, a dictionary of texts from the server's
// "list") and what the rows and details make of it: the status texts and pictures (GiftBagStatus), the
// phone mask, the date comparison of the search screen and the greeting's length limit.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"

namespace gifts {

using GiftBagRecord = fnd::Value;

// The record's value under the key as text ("" when absent; a number as its text).
std::string textOf(const GiftBagRecord& record, std::string_view key);

// GiftBagStatus read as a number: "未打开" (0, 1), "已打开" (2), "已入账" (3), "" for any other code.
std::string statusText(const GiftBagRecord& record);
// The pack counts as open only when its code is exactly "2" or "3": then its picture is "giftLogoOpen" and a
// tap shows its detail; any other code keeps "giftLogo" and opens it on the server.
bool isOpened(const GiftBagRecord& record);
std::string logoName(const GiftBagRecord& record);

// "yyyyMMdd" as "yyyy-MM-dd"; "" when the text does not read as such a date.
std::string dateText(std::string_view text);

// The phone mask: the four characters at positions 4 to 7 become "****" wherever they occur in the number,
// scanning from the start without overlaps. A number shorter than seven characters is shown as it is.
std::string subString(std::string_view number);

// Two "yyyy-MM-dd" dates: -1 when the first is later, 0 when equal (or either does not read), 1 when earlier.
int compareDate(std::string_view first, std::string_view second);

// The greeting's limit in UTF-16 units; a character whose second half would lie beyond it is dropped whole.
inline constexpr size_t kGreetingUnits = 70;
std::string cutToUnits(std::string_view text, size_t units);

// The bundle picture of that name, or a named placeholder of the size when the bundle has none, so that the
// picture's name stays readable.
ui::ImagePtr picture(const std::string& name, ui::Size size = {50, 50});

// The picture of a detail: "image%d" numbered giftpicid + 1, nothing when giftpicid or sendworid is null
// or absent.
std::optional<std::string> detailPictureName(const GiftBagRecord& record);

}  // namespace gifts

/*
 * Holds the form's logic apart from its screens: the initial rows, the checks before a query, the
 * query fields, the city search and the texts of a violation. The functions work on the values
 * passed in and keep nothing between calls. firstRefusal() is meant to run before queryFields(),
 * which copies the row contents without checking them.
 */
#include "features/life/TrafficFinesViewController/TrafficRules.h"

#include <algorithm>

#include "common/PrefixSearch.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"

namespace traffic {

namespace txt = fnd::text;

namespace {

// Indexed by Row, so the order here has to follow that enumeration.
const char* const kTitles[kRowCount] = {"城市", "违章车牌号", "违章车架号", "违章发动机号", "违章车辆所有人"};

const fnd::Value& content(const fnd::Array& rows, Row row) {
    // Static because the function returns a reference; a missing row yields this lasting empty
    // value, not a dangling one.
    static const fnd::Value nil;
    return size_t(row) < rows.size() ? rows[size_t(row)]["content"] : nil;
}

std::string title(const fnd::Array& rows, Row row) {
    return size_t(row) < rows.size() ? rows[size_t(row)]["title"].stringValue() : kTitles[row];
}

}  // namespace

fnd::Array initialRows() {
    fnd::Array rows;
    for (int row = 0; row < kRowCount; ++row) {
        rows.push_back(fnd::Value{{"title", kTitles[row]},
                                  {"content", row == kCityRow ? fnd::Value(fnd::Dictionary{}) : fnd::Value("")}});
    }
    return rows;
}

int lengthRule(const fnd::Value& value) {
    if (value.isNumber()) {
        const double n = value.doubleValue();
        // The range test comes before the cast, since converting a double outside int's range is
        // undefined. NaN fails both comparisons and gives 0; 6.9 gives 6.
        return n >= -1e9 && n <= 1e9 ? int(n) : 0;
    }
    if (!value.isText()) return 0;
    return int(txt::intValue(value.stringValue()));
}

// Outside 1 to 98 no length is demanded: a rule of 0, which lengthRule() also gives for unusable
// values, or 99 lets any length pass.
bool appliesLength(int rule) { return rule >= 1 && rule <= 98; }

bool isBlank(const fnd::Value& value) {
    // Also strips "(null)", so a value described that way counts as blank, as does one made of
    // spaces.
    return txt::replaceAll(txt::replaceAll(value.description(), " ", ""), "(null)", "").empty();
}

std::string withoutSpaces(std::string_view text) { return txt::replaceAll(text, " ", ""); }

std::optional<std::string> firstRefusal(const fnd::Array& rows) {
    const fnd::Value& city = content(rows, kCityRow);
    // Checked first because the plate and length checks below read the chosen city's rules.
    if (isBlank(city["cityID"])) return fnd::format("%@不能为空", title(rows, kCityRow));

    const std::string plate = content(rows, kPlateRow).description();
    if (isBlank(content(rows, kPlateRow))) return fnd::format("%@不能为空", title(rows, kPlateRow));
    const std::string prefix = city["carNumberPrefix"].stringValue();
    // An empty prefix matches no plate.
    if (prefix.empty() || !txt::hasPrefix(plate, prefix)) return std::string("车牌号与所选城市不匹配");

    const std::pair<Row, const char*> lengths[] = {{kFrameRow, "carCodeLen"}, {kEngineRow, "carEngineLen"}};
    for (const auto& [row, key] : lengths) {
        const fnd::Value& value = content(rows, row);
        if (isBlank(value)) return fnd::format("%@不能为空", title(rows, row));
        const int rule = lengthRule(city[key]);
        // With a rule of 6, "12345" is refused and the message asks for 6 characters. The count
        // must match exactly, so a longer number is refused too.
        if (appliesLength(rule) && txt::utf16Length(value.description()) != size_t(rule)) {
            return fnd::format("请输入%@后%d位", title(rows, row), rule);
        }
    }

    const fnd::Value& owner = content(rows, kOwnerRow);
    if (isBlank(owner)) return fnd::format("%@不能为空", title(rows, kOwnerRow));
    // Length is in UTF-16 units, so an owner of one ordinary Chinese character is refused and two
    // pass.
    if (txt::utf16Length(owner.description()) < 2) return fnd::format("请输入完整的%@", title(rows, kOwnerRow));
    return std::nullopt;
}

fnd::Dictionary queryFields(const fnd::Array& rows) {
    return fnd::Dictionary{{"cityId", content(rows, kCityRow)["cityID"]},
                           {"carNumber", content(rows, kPlateRow)},
                           {"carCode", content(rows, kFrameRow)},
                           {"carDriveNumber", content(rows, kEngineRow)},
                           {"carOwner", content(rows, kOwnerRow)}};
}

fnd::Array searchCities(const fnd::Array& cities, std::string_view search) {
    fnd::Array shown;
    if (search.empty()) {
        shown = cities;
    } else {
        // Marks cities by index, so one that matches under both "cityName" and "name" is listed
        // once.
        std::vector<bool> taken(cities.size(), false);
        for (const char* key : {"cityName", "name"}) {
            for (size_t i = 0; i < cities.size(); ++i) {
                const fnd::Value& name = cities[i][key];
                if (taken[i] || !name.isText()) continue;
                if (!PrefixSearch::beginsWithPattern(name.stringValue(), search)) continue;
                taken[i] = true;
                shown.push_back(cities[i]);
            }
        }
    }
    // Sorting undoes the order of the two passes, except among equal city names, which the stable
    // sort leaves as they were. Names compare as plain strings, not by pronunciation.
    std::stable_sort(shown.begin(), shown.end(), [](const fnd::Value& a, const fnd::Value& b) {
        return a["cityName"].stringValue() < b["cityName"].stringValue();
    });
    return shown;
}

std::vector<std::string> violationTexts(const fnd::Value& record) {
    // TrafficListCell assigns these by position, so order and count must match its labels. A
    // "degree" of 3 reads "扣3分".
    return {fnd::format("%@", record["fineTime"]),      fnd::format("扣%@分", record["degree"]),
            fnd::format("罚金：%@元", record["fineAmt"]), fnd::format("滞纳金：%@元", record["latefine"]),
            fnd::format("地点：%@", record["place"]),     fnd::format("原因：%@", record["reason"])};
}

}  // namespace traffic

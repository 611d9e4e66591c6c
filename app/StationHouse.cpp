/*
 * Checks a station document in full and only then writes its table and version to user defaults.
 * Both load overloads go through readDocument and store, so bytes and text meet the same rules.
 */
#include "app/StationHouse.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"

namespace stationhouse {

namespace {

bool isStationTable(const fnd::Value& table) {
    const fnd::Dictionary* sections = table.dictionary();
    if (!sections) return false;
    // An object without sections, or a section with an empty list, passes; one bad record refuses
    // the whole table. Only the station's name is checked, not "FULLCODE".
    for (const auto& [key, list] : *sections) {
        const fnd::Array* records = list.array();
        if (!records) return false;
        for (const fnd::Value& record : *records) {
            if (!record.isDictionary() || !record["STATIONNAME"].isText()) return false;
        }
    }
    return true;
}

std::optional<fnd::Value> checked(std::optional<fnd::Value> json) {
    if (!json || !json->isDictionary()) return std::nullopt;
    const fnd::Value& version = (*json)["summary"]["version"];
    // The app delegate takes an empty stored version to mean that no table was stored and seeds
    // from the bundle, so a table must not be saved under an empty version.
    if (!version.isText() || version.stringValue().empty()) return std::nullopt;
    if (!isStationTable((*json)["resultBean"])) return std::nullopt;
    return json;
}

bool store(const std::optional<fnd::Value>& document) {
    if (!document) return false;
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setObject((*document)["resultBean"], kTableKey);
    defaults.setObject(fnd::Value((*document)["summary"]["version"].stringValue()), kVersionKey);
    defaults.synchronize();
    return true;
}

}  // namespace

std::optional<fnd::Value> readDocument(fnd::ByteView bytes) { return checked(fnd::Json::read(bytes)); }
std::optional<fnd::Value> readDocument(std::string_view text) { return checked(fnd::Json::read(text)); }

bool load(fnd::ByteView bytes) { return store(readDocument(bytes)); }
bool load(std::string_view text) { return store(readDocument(text)); }

std::string storedVersion() { return fnd::UserDefaults::standard().stringForKey(kVersionKey); }
fnd::Value storedTable() { return fnd::UserDefaults::standard().objectForKey(kTableKey); }

}  // namespace stationhouse

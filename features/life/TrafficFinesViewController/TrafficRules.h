#pragma once
// The rules of the traffic-fines form: the city records' length rules, the form's checks in row order, the
// search of the city list, and the texts of a violation row.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace traffic {

// The form's five rows (title and content), in order: city, plate, frame, engine, owner.
enum Row { kCityRow = 0, kPlateRow, kFrameRow, kEngineRow, kOwnerRow, kRowCount };
fnd::Array initialRows();

// A length rule of a city ("carCodeLen", "carEngineLen") as an integer: text or number, 0 when missing or
// not numeric. It applies only from 1 to 98.
int lengthRule(const fnd::Value& value);
bool appliesLength(int rule);
// Empty as the form counts it: the value's text with every space and every "(null)" removed is empty.
bool isBlank(const fnd::Value& value);
// The value with every space character removed (the editor's text as the form keeps it).
std::string withoutSpaces(std::string_view text);

// The message of the first row that fails, nothing when the form may be sent.
std::optional<std::string> firstRefusal(const fnd::Array& rows);
// The query fields of the rows: cityId, carNumber, carCode, carDriveNumber, carOwner.
fnd::Dictionary queryFields(const fnd::Array& rows);

// The cities shown for a search text: all of them for an empty text, else those whose "cityName" and then
// those whose "name" begins with it, each once; sorted by "cityName".
fnd::Array searchCities(const fnd::Array& cities, std::string_view search);

// The six texts of a violation row: time, points, fine, late fee, place, reason ("(null)" for a missing value).
std::vector<std::string> violationTexts(const fnd::Value& record);

}  // namespace traffic

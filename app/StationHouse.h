#pragma once
// The station table of the train screens: one document format for the bundle copy and the server's refresh,
// a JSON object with "summary"."version" (a text) and "resultBean" (section key -> list of station records,
// each with "STATIONNAME" and "FULLCODE"). The table and its version live in user defaults; this is the one
// routine that writes them, for the start-up seed and the refresh alike.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

namespace stationhouse {

inline constexpr const char* kTableKey = "TRAIN_STATION_FIRST_CODE_KEY";
inline constexpr const char* kVersionKey = "TRAIN_STATION_HOUSE_FLAG";

// The document when the bytes are one: a JSON object whose summary's version is a non-empty text and whose
// "resultBean" is an object of lists of objects that each name their station. Anything else: nothing.
std::optional<fnd::Value> readDocument(fnd::ByteView bytes);
std::optional<fnd::Value> readDocument(std::string_view text);

// Stores the document's table and version and writes the defaults out; a text that is not a station
// document stores nothing and keeps the table already stored (false).
bool load(fnd::ByteView bytes);
bool load(std::string_view text);

// The stored version ("" when no table was ever stored) and the stored table (nil without one).
std::string storedVersion();
fnd::Value storedTable();

}  // namespace stationhouse

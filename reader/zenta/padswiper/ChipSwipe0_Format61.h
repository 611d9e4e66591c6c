#pragma once
// The format-61 envelope of the older ChipSwipe readers (FF 61, a two-byte length, the data, a CRC-8) and
// the two splitters of its unwrapped data into named fields, for chip-card and for magnetic-track data.
// Stateless; every read is bounds-checked, and a field cut short by the end of the data comes back short.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace zenta {

class ChipSwipe0_Format61 {
public:
    static constexpr char kInvalidChecksum[] = "Invalid FID 61 checksum";

    // The envelope's data as hex text; the input unchanged when it is not an envelope (shorter than ten
    // characters, or not starting with "FF61" in upper case); kInvalidChecksum when the envelope is short
    // of its declared length or its CRC-8 (polynomial 07, over the bytes from 61 to the data's last)
    // does not match. Bytes after the checksum are tolerated.
    static std::string validateFormat61(std::string_view hex);
    // Chip-card data: "encCardData", "encCardRandomNumber", "ksn", "encPan", "encPanRandomNumber",
    // "panSequenceNumber", "expiryDate", "macData", "macRandomNumber", "formatID", "finalMessage";
    // nothing when shorter than ten bytes.
    static std::optional<fnd::Dictionary> decodeFID61_EMV(std::string_view hex);
    // Track data: "encTrack1", "encTrack2", "encTrack3", "randomNumber", "ksn", "PAN", "expiryDate",
    // "macData", "macRandomNumber", "formatID", "finalMessage"; nothing when shorter than nine bytes.
    static std::optional<fnd::Dictionary> decodeFID61_Track(std::string_view hex);
};

}  // namespace zenta

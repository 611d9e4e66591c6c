/*
 * Turns the reader's names into numbers, its numbers back into names, and a card-data format id
 * into an ordered list of fields with byte lengths. The name lookups scan two constant tables,
 * commands first and then format ids, whose names are spelled from the number when needed. The
 * layouts come from small helpers that append fields in payload order, and they are built once, on
 * the first layout request. A format id therefore lives in two places, the id table and the layout
 * builder, and both need editing when one is added.
 */
#include "reader/zenta/padswiper/PadSwiper_FormatProtocol.h"

#include <array>
#include <map>

#include "platform/foundation/Format.h"

namespace zenta {
namespace {

// One row of the name table. isTone marks a value that is a frequency, which keeps the row out of
// the search by id while it can still be found by name.
struct Entry {
    const char* name;
    int value;
    bool isTone;
};

// Row order matters because the search by id stops at the first match. 0x1A appears twice and 0x22
// three times, so 0x1A gives the MKSK name and 0x22 gives kCmdSet_Generic_0x22. Moving those rows
// changes the name callers get back.
constexpr Entry kCommands[] = {
    {"kCmdSet_PadSwiper_GetFirmwareVersion_0x00", 0x00, false},
    {"kCmdSet_PadSwiper_GetKsn_0x02", 0x02, false},
    {"kCmdSet_PadSwiper_SwipeMode_Cmd_WithWorkingKey_0x07", 0x07, false},
    {"kCmdSet_PadSwiper_GetBatteryVoltage_0x09", 0x09, false},
    {"kCmdSet_CPin_PinEntryMode_0x10", 0x10, false},
    {"kCmdSet_PadSwiper_EncryptExternalData_MKSK_0x1A", 0x1A, false},
    {"kCmdSet_PadSwiper_EncryptDataWithWK_0x1A", 0x1A, false},
    {"kCmdSet_PadSwiper_ExchangeAPDU_0x1B", 0x1B, false},
    {"kCmdSet_PadSwiper_SwipeMode_Cmd_WithRandomNumber_0x1C", 0x1C, false},
    {"kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1D", 0x1D, false},
    {"kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1E_WithAmount", 0x1E, false},
    {"kCmdSet_PadSwiper_SetMasterKey_0x1F", 0x1F, false},
    {"kCmdSet_CPin_SendPINKeyLocation_0x20", 0x20, false},
    {"kCmdSet_PadSwiper_BatchExchangeAPDU_0x21", 0x21, false},
    {"kCmdSet_Generic_0x22", 0x22, false},
    {"kCmdSet_EncryptData_0x22", 0x22, false},
    {"kCmdSet_SetMasterKey_0x22", 0x22, false},
    {"kCmdSet_PadSwiper_SetKey_0x23", 0x23, false},
    {"kCmdSet_CPin_PinKeyResponse_0x98", 0x98, false},
    {"kCmdSet_CPin_EpbResult_0x99", 0x99, false},
    {"kCmdSet_PadSwiper_Acknowledgement_0xF1", 0xF1, false},
    {"kSwipeError_TimeoutError", 0xF0, false},
    {"kSwipeError_CommError", 0xFD, false},
    {"kSwipeError_CrcError", 0xFE, false},
    {"kSwipeError_SwipeFailError", 0xFF, false},
    {"kCmdSet_PadSwiper_GetKsn_2k", 2000, true},
    {"kCmdSet_PadSwiper_SwipeMode_Freq", 5000, true},
    {"kCmdSet_CPin_SwipeMode_Freq", 5000, true},
    {"kCmdSet_CPin_PinEntryMode_Freq", 7000, true},
};

// Ids that have a name. 0x60 and 0x65 are listed here but get no entry in buildLayouts, so they
// resolve by name and yield an empty layout.
constexpr std::array<int, 31> kFormatIDs = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x40, 0x41,
                                            0x42, 0x43, 0x44, 0x46, 0x47, 0x48, 0x50, 0x51, 0x52, 0x53, 0x55,
                                            0x56, 0x57, 0x58, 0x59, 0x60, 0x61, 0x64, 0x65, 0x66};

using Layout = std::vector<PadSwiper_FormatComponent>;
// Joins the prefix by literal concatenation, so the argument must be a string literal. That also
// keeps the component's string_view valid for the whole run.
#define C(name, length) PadSwiper_FormatComponent{"kFormatPartDesc_" name, length}

// Leaves the checksum off so that callers can append more fields first. With encTrack 120 the
// fields add up to 167 bytes, and the checksum makes 168; the KSN starts at offset 35.
Layout caretLayout(int encTrack, bool withTrack2 = true) {
    Layout l = {C("FormatID", 1), C("LengthOfPan", 1), C("First6DigitOfPan", 3), C("Last4DigitOfPan", 2),
                C("ExpiryDate_YYMM", 2), C("26BytesAfterFirstCaretSymbol", 26), C("KSN", 10), C("Track1Length", 1)};
    // Only 0x33 leaves this byte out, which moves its EncTrack one byte earlier.
    if (withTrack2) l.push_back(C("Track2Length", 1));
    l.push_back(C("EncTrack", encTrack));
    return l;
}
// Must be the last step, since the checksum is the final byte of every layout. It works on its own
// copy of the list.
Layout withChecksum(Layout l) {
    l.push_back(C("Checksum", 1));
    return l;
}
// The fields before EncTrack take 21 bytes, so 152 gives 173, or 174 once the checksum is added.
Layout first6Tracks23(int encTrack) {
    return {C("FormatID", 1), C("LengthOfPan", 1), C("First6DigitOfPan", 3), C("Last4DigitOfPan", 2),
            C("ExpiryDate_YYMM", 2), C("KSN", 10), C("Track2Length", 1), C("Track3Length", 1), C("EncTrack", encTrack)};
}
// Unlike the two helpers above, this one adds the checksum itself, so its result must not be
// wrapped again. The total is 113 bytes with the first six digits and 112 with the first four,
// because three bytes become two.
Layout partialTrackLayout(bool first6) {
    Layout l = {C("FormatID", 1), C("LengthOfPan", 1)};
    if (first6) {
        l.push_back(C("First6DigitOfPan", 3));
    } else {
        l.push_back(C("First4DigitOfPan", 2));
    }
    for (auto c : {C("Last4DigitOfPan", 2), C("ExpiryDate_YYMM", 2), C("PartialTrack", 26), C("KSN", 10),
                   C("Track1Length", 1), C("Track2Length", 1), C("EncTrack", 64), C("PinEntryFlag", 1)})
        l.push_back(c);
    return withChecksum(l);
}

// Lengths are in bytes and the order of fields is the order in the payload, so changing one entry
// shifts the offset of everything after it. 0x47, 0x53 and 0x64 have no KSN field, so a reader of
// these layouts must not count on finding one.
std::map<int, Layout> buildLayouts() {
    std::map<int, Layout> m;
    m[0x31] = withChecksum(caretLayout(128));
    for (int id : {0x32, 0x36, 0x37, 0x38}) m[id] = withChecksum(caretLayout(120));
    m[0x33] = withChecksum(caretLayout(80, false));
    for (int id : {0x34, 0x48}) m[id] = withChecksum(first6Tracks23(152));
    m[0x35] = withChecksum({C("FormatID", 1), C("LengthOfPan", 1), C("First6DigitOfPan", 3), C("Last4DigitOfPan", 2),
                            C("ExpiryDate_YYMM", 2), C("KSN", 10), C("Track1Length", 1), C("EncTrack", 40)});
    m[0x39] = withChecksum({C("FormatID", 1), C("LengthOfPan", 1), C("First6DigitOfPan", 3), C("Last4DigitOfPan", 2),
                            C("ExpiryDate_YYMM", 2), C("RandomNumber", 8), C("KSN", 16), C("Track2Length", 1),
                            C("Track3Length", 1), C("EncTrack", 152)});
    m[0x40] = withChecksum({C("FormatID", 1), C("LengthOfPan", 1), C("PAN", 10), C("ExpiryDate_YYMM", 2), C("KSN", 10),
                            C("Track2Length", 1), C("Track3Length", 1), C("EncTrack", 152)});
    m[0x41] = withChecksum({C("FormatID", 1), C("LengthOfPan", 1), C("PAN", 10), C("ExpiryDate_YYMM", 2),
                            C("RandomNumber", 8), C("KSN", 16), C("Track2Length", 1), C("Track3Length", 1),
                            C("EncTrack", 152)});
    m[0x42] = withChecksum({C("FormatID", 1), C("LengthOfPan", 1), C("PAN", 10), C("ExpiryDate_YYMM", 2),
                            C("26BytesAfterFirstCaretSymbol", 26), C("KSN", 10), C("Track1Length", 1),
                            C("Track2Length", 1), C("EncTrack", 120)});
    m[0x43] = withChecksum({C("FormatID", 1), C("LengthOfPan", 1), C("PAN", 10), C("ExpiryDate_YYMM", 2), C("KSN", 12),
                            C("Track2Length", 1), C("Track3Length", 1), C("EncTrack", 72), C("MAC", 8)});
    m[0x44] = withChecksum({C("FormatID", 1), C("LengthOfPan", 1), C("PAN", 10), C("ExpiryDate_YYMM", 2), C("KSN", 10),
                            C("Track2Length", 1), C("Track3Length", 1), C("EncTrack", 72)});
    // The two tracks are separate encrypted blocks here, and the random number follows them
    // instead of preceding the KSN as in 0x39.
    m[0x46] = withChecksum({C("FormatID", 1), C("LengthOfPan", 1), C("PAN", 10), C("ExpiryDate_YYMM", 2), C("KSN", 10),
                            C("Track2Length", 1), C("Track3Length", 1), C("EncTrack2", 40), C("EncTrack3", 108),
                            C("RandomNumber", 8)});
    m[0x47] = withChecksum({C("FormatID", 1), C("LengthOfPan", 1), C("PAN", 10), C("ExpiryDate_YYMM", 2),
                            C("Track2Length", 1), C("Track3Length", 1), C("EncTrack2", 40), C("EncTrack3", 112)});
    m[0x50] = withChecksum({C("FormatID", 1), C("LengthOfPan", 1), C("PAN", 10), C("ExpiryDate_YYMM", 2),
                            C("RandomNumber", 16), C("KSN", 16), C("Track2Length", 1), C("Track3Length", 1),
                            C("EncTrack", 152)});
    m[0x51] = partialTrackLayout(false);
    for (int id : {0x52, 0x57}) {
        Layout l = caretLayout(120);
        // The service code sits between EncTrack and the checksum, which is why the checksum is
        // added afterwards: 167 + 2 + 1 = 170 bytes.
        l.push_back(C("ServiceCode", 2));
        m[id] = withChecksum(l);
    }
    m[0x53] = withChecksum({C("FormatID", 1), C("TrackLength", 1), C("TrackData", 72)});
    m[0x55] = withChecksum({C("FormatID", 1), C("LengthOfPan", 1), C("PAN", 10), C("ExpiryDate_YYMM", 2),
                            C("EncryptedWorkingKey", 16), C("KSN", 16), C("Track2Length", 1), C("Track3Length", 1),
                            C("EncTrack2", 40), C("EncTrack3", 104)});
    for (int id : {0x56, 0x58, 0x59}) {
        // 0x59 has 8 more encrypted bytes than the other two, making 184 bytes in total against
        // 176.
        Layout l = first6Tracks23(id == 0x59 ? 160 : 152);
        l.push_back(C("ServiceCode", 2));
        m[id] = withChecksum(l);
    }
    {
        Layout l = first6Tracks23(80);
        for (auto c : {C("ServiceCode", 2), C("RandomNumber", 4), C("MAC", 8)}) l.push_back(c);
        m[0x61] = withChecksum(l);
    }
    m[0x64] = withChecksum({C("FormatID", 1), C("LengthOfPan", 1), C("First6DigitOfPan", 3), C("Last4DigitOfPan", 2),
                            C("ExpiryDate_YYMM", 2), C("RandomNumber", 8), C("PSAM", 8), C("TerminalNo", 4),
                            C("IccNo", 4), C("Track2Length", 1), C("Track3Length", 1), C("EncTrack2", 24),
                            C("EncTrack3", 56)});
    m[0x66] = partialTrackLayout(true);
    return m;
}
#undef C

}  // namespace

// Builds a new dictionary on each call, tones included. Names are unique, so rows sharing a
// number, such as the three for 0x22, all remain.
fnd::Dictionary PadSwiper_FormatProtocol::GetCmdSetDict() {
    fnd::Dictionary d;
    for (const auto& e : kCommands) d.set(e.name, e.value);
    for (int id : kFormatIDs) d.set(fnd::format("kFormatID_0x%02X", {id}), id);
    return d;
}

// The match is exact and case-sensitive. An optional is needed because 0 is a real value, that of
// the firmware version command.
std::optional<int> PadSwiper_FormatProtocol::cmdValue(std::string_view name) {
    for (const auto& e : kCommands)
        if (name == e.name) return e.value;
    for (int id : kFormatIDs)
        if (name == fnd::format("kFormatID_0x%02X", {id})) return id;
    return std::nullopt;
}

// Command rows are tried before format ids: 0x32 matches no command and becomes kFormatID_0x32,
// while 0x24 is in neither table and gives an empty string.
std::string PadSwiper_FormatProtocol::getCmdNameByCmdID(uint8_t cmdID) {
    for (const auto& e : kCommands)
        if (!e.isTone && e.value == cmdID) return e.name;
    for (int id : kFormatIDs)
        if (id == cmdID) return fnd::format("kFormatID_0x%02X", {id});
    return "";
}

// Both statics are created on the first call and never changed afterwards, so the returned
// reference stays valid and may be kept. Using find instead of operator[] avoids adding empty
// entries for unknown ids.
const std::vector<PadSwiper_FormatComponent>& PadSwiper_FormatProtocol::GetArrFormatIdComponentDescAndLength(int formatID) {
    static const std::map<int, Layout> layouts = buildLayouts();
    static const Layout none;
    auto it = layouts.find(formatID);
    return it == layouts.end() ? none : it->second;
}

// Both the format and the length must match: 0x39 with 16 gives 8, but 0x50 with 16 stays 16, and
// 0x39 with any other length returns that length.
int PadSwiper_FormatProtocol::GetKsnExactLengthWithFormatID(int formatID, int ksnResultFieldLength) {
    if ((formatID == 0x39 || formatID == 0x41) && ksnResultFieldLength == 16) return 8;
    return ksnResultFieldLength;
}

}  // namespace zenta

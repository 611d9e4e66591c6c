// The format-61 envelope and its two field splitters. CRC-8 values (polynomial 07, initial 0, the
// CRC-8/SMBUS parameters) were computed independently.
#include <gtest/gtest.h>

#include "reader/zenta/padswiper/ChipSwipe0_Format61.h"

namespace zenta {
namespace {

constexpr const char* kInvalid = ChipSwipe0_Format61::kInvalidChecksum;

TEST(ChipSwipe0Format61, EnvelopeUnwrapsChecksOrPassesThrough) {
    struct Case {
        const char* input;
        const char* expected;  // nullptr: the input unchanged
    };
    const Case kCases[] = {
        {"FF6100", nullptr},                      // shorter than ten characters
        {"FF610000A", nullptr},                   // nine characters
        {"9F0206000000001234", nullptr},          // plain TLV
        {"ff610000AE", nullptr},                  // the marker only in upper case
        {"FF610000AE", ""},                       // L = 0, good CRC
        {"FF610000AF", kInvalid},                 // L = 0, wrong CRC
        {"FF6100025A0FBB", "5A0F"},               // exact envelope
        {"FF6100025A0FBC", kInvalid},             // one bit off in the checksum
        {"FF6100035A0FBB", kInvalid},             // declared length beyond the text
        {"FF610003112233", kInvalid},             // data without its checksum
        {"FF6100031122338A", "112233"},           // exact
        {"FF6100031122338A00", "112233"},         // half a byte after the checksum
        {"FF6100031122338A9F02", "112233"},       // bytes after the checksum: the CRC stops at the data
        {"FF6100031122338B9F02", kInvalid},
        {"FF6100093132333435363738393C", "313233343536373839"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ChipSwipe0_Format61::validateFormat61(c.input), c.expected ? c.expected : c.input) << c.input;
}

fnd::Dictionary emvFields(std::initializer_list<std::pair<const char*, const char*>> fields, const std::string& input) {
    fnd::Dictionary out;
    for (const auto& [key, value] : fields) out.set(key, value);
    out.set("formatID", "61");
    out.set("finalMessage", input);
    return out;
}

TEST(ChipSwipe0Format61, ChipCardFieldsInTheirOrder) {
    const std::string full = "000000" "0002" "01" "01" "02" "01" "AABB" "CC" "1122" "DD" "EE" "303031" "32353132"
                             "01020304" "05060708";
    struct Case {
        std::string input;
        std::optional<fnd::Dictionary> expected;
    };
    const std::string cut = full.substr(0, full.find("3235") + 4);
    const std::string tenBytes = "00000000000000000039";
    const Case kCases[] = {
        {"000000000000000000", std::nullopt},  // nine bytes
        {full, emvFields({{"encCardData", "AABB"}, {"encCardRandomNumber", "CC"}, {"ksn", "1122"}, {"encPan", "DD"},
                          {"encPanRandomNumber", "EE"}, {"panSequenceNumber", "001"}, {"expiryDate", "2512"},
                          {"macData", "01020304"}, {"macRandomNumber", "05060708"}},
                         full)},
        {cut, emvFields({{"encCardData", "AABB"}, {"encCardRandomNumber", "CC"}, {"ksn", "1122"}, {"encPan", "DD"},
                         {"encPanRandomNumber", "EE"}, {"panSequenceNumber", "001"}, {"expiryDate", "25"},
                         {"macData", ""}, {"macRandomNumber", ""}},
                        cut)},
        {tenBytes, emvFields({{"encCardData", ""}, {"encCardRandomNumber", ""}, {"ksn", ""}, {"encPan", ""},
                              {"encPanRandomNumber", ""}, {"panSequenceNumber", "9"}, {"expiryDate", ""},
                              {"macData", ""}, {"macRandomNumber", ""}},
                             tenBytes)},
        // A length far beyond the data takes what is there and leaves the rest empty.
        {"000000FFFF0101010141", emvFields({{"encCardData", "41"}, {"encCardRandomNumber", ""}, {"ksn", ""},
                                            {"encPan", ""}, {"encPanRandomNumber", ""}, {"panSequenceNumber", ""},
                                            {"expiryDate", ""}, {"macData", ""}, {"macRandomNumber", ""}},
                                           "000000FFFF0101010141")},
    };
    for (const auto& c : kCases) EXPECT_EQ(ChipSwipe0_Format61::decodeFID61_EMV(c.input), c.expected) << c.input;
}

TEST(ChipSwipe0Format61, TrackFieldsInTheirOrder) {
    const std::string full = "000000" "010200010204" "11" "2222" "33" "4455" "34373631" "32353132" "01020304"
                             "05060708";
    EXPECT_EQ(ChipSwipe0_Format61::decodeFID61_Track("0000000000000000"), std::nullopt);  // eight bytes
    EXPECT_EQ(ChipSwipe0_Format61::decodeFID61_Track(full),
              emvFields({{"encTrack1", "11"}, {"encTrack2", "2222"}, {"encTrack3", ""}, {"randomNumber", "33"},
                         {"ksn", "4455"}, {"PAN", "4761"}, {"expiryDate", "2512"}, {"macData", "01020304"},
                         {"macRandomNumber", "05060708"}},
                        full));
    const std::string nine = "000000000000000000";
    EXPECT_EQ(ChipSwipe0_Format61::decodeFID61_Track(nine),
              emvFields({{"encTrack1", ""}, {"encTrack2", ""}, {"encTrack3", ""}, {"randomNumber", ""}, {"ksn", ""},
                         {"PAN", ""}, {"expiryDate", ""}, {"macData", ""}, {"macRandomNumber", ""}},
                        nine));
}

}  // namespace
}  // namespace zenta

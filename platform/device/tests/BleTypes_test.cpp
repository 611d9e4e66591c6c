/*
 * Checks that UUID text in short, dashed and undashed forms is brought to one upper-case form,
 * that UUIDs on the Bluetooth base shorten, and that malformed text gives an invalid, empty value.
 */
#include "platform/device/BleTypes.h"

#include <gtest/gtest.h>

namespace dev {
namespace {

TEST(BleUuid, TextFormsNormaliseAndBaseUuidsShorten) {
    struct Case {
        const char* text;
        const char* normal;  // "" = invalid
        const char* bytes;
    } cases[] = {
        {"ffa0", "FFA0", "FFA0"},
        {"0000FFA0", "0000FFA0", "0000FFA0"},
        {"49535343fe7d4ae58fa99fafd205e455", "49535343-FE7D-4AE5-8FA9-9FAFD205E455", "49535343FE7D4AE58FA99FAFD205E455"},
        {"49535343-FE7D-4AE5-8FA9-9FAFD205E455", "49535343-FE7D-4AE5-8FA9-9FAFD205E455", "49535343FE7D4AE58FA99FAFD205E455"},
        {"0000180a-0000-1000-8000-00805f9b34fb", "180A", "180A"},
        {"12345678-0000-1000-8000-00805F9B34FB", "12345678", "12345678"},
        {"FFA", "", ""},
        {"GGGG", "", ""},
        {"49535343-FE7D-4AE5-8FA9_9FAFD205E455", "", ""},
    };
    for (auto& c : cases) {
        BleUuid uuid(c.text);
        EXPECT_EQ(uuid.string(), c.normal) << c.text;
        // The first character of an empty string is its terminator, so rows without a normal form
        // expect valid() to be false.
        EXPECT_EQ(uuid.valid(), *c.normal != 0) << c.text;
        EXPECT_EQ(fnd::toHex(uuid.data()), c.bytes) << c.text;
    }
    // The long form drops the base suffix and then its four leading zeros, leaving FFA0; eight
    // bare digits would stay 0000FFA0.
    EXPECT_EQ(BleUuid("0000FFA0-0000-1000-8000-00805F9B34FB"), BleUuid("ffa0"));
    EXPECT_NE(BleUuid("FFA0"), BleUuid("FFA1"));
}

}  // namespace
}  // namespace dev

#pragma once
// Plain Bluetooth LE types of the device substitute: UUIDs, states, characteristic properties, errors and
// advertisements.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace dev {

// A 16-bit, 32-bit or 128-bit Bluetooth UUID. Text forms: "FFA0", "0000FFA0", the 32-digit form and the
// 8-4-4-4-12 form, in either case; a 128-bit UUID on the Bluetooth base is the same as its short form.
class BleUuid {
public:
    BleUuid() = default;
    // Invalid text gives an empty UUID (valid() false).
    explicit BleUuid(std::string_view text);
    BleUuid(const char* text) : BleUuid(std::string_view(text)) {}

    bool valid() const { return !text_.empty(); }
    // Upper case: "FFA0", or "49535343-FE7D-4AE5-8FA9-9FAFD205E455".
    const std::string& string() const { return text_; }
    // The UUID's bytes, most significant first (2, 4 or 16 of them).
    fnd::Bytes data() const;

    friend bool operator==(const BleUuid& a, const BleUuid& b) { return a.text_ == b.text_; }
    friend bool operator<(const BleUuid& a, const BleUuid& b) { return a.text_ < b.text_; }

private:
    std::string text_;
};

enum class BleManagerState { Unknown = 0, Resetting = 1, Unsupported = 2, Unauthorized = 3, PoweredOff = 4, PoweredOn = 5 };
enum class BlePeripheralState { Disconnected = 0, Connecting = 1, Connected = 2, Disconnecting = 3 };
enum class BleWriteType { WithResponse = 0, WithoutResponse = 1 };

// Characteristic property bits.
enum BleProperty : uint8_t {
    kBlePropertyBroadcast = 0x01,
    kBlePropertyRead = 0x02,
    kBlePropertyWriteWithoutResponse = 0x04,
    kBlePropertyWrite = 0x08,
    kBlePropertyNotify = 0x10,
    kBlePropertyIndicate = 0x20,
};

// The RSSI value that means "no reading".
inline constexpr int kBleRssiUnavailable = 127;

struct BleError {
    enum class Domain { Central, Att };
    Domain domain = Domain::Central;
    int code = 0;
    std::string description;

    friend bool operator==(const BleError&, const BleError&) = default;
};

// Central error codes.
inline constexpr int kBleErrorUnknown = 0;
inline constexpr int kBleErrorInvalidParameters = 1;
inline constexpr int kBleErrorNotConnected = 3;
inline constexpr int kBleErrorConnectionTimeout = 6;
inline constexpr int kBleErrorPeripheralDisconnected = 7;
inline constexpr int kBleErrorConnectionFailed = 10;
// Attribute protocol error codes.
inline constexpr int kBleAttReadNotPermitted = 0x02;
inline constexpr int kBleAttWriteNotPermitted = 0x03;
inline constexpr int kBleAttRequestNotSupported = 0x06;
inline constexpr int kBleAttInvalidAttributeValueLength = 0x0D;
inline constexpr int kBleAttUnlikelyError = 0x0E;

BleError bleCentralError(int code);
BleError bleAttError(int code);

struct BleAdvertisement {
    std::optional<std::string> localName;
    std::vector<BleUuid> serviceUuids;
    fnd::Bytes manufacturerData;
    bool connectable = true;
};

struct BleCharacteristicInfo {
    BleUuid uuid;
    uint8_t properties = 0;
};

struct BlePeripheralInfo {
    std::string identifier;
    std::string name;
};

}  // namespace dev

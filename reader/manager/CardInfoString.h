#pragma once
// The card data string that ends every card-data read: a marker that tells the server the reader kind and
// the card interface, then the reader's data in the layout the server reads, with the PIN field that goes
// with it. The server is the only reader of the string, so it is a wire format. This file holds the rules
// every reader family shares and the builders of the ZENTA, Poseey, V50, zf200 and Corva readers.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"
#include "reader/manager/POSTypes.h"

struct CardInfo {
    std::string cardInfo;
    // "000000" when the PIN travels inside the card data; none when it is still to be typed on the phone.
    std::optional<std::string> password;
};

class CardInfoString {
public:
    static constexpr const char* kPinInCardData = "000000";

    // The marker of a reader type's stripe or chip data; none for a type or interface without one.
    static std::optional<std::string> marker(POSType type, bool chip);
    // The PIN field of a reader type: "000000" for the readers with their own keypad, else none.
    static std::optional<std::string> pinField(POSType type);
    // Half the number of characters of the hexadecimal text, as `digits` hexadecimal digits, zero-padded.
    static std::string byteCount(std::string_view hex, int digits, bool upperCase);
    // Each character's code as two upper-case hexadecimal digits ("62" -> "3632").
    static std::string hexOfCharacters(std::string_view text);

    // A ZENTA stripe read (types 4, 6, 22, 21, 26): the marker and "finalMessage" of the card dictionary.
    static std::optional<CardInfo> zentaStripe(POSType type, const fnd::Dictionary& card);
    // A ZENTA chip read from the online-request TLV text: "FC" and "finalMessage" (types 6, 22), "FA" and
    // tag "DF41" (types 21, 26). Types 6, 21 and 26 read inside template "70" when the TLV has one.
    static std::optional<CardInfo> zentaChip(POSType type, std::string_view onlineTlv);
    // The same over the reader library's own TLV decoder (tag to value, hexadecimal text).
    using TlvDecoder = std::function<fnd::Dictionary(const std::string& tlv)>;
    static std::optional<CardInfo> zentaChip(POSType type, std::string_view onlineTlv, const TlvDecoder& decodeTlv);
    // The Poseey reader's stripe: "FF" and the encrypted track text.
    static CardInfo poseeyStripe(std::string_view encryptTrack);
    // The V50 reader's "encTrack" (stripe) or "encIC" (chip) value after its marker, upper-cased as a whole.
    static CardInfo v50(bool chip, std::string_view value);
    // The zf200 library builds the whole string itself; it passes unchanged.
    static CardInfo zf200(std::string cardInfo);
    // Whether a zf200 string is "FA00" or "FB00", the byte count as 4 hexadecimal digits and hexadecimal of
    // exactly that many bytes.
    static bool isCountedZf200(std::string_view cardInfo);
    // Whether a reader's text is non-empty hexadecimal of whole bytes.
    static bool isHexBytes(std::string_view text);

    // The texts of a Corva swipe (type 1) that its card data carries.
    struct CorvaSwipe {
        std::string encTracks;
        std::string randomNumber;
        std::string ksn;
        std::string cardNumber;
        std::string expiryDate;
        std::string mac;
    };
    // Type 1: "FF00", the body's byte count as 4 lower-case digits, then the body: "0018", the track count
    // ((|tracks| - 48) / 2) and the card number's length as 2 lower-case digits around "0412", the tracks,
    // random number, KSN, and the card number, expiry date in hexOfCharacters form, MAC. No PIN. Nothing
    // when a reader text is not hexadecimal of even length or a count does not fit its digits.
    static std::optional<CardInfo> corvaStripe(const CorvaSwipe& swipe);
    // Types 2 and 3: "FE00" (type 2) or "FD00" (any other), then the raw card-read reply without its first 7
    // bytes and its last, upper-cased, PIN "000000". What follows the marker starts with the reply's own data
    // length; nothing when the reply is too short for it or that length does not match the reply.
    static std::optional<CardInfo> corvaRaw(POSType type, fnd::ByteView reply);

    // The pieces of a Corva Bluetooth card read (type 24), each the bytes of its reply-record member; an
    // empty piece is absent and counts 0.
    struct CorvaBle {
        fnd::ByteView psam, serial, cardNo, encCardNo, tracks, pinBlock, expiry, mac, icData, cardSeq;
        bool chip = false;
    };
    // Type 24, upper-cased, PIN "000000". Stripe: "FB00", the body's byte count as 4 digits, then "0018",
    // (tracks - 28 bytes) as 2 digits, "0412", the card number's byte count, tracks, serial, PSAM, card number,
    // the PIN block's byte count, PIN block, expiry, MAC. Chip: "FA00", the count, then (chip data - 4 bytes)
    // as 4 digits, "040412", (encrypted card number - 4 bytes) as 2 digits, chip data, serial, PSAM, encrypted
    // card number, hexOfCharacters("0" + hex of the sequence number) when there is one, the PIN block's count,
    // PIN block, expiry, MAC. Nothing when a count would be negative or does not fit its digits.
    static std::optional<CardInfo> corvaBle(const CorvaBle& read);
};

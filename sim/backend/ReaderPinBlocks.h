#pragma once
// The back end's side of a PIN typed on a reader's own pad: the reader puts its PIN block (ISO 9564 format 0,
// encrypted under the reader's PIN key) inside the card data it hands the phone, and the phone sends the PIN
// field "000000". Where the block sits depends on the reader type ("posType") and the card data's marker:
//
//   "ZF_ZF200"       "FB00"/"FA00", 4 hexadecimal digits of byte count, then the reader's stripe or chip record,
//                    whose fields lead to the byte 0x0C and the 8-byte block after it
//   "CORVA_BTDFB"    "FB00"/"FA00", the count, then a payload that ends with the block's length (8), the block,
//                    the expiry (4 bytes) and the MAC (8 bytes)
//   "CORVA_DFB",     "FE00"/"FD00", then the card-read reply's data: 2 bytes of length, flags, the encrypted card
//   "CORVA_PRINT"    number (flags bit 0x08), the track data and the PIN block, each with a length byte
//   "V50"            "FB00"/"FA00", the count, then a record that ends with the length (12) of the PIN block and
//                    its 8-character random text, the block, the random text, the expiry (4 bytes), the MAC and
//                    its random text (4 bytes each)
//
// The V50 hands the phone the PIN in the clear and the phone makes the block, under a work key of the block's
// random text and the trace number ("transLogNo") under the terminal master key: that master key is the V50's
// key here.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"

namespace sim {

// The encrypted PIN block inside the card data of that reader type; nothing for another type or when the
// card data does not have the type's layout.
std::optional<fnd::Bytes> readerPinBlock(std::string_view posType, std::string_view cardInfo);

// The PIN typed on the pad of a reader of that type, read from its card data with the type's key and the card
// number (`trace`, the request's trace number, derives the V50's work key); nothing when no block reads.
std::optional<std::string> readReaderPin(std::string_view posType, std::string_view cardInfo, fnd::ByteView key,
                                         std::string_view cardNumber, std::string_view trace);

// The PIN of an encrypted format-0 block under a two-key triple-DES key, with the card number it was made
// with; nothing when the block does not decrypt to a PIN of 4 to 12 digits.
std::optional<std::string> readFormat0PinBlock(fnd::ByteView block, fnd::ByteView key, std::string_view cardNumber);

}  // namespace sim

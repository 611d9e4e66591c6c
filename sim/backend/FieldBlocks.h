#pragma once
// The back end's side of the encrypted request fields: RSA private-key decryption of a field's
// 256-hexadecimal-digit text, and the layouts of the blocks inside.
//
//   password block: "00000000", the length as at least two decimal digits, the password, transDate,
//                   transTime, the phone root attribute
//   PIN block:      "FFFFFFFF", the card field (the card number's last 16 characters, or the number filled
//                   on the left with "0" to 16) or the order id as it stands, the PIN, transDate, transTime
//   card data:      a card number, a card data string or an identity number, in pieces of at most 117
//                   bytes, each a block of its own under the card key, the blocks' texts joined
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The block's text, or nothing when the text is not hexadecimal of the key's size or does not decrypt.
std::optional<std::string> decryptFieldBlock(const std::string& privateKeyPem, std::string_view hex);

// The password inside a password block whose date, time and phone are the given ones; nothing otherwise.
std::optional<std::string> readPasswordBlock(std::string_view block, std::string_view date, std::string_view time,
                                             std::string_view phone);
// The PIN inside a PIN block led by `lead` (a card field or an order id); nothing otherwise.
std::optional<std::string> readCardPinBlock(std::string_view block, std::string_view lead, std::string_view date,
                                            std::string_view time);
// The 16-character card field of a card number.
std::string cardField(std::string_view cardNumber);

// The text of a card data field: one or more blocks of the key's size, each decrypted, joined; nothing when
// the text is not such blocks or one does not decrypt.
std::optional<std::string> decryptCardData(const std::string& privateKeyPem, std::string_view hex);

// What the back end requires of a request that carries card data: the fields that must arrive encrypted as
// card data, and a PIN field (besides "cardPassword") that must arrive as a PIN block led by the card
// field of the number in `pinCard`.
struct CardDataRule {
    std::string_view request;
    std::vector<std::string_view> encrypted;
    std::string_view pin;
    std::string_view pinCard;
};
const std::vector<CardDataRule>& cardDataRules();

// The requests that carry an order's description ("RequestOrder", "NoCardPay") carry it as card data when the
// order's business describes it by a full card number: the card paid to (transfers, credit-card repayment)
// or collected into (express collection).
bool orderDescIsCardNumber(std::string_view request, std::string_view merchantId);

}  // namespace sim

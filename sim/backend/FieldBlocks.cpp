/*
 * Undoes on the back end's side the RSA blocks in which request fields arrive. decryptFieldBlock
 * turns one hex block into plain text with a cached private key, decryptCardData does so for a run
 * of blocks, and readPasswordBlock and readCardPinBlock take the secret out of a text framed by a
 * known lead, date and time. A bad length or frame gives nothing rather than a partial result. The
 * rest is a table of card data rules by request, a check on order descriptions and the fixed-width
 * form of a card number.
 */
#include "sim/backend/FieldBlocks.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace sim {

namespace {
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key readPrivateKey(const std::string& pem) {
    // The BIO reads straight from pem without copying it, so pem has to outlive the parse.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), &BIO_free);
    return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
}

// The back end's keys, each read from its text once: the library's key decoding costs far more than a block's
// decryption, and the back end decrypts a block or two per request with the same few keys.
Key privateKey(const std::string& pem) {
    static std::mutex m;
    static auto* keys = new std::vector<std::pair<std::string, Key>>;
    // Adds a reference, so the cached entry and each caller free their own, and a key dropped from
    // the cache stays valid for whoever still holds it.
    const auto shared = [](EVP_PKEY* key) { return Key(key && EVP_PKEY_up_ref(key) == 1 ? key : nullptr, &EVP_PKEY_free); };
    {
        std::lock_guard lock(m);
        for (const auto& [text, key] : *keys)
            if (text == pem) return shared(key.get());
    }
    // Parsed outside the lock, so a slow decode does not hold up other lookups; two threads may
    // then both add the same key, and the lookup takes the first. A text that does not parse is
    // not kept.
    Key key = readPrivateKey(pem);
    if (!key) return key;
    std::lock_guard lock(m);
    if (keys->size() >= 8) keys->erase(keys->begin());
    keys->emplace_back(pem, shared(key.get()));
    return key;
}
}  // namespace

std::optional<std::string> decryptFieldBlock(const std::string& privateKeyPem, std::string_view hex) {
    auto cipher = fnd::fromHex(hex);
    if (!cipher) return std::nullopt;
    const Key key = privateKey(privateKeyPem);
    // An RSA block is as long as the key's modulus: a 1024-bit key takes 128 bytes, the 256 hex
    // digits that decryptCardData cuts off at a time.
    if (!key || cipher->size() != size_t(EVP_PKEY_get_size(key.get()))) return std::nullopt;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        return std::nullopt;
    }
    size_t size = 0;
    // Without an output buffer the call only states an upper bound for the size; the second call
    // sets the real length, to which plain is then cut.
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &size, cipher->data(), cipher->size()) != 1) return std::nullopt;
    fnd::Bytes plain(size);
    if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &size, cipher->data(), cipher->size()) != 1) return std::nullopt;
    plain.resize(size);
    return std::string(plain.begin(), plain.end());
}

std::optional<std::string> readPasswordBlock(std::string_view block, std::string_view date, std::string_view time,
                                             std::string_view phone) {
    constexpr std::string_view kLead = "00000000";
    std::string tail = std::string(date) + std::string(time) + std::string(phone);
    // Lead and tail must not overlap: a short block could otherwise start and end right while its length
    // field and password were read out of the date and time.
    if (block.size() < kLead.size() + tail.size() || !block.starts_with(kLead) || !block.ends_with(tail)) {
        return std::nullopt;
    }
    std::string_view middle = block.substr(kLead.size(), block.size() - kLead.size() - tail.size());
    // The length field has two digits, or more for passwords of 100 characters and longer.
    for (size_t digits = 2; digits <= 3 && digits <= middle.size(); ++digits) {
        size_t length = 0;
        bool numeric = true;
        for (char c : middle.substr(0, digits)) {
            if (c < '0' || c > '9') numeric = false;
            length = length * 10 + size_t(c - '0');
        }
        if (!numeric) continue;
        size_t written = length < 100 ? 2 : 3;
        // The written width must fit the length: "06123456" gives 6 and 2 + 6 = 8, so "123456" is
        // returned, while "005abcde" is refused because 5 is written with two digits.
        if (written == digits && digits + length == middle.size()) return std::string(middle.substr(digits));
    }
    return std::nullopt;
}

std::optional<std::string> readCardPinBlock(std::string_view block, std::string_view lead, std::string_view date,
                                            std::string_view time) {
    constexpr std::string_view kLead = "FFFFFFFF";
    std::string tail = std::string(date) + std::string(time);
    std::string head = std::string(kLead) + std::string(lead);
    if (block.size() < head.size() + tail.size() || !block.starts_with(head) || !block.ends_with(tail)) {
        return std::nullopt;
    }
    // There is no length field here: whatever lies between head and tail is returned, an empty
    // text included.
    return std::string(block.substr(head.size(), block.size() - head.size() - tail.size()));
}

std::optional<std::string> decryptCardData(const std::string& privateKeyPem, std::string_view hex) {
    constexpr size_t kBlockDigits = 256;
    if (hex.empty() || hex.size() % kBlockDigits != 0) return std::nullopt;
    std::string out;
    for (size_t at = 0; at < hex.size(); at += kBlockDigits) {
        auto piece = decryptFieldBlock(privateKeyPem, hex.substr(at, kBlockDigits));
        // One failing block drops the whole value; 512 digits are two blocks, joined in order.
        if (!piece) return std::nullopt;
        out += *piece;
    }
    return out;
}

const std::vector<CardDataRule>& cardDataRules() {
    static const std::vector<CardDataRule> kRules = {
        {"DravikCardPay", {"cardInfo"}, {}, {}},
        {"BankCardBalance", {"cardInfo"}, {}, {}},
        {"HXNoCardPay", {"blesstype"}, "sendword", "blesstype"},
        {"UserCardBind", {"cardNo"}, {}, {}},
        {"BankCardBind", {"accountNo"}, {}, {}},
        {"SetDefaultBankCard", {"cardNo"}, {}, {}},
        {"DeletePayCreditCard", {"cardNo"}, {}, {}},
        {"SavePayCreditCard", {"cardNo", "idNumber"}, {}, {}},
        {"QueryCreditInfo", {"accountNo"}, {}, {}},
        {"VipCertificat", {"cardIdx", "certPid"}, {}, {}},
    };
    return kRules;
}

bool orderDescIsCardNumber(std::string_view request, std::string_view merchantId) {
    static constexpr std::string_view kBusinesses[] = {"0002000001", "0002000003", "0002000005",
                                                       "0002000006", "0003000008", "0007000002"};
    if (request != "RequestOrder" && request != "NoCardPay") return false;
    return std::find(std::begin(kBusinesses), std::end(kBusinesses), merchantId) != std::end(kBusinesses);
}

std::string cardField(std::string_view cardNumber) {
    if (cardNumber.size() > 16) return std::string(cardNumber.substr(cardNumber.size() - 16));
    // A 15-digit number gets one zero in front; a 19-digit one has already lost its first three
    // digits above.
    return std::string(16 - cardNumber.size(), '0') + std::string(cardNumber);
}

}  // namespace sim

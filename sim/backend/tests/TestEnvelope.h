#pragma once
// Hand-built request envelopes for the simulator's tests, written the way a client must write them:
// thirteen root attributes in order, the fields, transDate/transTime/transLogNo, and the sign element whose
// digest covers the text with the sign key in its place. The signing here is its own small implementation,
// so that a fault in the simulator's check does not hide behind a shared helper.
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Crypto.h"
#include "protocol/crypto/FieldEncoder.h"
#include "sim/backend/FieldBlocks.h"
#include "sim/backend/TestPki.h"

namespace simtest {

inline constexpr const char* kSignKey = "00112233445566778899aabbccddeeff";
inline constexpr const char* kDate = "20261212";
inline constexpr const char* kTime = "183005";

inline std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

inline std::string signDigest(const std::string& textWithKey) {
    static const char* hex = "0123456789ABCDEF";
    std::string enc;
    for (unsigned char c : textWithKey) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            enc += char(c);
        } else if (c == ' ') {
            enc += '+';
        } else {
            enc += '%';
            enc += hex[c >> 4];
            enc += hex[c & 15];
        }
    }
    return fnd::crypto::md5Hex(fnd::ByteView(reinterpret_cast<const uint8_t*>(enc.data()), enc.size()), true);
}

struct Envelope {
    std::string name = "UserLogin";
    std::vector<std::pair<std::string, std::string>> attributes;  // overrides and additions, by name
    std::vector<std::pair<std::string, std::string>> fields;
    std::string phone = "13800138000";
    std::string token = "0000";
    std::string signKey = kSignKey;
    // The fields that carry card data go encrypted under the shared test card key, as a client sends them;
    // false sends every field as it stands.
    bool sealCardData = true;

    // The signed text.
    std::string text() const {
        std::vector<std::pair<std::string, std::string>> attrs = {
            {"application", name + ".Req"}, {"version", "1.0.0"}, {"osType", "17.0|iPhone|Test Phone"},
            {"clientType", "01"},           {"appUser", "demo"},  {"userIP", "127.0.0.1"},
            {"mobileSerialNum", "0A1B2C3D-0000-4000-8000-000000000001"},
            {"c_latitude", "31.2"},         {"c_longitude", "121.4"}, {"c_area", "上海 & 浦东"},
            {"c_postcode", "200120"},       {"phone", phone},     {"token", token}};
        for (const auto& [k, v] : attributes) {
            bool replaced = false;
            for (auto& a : attrs) {
                if (a.first == k) {
                    a.second = v;
                    replaced = true;
                }
            }
            if (!replaced) attrs.emplace_back(k, v);
        }
        std::string xml = "<VoPay";
        for (const auto& [k, v] : attrs) xml += " " + k + "=\"" + xmlEscape(v) + "\"";
        xml += ">";
        for (const auto& [k, v] : fields) xml += "<" + k + ">" + xmlEscape(sealed(k, v)) + "</" + k + ">";
        xml += std::string("<transDate>") + kDate + "</transDate><transTime>" + kTime +
               "</transTime><transLogNo>000001</transLogNo>";
        std::string withKey = xml + "<sign>" + signKey + "</sign></VoPay>";
        return xml + "<sign>" + signDigest(withKey) + "</sign></VoPay>";
    }

    std::string sealed(const std::string& field, const std::string& value) const;

    // The form body that carries it.
    std::string form() const {
        std::string t = text();
        std::string out = "requestXml=";
        static const char* hex = "0123456789ABCDEF";
        for (unsigned char c : t) {
            if (std::isalnum(c)) {
                out += char(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    }
};

// A block encrypted under a private key's public half, with the client's own encoder.
inline std::string encryptUnder(const std::string& privateKeyPem, const std::string& block) {
    auto modulus = fnd::fromHex(sim::TestPki::modulusHex(privateKeyPem));
    return FieldEncoder::encrypt(*modulus, block);
}

// A card number or card data string as the client sends it: pieces of at most 117 bytes, each a block.
inline std::string encryptCardData(const std::string& privateKeyPem, const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size(); at += 117) out += encryptUnder(privateKeyPem, text.substr(at, 117));
    return out;
}

inline std::string Envelope::sealed(const std::string& field, const std::string& value) const {
    if (!sealCardData || value.empty()) return value;
    for (const sim::CardDataRule& rule : sim::cardDataRules()) {
        if (rule.request != name) continue;
        for (std::string_view encrypted : rule.encrypted) {
            if (encrypted == field) return encryptCardData(sim::TestPki::shared().cardKeyPem, value);
        }
    }
    return value;
}

inline std::string passwordBlock(const std::string& password, const std::string& phone,
                                 const std::string& date = kDate, const std::string& time = kTime) {
    char length[16];
    std::snprintf(length, sizeof length, "%02d", int(password.size()));
    return "00000000" + std::string(length) + password + date + time + phone;
}

inline std::string pinBlock(const std::string& lead, const std::string& pin, const std::string& date = kDate,
                            const std::string& time = kTime) {
    return "FFFFFFFF" + lead + pin + date + time;
}

}  // namespace simtest

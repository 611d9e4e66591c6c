#pragma once
// The EMV parameter sets the phone loads into the reader: ten AID entries and the CAPK update sequence,
// each a text of hexadecimal digits holding BER-TLV items.
#include <string>
#include <string_view>
#include <vector>

namespace zf200 {

struct ZF200EmvParameters {
    static std::vector<std::string> aidEntries();
    // The 23 updates: the 21 keys of the settings ("zf200.capk.<n>.rid", ".index", ".expiry", ".modulus"),
    // then keys 14 and 15 once more.
    static std::vector<std::string> capkEntries();
    // One key: RID, index, expiry (YYYYMMDD, sent as ASCII), SHA-1, RSA, modulus, exponent 3 and the check
    // value (SHA-1 over RID, index, modulus and exponent).
    static std::string capkEntry(std::string_view rid, std::string_view index, std::string_view expiry,
                                 std::string_view modulus);
};

}  // namespace zf200

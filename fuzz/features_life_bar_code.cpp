// Any organisation record and any scanned text through the bar-code bill's cut: the first line is the record
// (a JSON object, or else "clength,cmoney,cdate"), the first byte picks the current month, the rest is the
// scanned text. A code that is taken fits its record's length, holds no "|", and gives a six-character period
// that is no later than the current month.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "features/life/GongJiao/BarCodeBill.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kMonths[] = {"2015-06", "2020-01", "2019-12", "2009-01", "2026-12"};
    const std::string_view thisMonth = kMonths[data[0] % 5];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t line = input.find('\n');
    const std::string_view recordText = input.substr(0, line);
    const std::string_view code = line == std::string_view::npos ? std::string_view() : input.substr(line + 1);

    fnd::Value record = fnd::Json::read(recordText).value_or(fnd::Value());
    if (!record.isDictionary()) {
        const auto parts = fnd::text::split(recordText, ",");
        record = fnd::Value{{"clength", parts.size() > 0 ? parts[0] : ""},
                            {"cmoney", parts.size() > 1 ? parts[1] : ""},
                            {"cdate", parts.size() > 2 ? parts[2] : ""}};
    }

    const auto cut = gongjiao::cutBarCode(record, code, thisMonth);
    if (!cut) return 0;
    if (int64_t(fnd::text::utf16Length(code)) != fnd::text::intValue(record["clength"].stringValue())) std::abort();
    if (code.find('|') != std::string_view::npos) std::abort();
    if (cut->amount < 0 || fnd::text::utf16Length(cut->period) != 6) std::abort();
    bool digits = true;
    for (char c : cut->period) digits = digits && c >= '0' && c <= '9';
    const std::string now = std::string(thisMonth.substr(0, 4)) + std::string(thisMonth.substr(5, 2));
    const int month = digits ? (cut->period[4] - '0') * 10 + (cut->period[5] - '0') : 0;
    if (month >= 1 && month <= 12 && cut->period > now) std::abort();
    if (gongjiao::amountLabel(cut->amount).empty() || gongjiao::periodLabel(cut->period).empty()) std::abort();
    return 0;
}

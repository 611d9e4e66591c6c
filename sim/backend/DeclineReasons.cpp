/*
 * Turns an issuer's decline code into the text for the cardholder by a linear search of a fixed
 * table, and builds a general sentence around the code when the search finds nothing.
 */
#include "sim/backend/DeclineReasons.h"

#include <charconv>

#include "sim/backend/BackendSimulator.h"

namespace sim {

namespace {

struct Reason {
    int code;
    const char* text;
};

// The common issuer answers of card payments.
constexpr Reason kReasons[] = {
    {1, "请持卡人与发卡行联系"},
    {3, "无效商户"},
    {4, "此卡被没收"},
    {5, "发卡行拒绝交易"},
    {12, "无效交易"},
    {13, "无效金额"},
    {14, "无效卡号"},
    {15, "无此发卡行"},
    {41, "此卡已挂失"},
    {43, "此卡被没收"},
    {51, "余额不足"},
    {54, "卡已过期"},
    {55, kDescWrongCardPin},
    {57, "不允许持卡人进行的交易"},
    {61, "超出取款金额限制"},
    {62, "受限制的卡"},
    {65, "超出取款次数限制"},
    {75, "密码错误次数超限"},
    {91, "发卡行不能操作"},
    {96, "系统故障"},
};

}  // namespace

std::string declineReason(std::string_view code) {
    int value = -1;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
    // The digits must fill the whole code: "0051" reads as 51, while "51A" and an empty code skip
    // the table.
    if (error == std::errc() && end == code.data() + code.size()) {
        for (const Reason& reason : kReasons) {
            if (reason.code == value) return reason.text;
        }
    }
    return "交易被拒绝（" + std::string(code) + "）";
}

}  // namespace sim

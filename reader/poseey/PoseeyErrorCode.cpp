/*
 * Translates a reader status code into its message through a fixed table in which the position
 * alone gives the code, so entries must keep their order.
 */
#include "reader/poseey/PoseeyErrorCode.h"

#include <array>

namespace poseey {

namespace {
// Codes 1 to 30.
constexpr std::array<const char*, 30> kMessages = {
    "没有psam卡",
    "SIM卡已下电",
    "PSAM初始化失败",
    "PSAM选择DF错误",
    "PSAM双向认证失败",
    "加密密码错",
    "加密数据错误",
    "计算MAC错误",
    "读记录文件错误",
    "PSAM卡没有响应",
    "执行PSAM指令错误",
    "更新PSAM记录错误",
    "更新认证密钥错误",
    "没有插入TKEY卡",
    "TKEY卡初始化错误",
    "TKEY卡选择DF错误",
    "TKEY卡校验pin错误",
    "TKEY卡获取认证密钥错误",
    "",
    "刷卡失败, 请重试",
    "DES加密失败",
    "PSAM卡操作超时",
    "写密钥到NV错误",
    "PSAM卡指令不支持",
    "命令返回不是9000",
    "密钥索引错误",
    "密钥索引错误",
    "密钥索引错误",
    "密钥索引错误",
    "密钥索引错误",
};
}  // namespace

std::string poseeyErrorMessage(int code) {
    // Code 20 reads entry 19; 0, negative codes and 31 upwards return an empty text.
    if (code < 1 || code > int(kMessages.size())) return "";
    return kMessages[size_t(code - 1)];
}

}  // namespace poseey

/*
 * Looks up a reply status byte in a constant table by linear search and gives its display text, or
 * one general text when no row matches.
 */
#include "reader/manager/CorvaStatusTexts.h"

#include <array>
#include <utility>

namespace {

// The size is part of the type: a new row needs 29 raised too, and a size above the row count adds
// {0, nullptr} entries, so status 0 would return null.
constexpr std::array<std::pair<uint8_t, const char*>, 29> kTexts{{
    {0x01, "通信超时"},
    {0x02, "PSAM卡认证失败"},
    {0x03, "Psam卡上电失败或者不存在"},
    {0x04, "刷卡器硬件暂不支持该命令！"},
    {0x0A, "用户退出"},
    {0x0B, "MAC校验失败"},
    {0x0C, "终端加密失败"},
    {0x0E, "用户按了取消健"},
    {0x0F, "Psam卡状态异常"},
    {0x20, "不匹配的主命令码"},
    {0x21, "不匹配的子命令码"},
    {0x40, "打印机缺纸!"},
    {0x42, "没有打印机"},
    {0x50, "获取电池电量失败"},
    {0x80, "数据接收正确"},
    {0xE0, "重传数据无效"},
    {0xE1, "终端设置待机信息失败"},
    {0xF0, "不识别的包头"},
    {0xF1, "不识别的主命令码"},
    {0xF2, "不识别的子命令码!"},
    {0xF3, "该版本不支持此指令"},
    {0xF4, "随机数长度错误!"},
    {0xF5, "不支持的部件"},
    {0xF6, "不支持的模式"},
    {0xF7, "数据域长度错误!"},
    {0xFC, "数据域内容错误!"},
    {0xFD, "终端ID错误"},
    {0xFE, "MAC_TK校验失败"},
    {0xFF, "校验和错误"},
}};

}  // namespace

const char* corvaStatusText(uint8_t status) {
    for (const auto& [code, text] : kTexts)
        if (code == status) return text;
    return "未知错误";
}

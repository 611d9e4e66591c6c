/*
 * Pure functions that turn the agent dictionary into text for the pages, falling back to the
 * edition's OEM settings except on the contact page, which leaves out what the agent lacks. The
 * download address is the one lookup that accepts an empty agent text; the other agent lookups go
 * through nonEmptyText. Nothing is cached, so each call reflects the dictionary passed in.
 */
#include "features/personal/more/MoreRules.h"

#include <string_view>

#include "common/OEM.h"

namespace more {

namespace {

// The value under the key when it is a non-empty text.
const std::string* nonEmptyText(const fnd::Dictionary& agent, const char* key) {
    // A missing key, a value that isn't text and an empty text all end as a null pointer, so
    // callers test once. They copy the text at once and don't keep the pointer.
    const fnd::Value* value = agent.find(key);
    const std::string* text = value ? value->text() : nullptr;
    return text && !text->empty() ? text : nullptr;
}

// The text as it stands in an HTML page: the characters that would open markup or an entity, or end an
// attribute, written as entities.
std::string htmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each input character is handled once, so the "&" of a written entity isn't escaped again:
    // "A&B" gives "A&amp;B". Bytes of Chinese UTF-8 text never equal these ASCII characters and
    // pass through unchanged.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string downloadAddress(const fnd::Dictionary& agent) {
    const fnd::Value* address = agent.find("dwnAddr");
    // Nil and null are both ruled out before the conversion to text; either one leads to the
    // edition's address.
    if (address && !address->isNil() && !address->isNull()) return address->stringValue();
    return OEM::valueFor("download_url").stringValue();
}

std::string shareText(const fnd::Dictionary& agent) {
    return "我正在使用" + OEM::valueFor("name").stringValue() + "移动支付，随时随地刷卡缴费还款支付，下载地址：" +
           downloadAddress(agent);
}

std::string businessHotline(const fnd::Dictionary& agent) {
    if (const std::string* number = nonEmptyText(agent, "business_hotline")) return *number;
    return OEM::valueFor("business_hotline").stringValue();
}

fnd::Value officialAccountQrText(const fnd::Dictionary& agent) {
    if (const std::string* text = nonEmptyText(agent, "wx_qrUrl")) return fnd::Value(*text);
    return OEM::valueFor("wx_qrUrl");
}

std::string contactPage(const fnd::Dictionary& agent) {
    // The order here is the order on the page. The labels go into the markup unescaped, so a new
    // one must not contain HTML characters.
    static constexpr std::pair<const char*, const char*> kRows[] = {
        {"热线电话", "hotLine"}, {"下载地址", "dwnAddr"}, {"公司网址", "webAddr"}, {"公司名称", "fullName"}};
    std::string rows;
    for (const auto& [label, key] : kRows) {
        const std::string* value = nonEmptyText(agent, key);
        if (!value) continue;
        rows += std::string("<tr><td style=\"white-space:nowrap\"  align=\"left\" valign=\"top\">") + label +
                "：</td><td style=\"word-break:break-all\"  align=\"left\" valign=\"top\" width=\"80%\">" + htmlText(*value) +
                "</td></tr>";
    }
    return "<html><head><title>联系我们</title></head> <body> <br><br><br><br><table width=\"100%\"\u3000border=\"0\" "
           "table-layout:fixed>" +
           rows + "</table></body></html>";
}

}  // namespace more

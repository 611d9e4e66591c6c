#pragma once
// What the More tab and its pages read from the agent information and the edition settings: the share
// text and its download address, the business hotline, the official account's QR text and the contact
// page.
#include <string>

#include "platform/foundation/Value.h"

namespace more {

// The download address: the agent's "dwnAddr" whenever the agent information holds one (even empty), else
// the edition's "download_url". A null from the agent service counts as none.
std::string downloadAddress(const fnd::Dictionary& agent);
// "我正在使用<name>移动支付，随时随地刷卡缴费还款支付，下载地址：<address>".
std::string shareText(const fnd::Dictionary& agent);
// The agent's "business_hotline" when it is a non-empty text, else the edition's; empty when neither has one.
std::string businessHotline(const fnd::Dictionary& agent);
// The agent's "wx_qrUrl" when it is a non-empty text, else the edition's value as it stands (nil when absent).
fnd::Value officialAccountQrText(const fnd::Dictionary& agent);
// The contact page: one table row for each of the hotline, download address, web address and company name
// (in that order) that the agent information holds as a non-empty text, written as HTML text (the server's
// values never become markup).
std::string contactPage(const fnd::Dictionary& agent);

}  // namespace more

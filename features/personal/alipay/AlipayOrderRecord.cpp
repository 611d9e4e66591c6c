/*
 * Turns an order record into display texts and shows them in a panel of labels. addOrderPanel has
 * to run first, as it creates the labels and gives them their tags; fillOrderPanel then formats
 * the fields and writes each through setPanelText. The tags are the one link between the two
 * steps, since no label pointer is kept. Filling a view that has no panel changes nothing.
 */
#include "features/personal/alipay/AlipayOrderRecord.h"

#include "common/Money.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Label.h"
#include "protocol/RecordText.h"

namespace alipay {

namespace {
constexpr const char* kCaptions[] = {"订单日期：", "订单状态：", "订单号：", "订单单价：", "订单总额："};
constexpr double kRowHeight = 40;
}  // namespace

AlipayOrderStatus orderStatus(const fnd::Value& value) {
    const int32_t code = fnd::text::intValue(recordText(value).value_or(""));
    // The range is tested before the cast, so a code such as 7 becomes Other and not an enum value
    // without a name.
    return code >= 1 && code <= 6 ? AlipayOrderStatus(code) : AlipayOrderStatus::Other;
}

std::string statusText(AlipayOrderStatus status) {
    // There is no default case, which lets a compiler that checks switches point out a newly added
    // status without a text.
    switch (status) {
        case AlipayOrderStatus::New: return "新订单";
        case AlipayOrderStatus::PreOrdered: return "预下单成功";
        case AlipayOrderStatus::PreOrderFailed: return "预下单失败";
        case AlipayOrderStatus::Paid: return "支付成功";
        case AlipayOrderStatus::PayFailed: return "支付失败";
        case AlipayOrderStatus::Revoked: return "已撤销";
        case AlipayOrderStatus::Other: break;
    }
    return "异常";
}

std::string orderDateText(std::string_view date, std::string_view time) {
    // Date and time are parsed as one text under one pattern, so they are shown together or not at
    // all.
    const auto when = fnd::DateFormatter::posix("yyyyMMddHHmmss").parse(std::string(date) + std::string(time));
    return when ? fnd::DateFormatter::posix("yyyy-MM-dd HH:mm:ss").format(*when) : std::string();
}

std::string panelAmount(int32_t fen) { return Money::yuanText(fen); }

std::string recordField(const fnd::Value& record, const char* key) { return recordText(record[key]).value_or(""); }

void addOrderPanel(ui::View& view, double width) {
    for (int i = 0; i < 5; ++i) {
        auto caption = ui::makeView<ui::Label>(ui::Rect(10, kRowHeight * i, 90, kRowHeight));
        // Row i holds caption i + 1 and value i + 6: row 2, the order number, has tags 3 and 8,
        // and 8 is kNumberTag. Reordering the captions therefore means changing the tag constants
        // too.
        caption->setTag(i + 1);
        caption->setText(kCaptions[i]);
        view.addSubview(caption);
        auto value = ui::makeView<ui::Label>(ui::Rect(100, kRowHeight * i, width - 100, kRowHeight));
        value->setTag(i + 6);
        value->setTextAlignment(ui::TextAlignment::Right);
        view.addSubview(value);
    }
}

namespace {
ui::Label* panelLabel(const ui::View& view, int tag) {
    // The search covers direct subviews and does not go deeper. A view that has the tag but is no
    // label is passed over and the search goes on.
    for (const auto& subview : view.subviews()) {
        if (subview->tag() == tag) {
            if (auto* label = dynamic_cast<ui::Label*>(subview.get())) return label;
        }
    }
    return nullptr;
}
}  // namespace

std::string panelText(const ui::View& view, int tag) {
    const ui::Label* label = panelLabel(view, tag);
    return label ? label->text() : std::string();
}

void setPanelText(ui::View& view, int tag, const std::string& text) {
    if (ui::Label* label = panelLabel(view, tag)) label->setText(text);
}

void fillOrderPanel(ui::View& view, const fnd::Value& record) {
    setPanelText(view, kDateTag, orderDateText(recordField(record, "order_date"), recordField(record, "order_time")));
    setPanelText(view, kStatusTag, statusText(orderStatus(record["order_status"])));
    setPanelText(view, kNumberTag, recordField(record, "out_trade_no"));
    // Price and total are shown as the record gives them, without the conversion from fen that
    // panelAmount does.
    setPanelText(view, kPriceTag, recordField(record, "price"));
    setPanelText(view, kTotalTag, recordField(record, "totalfee"));
}

}  // namespace alipay

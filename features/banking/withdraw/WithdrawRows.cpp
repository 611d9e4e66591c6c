/*
 * Builds the caption rows, amount texts and switch key that the withdrawal screens share.
 * captionRow hands back just the value label, so the caller can fill it in later while the caption
 * stays fixed.
 */
#include "features/banking/withdraw/WithdrawRows.h"

#include "app/VarnelViewController.h"
#include "features/banking/withdraw/WithdrawNextViewController.h"
#include "features/banking/withdraw/WithdrawViewController.h"

namespace banking {

std::shared_ptr<ui::Label> captionRow(ui::View& parent, double y, const std::string& caption) {
    const double width = parent.bounds().size.width;
    auto title = ui::makeView<ui::Label>(ui::Rect(15, y, 100, 30));
    title->setText(caption);
    parent.addSubview(title);
    // In a parent 320 wide the value label is 190 wide and ends at 305, 15 short of the right
    // edge.
    auto value = ui::makeView<ui::Label>(ui::Rect(115, y, width - 130, 30));
    parent.addSubview(value);
    return value;
}

std::string yuanText(Money::Fen fen) { return VarnelViewController::amountHandle(fen); }

std::string cashOutSwitchKey(const std::string& cashTypeKey) {
    return std::string(WithdrawNextViewController::kCashOut) + ".Req_" +
           (cashTypeKey == WithdrawViewController::kFastKey ? "0000000001" : "0000000000") + "_" +
           WithdrawViewController::kMerchantId;
}

}  // namespace banking

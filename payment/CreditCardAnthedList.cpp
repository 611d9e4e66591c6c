/*
 * Draws one submitted credit card as a table cell laid out with fixed frames. `setItemValue` fills
 * the cell from a list entry and stores the row as the delete button's tag; a tap passes that tag
 * to the list screen's callback. The tag is a position, so it has to be set again when rows move.
 */
#include "payment/CreditCardAnthedList.h"

#include <vector>

#include "common/ImageCategories.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"

namespace {
constexpr size_t kShownWhole = 12, kHead = 6, kTail = 4;

// The text cut into its Unicode scalars (the text made valid UTF-8 first).
std::vector<std::string> scalars(const std::string& text) {
    const std::string valid = fnd::text::toValidUtf8(text);
    std::vector<std::string> out;
    for (unsigned char c : valid) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so any other byte starts a new
        // character. "张" is E5 BC A0: E5 opens a part, BC and A0 join it. The empty check keeps
        // `back()` from being called on an empty vector.
        if ((c & 0xC0) != 0x80 || out.empty()) {
            out.emplace_back(1, char(c));
        } else {
            out.back().push_back(char(c));
        }
    }
    return out;
}
}  // namespace

CreditCardAnthedList::CreditCardAnthedList() : ui::TableViewCell(ui::TableViewCellStyle::Default, "CreditCardAnthedList") {}

void CreditCardAnthedList::registerClass() {
    fnd::Registry::define<CreditCardAnthedList>("CreditCardAnthedList")
        .method("deleteCard", [](CreditCardAnthedList& c, const fnd::Arguments&) { c.deleteCard(); });
}

void CreditCardAnthedList::init() {
    ui::TableViewCell::init();
    setBackgroundColor(ui::Color::clear());
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    auto content = contentView();
    backView = ui::makeView<ui::View>(ui::Rect(10, 5, 300, 60));
    backView->setBackgroundColor(ui::Color::white());
    setCornerRadius(*backView, 8);
    content->addSubview(backView);
    image = ui::makeView<ui::ImageView>(ui::Rect(20, 15, 40, 40));
    content->addSubview(image);
    cardNo = ui::makeView<ui::Label>(ui::Rect(70, 10, 170, 25));
    content->addSubview(cardNo);
    state = ui::makeView<ui::Label>(ui::Rect(70, 35, 170, 25));
    content->addSubview(state);
    deleteBtn = ui::makeView<ui::Button>(ui::Rect(250, 20, 50, 30));
    deleteBtn->setTitle("删除");
    // The action is looked up by name, so this string must match the one in `registerClass`.
    deleteBtn->addTarget(sharedSelf(), "deleteCard", ui::ControlEventTouchUpInside);
    content->addSubview(deleteBtn);
}

std::string CreditCardAnthedList::maskedCardNo(const std::string& number) {
    const std::vector<std::string> parts = scalars(number);
    // Twelve characters stay whole; thirteen already lose their middle three. The mask is six
    // stars whatever the length: "1234567890123456" becomes "123456******3456".
    if (parts.size() <= kShownWhole) return number;
    std::string out;
    for (size_t i = 0; i < kHead; ++i) out += parts[i];
    out += "******";
    for (size_t i = parts.size() - kTail; i < parts.size(); ++i) out += parts[i];
    return out;
}

std::string CreditCardAnthedList::statusText(const fnd::Value& status) {
    switch (status.intValue()) {
        case 0:
            return "待审核";
        case 1:
            return "审核中";
        case 2:
            return "已认证";
        case 3:
            return "审核驳回";
        default:
            return "审核异常";
    }
}

std::string CreditCardAnthedList::logoURL(const std::string& newsServiceUrl, const std::string& bankId) {
    return newsServiceUrl + "showBankPic?bankid=" + fnd::text::percentEncode(bankId, fnd::text::kUnreservedCharacters);
}

void CreditCardAnthedList::setItemValue(const fnd::Value& entry, int tag) {
    deleteBtn->setTag(tag);
    cardNo->setText(maskedCardNo(entry["cardNo"].stringValue()));
    state->setText(statusText(entry["status"]));
    const std::string base = fnd::Settings::current().text("protocol.newsServiceUrl").value_or("");
    // Cleared first so that a reused cell does not show the previous card's bank while the new
    // logo loads, or when no base address is set.
    image->setImage(nullptr);
    if (!base.empty()) setImageWithURLString(image, logoURL(base, entry["bankId"].stringValue()));
}

void CreditCardAnthedList::deleteCard() {
    // Without a callback a tap does nothing.
    if (deleteCreditCard) deleteCreditCard(deleteBtn->tag());
}

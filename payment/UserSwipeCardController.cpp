/*
 * Lists card readers with the bank cards bound to them, one table section per reader. The query is
 * sent once the table is wired up; its reply goes through showTerminals and sectionsOf into
 * swipeCardList, an array of arrays whose outer index is the section and inner index the row. The
 * table callbacks read only that array, so it must be changed before the table reloads.
 */
#include "payment/UserSwipeCardController.h"

#include "app/road/Request.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/TableViewCell.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/RecordText.h"
#include "reader/manager/TableLayout.h"

namespace {

constexpr const char* kRequest = "QueryBindTerminalAndCard";

// A value that recordText gives no text for becomes an empty string, so callers have a single
// "nothing there" case to test.
std::string textOf(const fnd::Value& v) { return recordText(v).value_or(""); }

// Accepts only ASCII letters, digits, "_" and "-", and refuses an empty name. For example "a-01"
// passes, while "../a" fails at its first dot, so no path separator or extension gets through. The
// ranges are spelled out, which keeps the result independent of the locale.
bool safeName(const std::string& id) {
    if (id.empty()) return false;
    for (char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Adds a label 40 high at y 2, which centres it in the 44-high row background. The label is
// returned so that a caller can style it further.
std::shared_ptr<ui::Label> rowLabel(ui::TableViewCell& cell, double x, double width, const std::string& text) {
    auto label = ui::makeView<ui::Label>(ui::Rect(x, 2, width, 40));
    label->setText(text);
    cell.contentView()->addSubview(label);
    return label;
}

}  // namespace

void UserSwipeCardController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<UserSwipeCardController>("UserSwipeCardController");
    ui::LayoutRegistry::add("UserSwipeCardController", [](fnd::Object& owner) {
        // The table reaches the screen through this callback while the layout is being built. An
        // owner of another class still gets the view, but no table is stored.
        return reader_layout::fullScreenTable(ui::TableViewStyle::Grouped, [&owner](std::shared_ptr<ui::TableView> table) {
            if (auto* screen = dynamic_cast<UserSwipeCardController*>(&owner)) screen->swipeTableView = std::move(table);
        });
    });
}

std::string UserSwipeCardController::bankImageName(const std::string& bankId) {
    // The identifier comes from the server: only a plain name may become part of a bundle path.
    if (safeName(bankId)) {
        const std::string name = "bank_" + bankId + ".jpg";
        // The name is used only if the bundle really holds that picture; a bank without one falls
        // through to the default.
        if (ui::Image::named(name)) return name;
    }
    return "bank_default.jpg";
}

fnd::Array UserSwipeCardController::sectionsOf(const fnd::Value& terminals) {
    fnd::Array sections;
    if (!terminals.isArray()) return sections;
    for (const fnd::Value& terminal : *terminals.array()) {
        // Row 0 of a section is a small dictionary made here with just the terminal's id; the
        // cards follow as the server sent them. A terminal "T1" with three cards, one of them
        // lacking a bankId, gives three rows: the terminal and two cards.
        fnd::Array section{fnd::Value{{"terminalId", textOf(terminal["terminalId"])}}};
        // A terminal whose "bindCards" is missing or not an array still gets its section, holding
        // the terminal row alone.
        if (const fnd::Value& cards = terminal["bindCards"]; cards.isArray()) {
            for (const fnd::Value& card : *cards.array())
                if (card.isDictionary() && !textOf(card["bankId"]).empty()) section.push_back(card);
        }
        sections.push_back(fnd::Value(std::move(section)));
    }
    return sections;
}

void UserSwipeCardController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("我的刷卡器");
    initBackTitle("back");
    // showTerminals appends, so the list must start empty each time the view loads; otherwise old
    // sections would show again above the new ones.
    swipeCardList.clear();
    if (swipeTableView) {
        swipeTableView->setDelegate(weakSelf<UserSwipeCardController>());
        swipeTableView->setDataSource(weakSelf<UserSwipeCardController>());
    }
    queryBindTerminalAndCard();
}

void UserSwipeCardController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    // The view's table is dropped along with the rows; viewDidLoad and showTerminals test the
    // pointer for this reason.
    swipeTableView.reset();
    swipeCardList.clear();
}

void UserSwipeCardController::queryBindTerminalAndCard() {
    // The list shows whatever rows the reply carries, whatever its code.
    road::send(*this,
               road::Request(kRequest, fnd::Dictionary{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo")},
                                                       {"obj_loading", "查询中,请稍等"}})
                   .check(road::ReplyCheck(kRequest).respCode({})),
               road::OnPayload([this](const fnd::Value& reply) { showTerminals(reply); }));
}

void UserSwipeCardController::showTerminals(const fnd::Value& reply) {
    // A "resultBean" that is not an array yields no sections; the table still reloads and shows
    // what the list already holds.
    for (fnd::Value& section : sectionsOf(reply["resultBean"])) swipeCardList.push_back(std::move(section));
    if (swipeTableView) swipeTableView->reloadData();
}

int UserSwipeCardController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    const fnd::Value& entries = swipeCardList.at(size_t(section));
    return entries.isArray() ? int(entries.array()->size()) : 0;
}

std::shared_ptr<ui::TableViewCell> UserSwipeCardController::tableViewCellForRow(ui::TableView&, ui::IndexPath path) {
    // A new cell is made for each call instead of a reused one, because the labels and the icon
    // are added as subviews and would pile up in a recycled cell.
    auto cell = fnd::make<ui::TableViewCell>();
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    auto background = ui::makeView<ui::ImageView>(ui::Rect(0, 0, 320, 44));
    background->setImage(ui::Image::named("input_base.png"));
    cell->setBackgroundView(background);
    const fnd::Value& entry = (*swipeCardList.at(size_t(path.section)).array()).at(size_t(path.row));
    const std::string terminalId = textOf(entry["terminalId"]);
    // The entry itself tells the kind of row: one with a terminalId text is drawn as the reader's
    // heading, and the rest as a bank icon with a card number. Code that changes the rows in
    // sectionsOf must keep this distinction.
    if (!terminalId.empty()) {
        rowLabel(*cell, 20, 66, "刷卡器");
        rowLabel(*cell, 100, 200, terminalId);
        return cell;
    }
    auto icon = ui::makeView<ui::ImageView>(ui::Rect(26, 5, 34, 34));
    icon->setImage(ui::Image::named(bankImageName(textOf(entry["bankId"]))));
    cell->contentView()->addSubview(icon);
    auto number = rowLabel(*cell, 100, 200, textOf(entry["cardNo"]));
    number->setFont(ui::Font::system(15));
    number->setTextColor(ui::Color::gray());
    return cell;
}

/*
 * Shows the user's identity data with a credit card row and a submit row, and works in one of two
 * states fixed when the view loads. A user who has not applied reads a card and submits; the rows
 * react to taps only in this state. For anyone else the screen queries the earlier application and
 * puts the returned card number, masked, in the card row. Both requests send their failures to the
 * same alert sink. Full card and identity numbers are kept in members, while the rows show masked
 * forms.
 */
#include "features/personal/centre/SeniorCertificationViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/MsgHelp.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelUserInfo.h"
#include "reader/manager/QmPOSManager.h"

namespace {

constexpr const char* kClassName = "SeniorCertificationViewController";
constexpr const char* kCardPlaceholder = "请刷卡获取信用卡号";

// Looked up afresh on each call, so rows and requests take whatever the user info holds at that
// moment.
std::string session(const char* key) { return ModelUserInfo::valueOfUserInfoDicForKey(key).stringValue(); }

}  // namespace

void SeniorCertificationViewController::registerClass() {
    fnd::Registry::define<SeniorCertificationViewController>(kClassName);
    ui::LayoutRegistry::add(kClassName, [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto table = ui::makeView<ui::TableView>(root->bounds(), ui::TableViewStyle::Grouped);
        table->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(table);
        // The layout hands its table to the screen here; for an owner of another class the table
        // is still built but no member is set, which is why viewDidLoad tests tableView.
        if (auto* s = dynamic_cast<SeniorCertificationViewController*>(&owner)) s->tableView = table;
        return root;
    });
    TextCell::registerClass();
}

void SeniorCertificationViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("高级认证");
    initBackTitle("back");
    initHelp(std::string("SeniorCer"));
    // Filled again when the identity number row is drawn, and saveInfo sends that copy, so drawing
    // the row comes before submitting.
    certPid.clear();
    const fnd::Value vipCert = ModelUserInfo::valueOfUserInfoDicForKey("vipCert");
    // Only the text "0" means not yet applied. A missing value, a number or any other text counts
    // as applied, which locks the rows and starts the query.
    notAuthen = vipCert.isText() && vipCert.stringValue() == "0";
    if (tableView) {
        tableView->setDataSource(weakSelf<SeniorCertificationViewController>());
        tableView->setDelegate(weakSelf<SeniorCertificationViewController>());
        tableView->reloadData();
    }
    if (!notAuthen) requestSeniorInfo();
}

// Creates the card row on first use and returns the same cell afterwards. The table, the card
// reader and the query reply all go through here, so a number can be set even before the row has
// been drawn. It returns null when the layout cannot be loaded, and callers check for that.
std::shared_ptr<TextCell> SeniorCertificationViewController::cardCell() {
    if (!cardCell_) {
        cardCell_ = ui::LayoutRegistry::loadAs<TextCell>("TextCell", *this);
        if (cardCell_) {
            // The card row keeps its number for the screen's life: it is never handed to another row.
            cardCell_->setReuseIdentifier("CardCellId");
            cardCell_->titleLabel->setText("信用卡号");
            cardCell_->contentTextField->setPlaceholder(kCardPlaceholder);
            cardCell_->contentTextField->setEnabled(false);
            cardCell_->selectionStyle = ui::TableViewCellSelectionStyle::None;
        }
    }
    return cardCell_;
}

std::shared_ptr<ui::TableViewCell> SeniorCertificationViewController::tableViewCellForRow(ui::TableView& table,
                                                                                         ui::IndexPath path) {
    // Section 1 is the submit row; the rows handled below belong to the other section.
    if (path.section == 1) {
        auto cell = table.dequeueReusableCell("cellId2");
        if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, "cellId2");
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
        cell->textLabel()->setText("提交");
        cell->textLabel()->setTextColor(ui::Color::white());
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        cell->textLabel()->setBackgroundColor(ui::Color::clear());
        cell->contentView()->setBackgroundColor(ui::Color::rgb(230, 66, 57));
        return cell;
    }
    // The card row is taken out before the reuse queue is consulted, so its own cell never mixes
    // with the three plain rows.
    if (path.row == 3) {
        auto cell = cardCell();
        // Until the query answers the applied state shows a blank card row; the answer's masked number then
        // stays on redraws.
        if (cell && !notAuthen && !queryAnswered_) cell->contentTextField->setText(" ");
        return cell;
    }
    // A recycled cell is tried first, then a new one from the layout, and last an empty plain
    // cell, so the table still gets a cell if the layout fails to load.
    auto cell = std::dynamic_pointer_cast<TextCell>(table.dequeueReusableCell(TextCell::kReuseId));
    if (!cell) cell = ui::LayoutRegistry::loadAs<TextCell>("TextCell", *this);
    if (!cell) return fnd::make<ui::TableViewCell>();
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->contentTextField->setEnabled(false);
    cell->contentTextField->setPlaceholder("");
    switch (path.row) {
        case 0:
            cell->titleLabel->setText("姓名");
            cell->contentTextField->setText(session("realName"));
            break;
        case 1:
            cell->titleLabel->setText("手机号");
            cell->contentTextField->setText(session("mobileNo"));
            break;
        // Row 3 has already returned above, so this is row 2.
        default:
            cell->titleLabel->setText("身份证号");
            certPid = session("certPid");
            cell->contentTextField->setText(GlobalInfo::mosaic(certPid));
            break;
    }
    return cell;
}

void SeniorCertificationViewController::tableViewDidSelectRow(ui::TableView&, ui::IndexPath path) {
    // Once an application exists, neither the card reader nor the submission can be started from
    // the table.
    if (!notAuthen) return;
    if (path.section == 1) {
        saveInfo();
    } else if (path.row == 3) {
        readCard();
    }
}

void SeniorCertificationViewController::readCard() {
    // The reader's callback may come after the screen is gone; holding it weakly drops the number
    // then instead of keeping the screen alive.
    std::weak_ptr<SeniorCertificationViewController> weak = weakSelf<SeniorCertificationViewController>();
    cardRead_.readCardNumber(sharedSelf<ui::ViewController>(), [weak](const std::string& number) {
        if (auto self = weak.lock()) self->setCardNumber(number);
    });
}

// Keeps the full number for saveInfo and shows only the masked form, so the text field must not be
// used as the source of the number.
void SeniorCertificationViewController::setCardNumber(const std::string& number) {
    cardNumber_ = number;
    if (auto cell = cardCell()) cell->contentTextField->setText(GlobalInfo::replaceCardNo(number));
}

void SeniorCertificationViewController::saveInfo() {
    const std::string& cardNo = cardNumber_;
    // The length is that of the full number held in the member. Before any card is read it is
    // empty, and the user gets the row's own prompt instead of a request.
    if (cardNo.size() < kMinCardLength) {
        showErrorMsg(kCardPlaceholder);
        return;
    }
    // The rows hold the session's name and number; the identity number goes out in full, the row shows it
    // masked. The request client encrypts the identity and card numbers under the card key.
    const road::Request request = road::Request(kApply, {{"realName", session("realName")},
                                                         {"mobileNo", session("mobileNo")},
                                                         {"certPid", certPid},
                                                         {"cardIdx", cardNo},
                                                         {"obj_loading", "数据提交中..."}})
                                     .check(road::ReplyCheck(kApplyReply)
                                                .ignoreOtherRequests()
                                                .sink({road::ReplyCheck::Layer::RespCode}, answerAlert()))
                                     .unswitched();
    road::send(*this, request, [this](const fnd::Value&) { handelVipCertificat(); });
}

void SeniorCertificationViewController::requestSeniorInfo() {
    using Layer = road::ReplyCheck::Layer;
    // Unlike the submission, this request also checks a status inside the reply, so its sink takes
    // two layers rather than one.
    const road::Request request =
        road::Request(kQuery, {{"mobileNo", session("mobileNo")}, {"obj_loading", "查询中..."}})
            .check(road::ReplyCheck(kQuery)
                       .ignoreOtherRequests()
                       .status({"message", "resultCode"}, "0000", {"message", "message"})
                       .sink({Layer::RespCode, Layer::Status}, answerAlert()))
            .unswitched();
    road::send(*this, request, [this](const fnd::Value& payload) { handelSeniorRealNameAuth(payload); });
}

// The server's answers are alerts that close the screen when dismissed; a failed request is the short
// message, and the reply of another request shows nothing.
road::MessageSink SeniorCertificationViewController::answerAlert() {
    // The sink travels with the request, so it holds the screen weakly.
    return [weak = weakSelf<SeniorCertificationViewController>()](const std::string& text) {
        MsgHelp::alertTitle("提示", text, weak);
    };
}

void SeniorCertificationViewController::handelSeniorRealNameAuth(const fnd::Value& reply) {
    // Set before the card row is touched: from here on redraws no longer blank the row, and the
    // number written below survives scrolling.
    queryAnswered_ = true;
    if (auto card = cardCell()) {
        card->contentTextField->setText(GlobalInfo::replaceCardNo(reply["seniorRealNameAuth"]["account"].stringValue()));
    }
    // Here "1" brings up a notice that the application is being processed. No delegate is passed,
    // so dismissing it leaves the screen open with the data in view.
    if (reply["seniorRealNameAuth"]["vipCert"].stringValue() == "1") {
        MsgHelp::alertTitle("提示", "您已提交审核，系统将会自动处理您的认证，请耐心等待！");
    }
}

void SeniorCertificationViewController::handelVipCertificat() {
    // The screen is passed as the alert's delegate, so dismissing the success message also closes
    // the screen.
    MsgHelp::alertTitle("提示", "提交成功，系统将会自动处理您的认证，请耐心等待！",
                        weakSelf<SeniorCertificationViewController>());
}

// Runs for alerts that were given this screen as delegate, whichever button was pressed: the
// success message and the failures from answerAlert both end in leaving the screen.
void SeniorCertificationViewController::alertViewDidDismissWithButtonIndex(ui::AlertView&, int) {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

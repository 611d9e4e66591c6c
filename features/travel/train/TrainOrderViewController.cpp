/*
 * Builds the train order form, keeps its rows, layout and price in step with the seat and
 * passengers chosen, and turns it into a booking request followed by payment. trainInfo has to be
 * set before the view loads, because viewDidLoad reads it to fill the labels and derive
 * visibleSeats. The three tables share this controller as data source and delegate, and the
 * callbacks tell them apart by address. A changed passenger list is followed by a reload,
 * refreshViewFrame and calculatePrice; a changed seat needs just the price. On submit, orderFields
 * validates and gathers the data, and the reply goes to payOrder.
 */
#include "features/travel/train/TrainOrderViewController.h"

#include "app/road/Checks.h"
#include "app/road/OrderForm.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/Money.h"
#include "features/travel/train/TrainPassengerCell.h"
#include "features/travel/train/TrainRules.h"
#include "common/Utils.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/StringAdditions.h"

namespace {

constexpr double kSeatRowHeight = 44;

// Falls back to an image made under the same name when none is found, so callers set the result
// without testing it. The size is used just for that fallback.
ui::ImagePtr picture(const std::string& name, ui::Size size = {20, 20}) {
    if (auto image = ui::Image::named(name)) return image;
    return ui::Image::make(name, size);
}

std::string userText(const char* key) {
    const fnd::Value value = ModelUserInfo::valueOfUserInfoDicForKey(key);
    return value.isNilOrNull() ? std::string() : value.stringValue();
}

// Keeps an absent number apart from an empty one, unlike userText, and orderFields passes the
// optional on as it is.
std::optional<std::string> userMobile() {
    const fnd::Value value = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo");
    if (value.isNilOrNull()) return std::nullopt;
    return value.stringValue();
}

const road::ReplyCheck& orderCheck() {
    // Built on the first call and reused by later orders.
    static const road::ReplyCheck check = road::ReplyCheck(train::kSaveTrainOrder).ignoreOtherRequests();
    return check;
}

}  // namespace

void TrainOrderViewController::registerClass() {
    fnd::Registry::define<TrainOrderViewController>("TrainOrderViewController")
        .method("setTrainInfo:", [](TrainOrderViewController& self, const fnd::Arguments& a) {
            if (!a.empty()) self.setTrainInfo(a.at(0));
        });
}

// The pointer leads into visibleSeats, so it must not be kept across a change of that list. Null
// means there is no seat to book: with an empty list even the default index 0 fails, since 0 >= 0.
const fnd::Value* TrainOrderViewController::chosenSeat() const {
    if (selectedSeatIndex < 0 || selectedSeatIndex >= int(visibleSeats.size())) return nullptr;
    return &visibleSeats[size_t(selectedSeatIndex)];
}

std::string TrainOrderViewController::outDay() const {
    const auto date = trainInfo["outDate"].date();
    return date ? GlobalInfo::getStringWithDate(*date, std::string("-")) : std::string();
}

void TrainOrderViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("订单填写");
    initBackTitle("back");
    const double width = view()->bounds().size.width;
    scrollView = ui::makeView<ui::ScrollView>(view()->bounds());
    scrollView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    view()->addSubview(scrollView);
    const auto label = [&](ui::Rect frame) {
        auto made = ui::makeView<JXLabel>(frame);
        scrollView->addSubview(made);
        return made;
    };
    trainNoLabel = label(ui::Rect(10, 8, 140, 20));
    trainDateLabel = label(ui::Rect(150, 8, 160, 20));
    outCityLabel = label(ui::Rect(10, 34, 100, 20));
    arrCityLabel = label(ui::Rect(200, 34, 100, 20));
    outTimeLabel = label(ui::Rect(10, 58, 100, 20));
    arrTimeLabel = label(ui::Rect(200, 58, 100, 20));

    const auto table = [&](ui::Rect frame) {
        auto made = ui::makeView<ui::TableView>(frame, ui::TableViewStyle::Plain);
        // The controller owns the tables through shared pointers, so they get weak ones back;
        // strong ones would form a cycle.
        made->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<TrainOrderViewController>()));
        made->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<TrainOrderViewController>()));
        // scrollView does the scrolling, so a table's frame has to be tall enough for all its
        // rows: the two contact rows of 44 need the 88 given below.
        made->scrollEnabled = false;
        return made;
    };
    seatTableView = table(ui::Rect(0, 84, width, 100));
    seatTableView->rowHeight = kSeatRowHeight;
    scrollView->addSubview(seatTableView);
    passengerAddView = ui::makeView<ui::View>(ui::Rect(0, 190, width, 80));
    passengerTableView = table(ui::Rect(0, 0, width, 44));
    passengerLabel = ui::makeView<ui::Label>(ui::Rect(10, 48, 150, 24));
    totalPriceLabel = ui::makeView<ui::Label>(ui::Rect(160, 48, 155, 24));
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>{passengerTableView, passengerLabel, totalPriceLabel}) {
        passengerAddView->addSubview(v);
    }
    scrollView->addSubview(passengerAddView);
    contactView = ui::makeView<ui::View>(ui::Rect(0, 280, width, 160));
    contactTableView = table(ui::Rect(0, 0, width, 88));
    contactView->addSubview(contactTableView);
    submitView = ui::makeView<ui::View>(ui::Rect(0, 96, width, 60));
    auto submit = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 8, width - 40, 44));
    submit->setTitle(std::string("提交订单"));
    submit->addAction([this] { saveTrainOrderInfo(); });
    submitView->addSubview(submit);
    contactView->addSubview(submitView);
    scrollView->addSubview(contactView);

    // The form from the train record.
    const std::string trainNo = train::recordText(trainInfo, "TRAIN_NO");
    if (trainNo.starts_with("G")) {
        trainNoLabel->setText(trainNo + " (高铁)");
    } else if (trainNo.starts_with("D")) {
        trainNoLabel->setText(trainNo + " (动车)");
    }
    if (const auto date = trainInfo["outDate"].date()) {
        trainDateLabel->setText(outDay() + "    " + GlobalInfo::getWeekdayWithDate(*date));
    }
    outCityLabel->setText(train::recordText(trainInfo, "DEP_STATION"));
    arrCityLabel->setText(train::recordText(trainInfo, "ARR_STATION"));
    outTimeLabel->setText(train::recordText(trainInfo, "GO_TIME"));
    arrTimeLabel->setText(train::recordText(trainInfo, "TO_TIME"));
    visibleSeats.clear();
    if (const fnd::Array* seats = trainInfo["SEAT"].array()) {
        for (const auto& seat : *seats) {
            // Row numbers, selectedSeatIndex and the radio tags count in this filtered list, not
            // in SEAT. With RESERVE values 1, 0, 1, the third seat becomes row 1.
            if (train::recordText(seat, "RESERVE") == "1") visibleSeats.push_back(seat);
        }
    }
    selectedSeatIndex = 0;
    calculatePrice();
    // Name first, phone second: the contact rows, their tags and orderFields rely on this order.
    // It is filled before the reload below, which builds the cells from it.
    contactList = {userText("realName"), userText("mobileNo")};

    // Two bookable seats give a height of 44 * 2 + 60 = 148, so the table ends at 84 + 148 = 232.
    // The passenger block starts there and the contact block at 232 + 80 + 10 = 322.
    seatTableView->setFrame(ui::Rect(0, 84, width, kSeatRowHeight * double(visibleSeats.size()) + 60));
    const double passengerTop = seatTableView->frame().maxY();
    passengerAddView->setFrame(ui::Rect(0, passengerTop, width, 80));
    contactView->setFrame(ui::Rect(0, passengerTop + 80 + 10, width, 160));
    // These three values describe the layout without passengers and are taken after the frames
    // above are final. refreshViewFrame adds its growth to them rather than to the current frames,
    // so repeated calls do not pile up.
    passengerViewOriginalHeight = passengerAddView->frame().size.height;
    passengerTableViewOriginalHeight = passengerTableView->frame().size.height;
    contactViewOrignalY = contactView->frame().origin.y;
    scrollView->setContentSize({width, contactView->frame().maxY() + 180});
    for (const auto& t : {seatTableView, passengerTableView, contactTableView}) t->reloadData();
    passengersList.clear();
}

// Takes the price text of the chosen seat, or an empty text without one, and leaves the arithmetic
// to the train rules. The labels are tested because insertPassengers may be called before the view
// is loaded.
void TrainOrderViewController::calculatePrice() {
    const fnd::Value* seat = chosenSeat();
    const std::string price = seat ? train::recordText(*seat, "PRICE") : std::string();
    const int count = int(passengersList.size());
    if (passengerLabel) passengerLabel->setText(train::passengerLine(price, count));
    if (totalPriceLabel) totalPriceLabel->setText(train::totalLine(price, count));
}

void TrainOrderViewController::insertPassengers(const fnd::Array& passengers) {
    // The new list replaces the old one, so a caller has to include the passengers who are to
    // stay.
    passengersList = passengers;
    if (passengerTableView) passengerTableView->reloadData();
    refreshViewFrame(int(passengersList.size()));
    calculatePrice();
}

void TrainOrderViewController::refreshViewFrame(int count) {
    // The two price labels are not tested here; viewDidLoad creates them before contactView, which
    // is.
    if (!passengerAddView || !passengerTableView || !contactView || !scrollView) return;
    // The growth is for passenger rows alone; the row for adding passengers is already in the
    // saved table height of 44. A count of 0 therefore brings back the starting layout.
    const double grow = TrainPassengerCell::kHeight * count;
    ui::Rect block = passengerAddView->frame();
    block.size.height = passengerViewOriginalHeight + grow;
    passengerAddView->setFrame(block);
    ui::Rect table = passengerTableView->frame();
    table.size.height = passengerTableViewOriginalHeight + grow;
    passengerTableView->setFrame(table);
    // Follows the new bottom of the table. Without passengers that is 44, and 44 + 4 = 48 is the y
    // the labels were created with.
    passengerLabel->setFrame(ui::Rect(10, table.maxY() + 4, 150, 24));
    totalPriceLabel->setFrame(ui::Rect(160, table.maxY() + 4, 155, 24));
    ui::Rect contact = contactView->frame();
    contact.origin.y = contactViewOrignalY + grow;
    contactView->setFrame(contact);
    scrollView->setContentSize({320, contact.origin.y + contact.size.height + 180});
}

void TrainOrderViewController::radioButtonCheck(int index) {
    if (!seatTableView || index == selectedSeatIndex) return;
    if (index < 0 || index >= int(visibleSeats.size())) return;
    // Looks the button up by tag, so row 2 is found under 100002 and the table needs no reload. If
    // no button is found, just the index changes, and a cell built later takes its image from
    // that.
    const auto radio = [this](int seat) {
        return std::dynamic_pointer_cast<ui::Button>(seatTableView->viewWithTag(kSeatTagBase + seat));
    };
    if (auto previous = radio(selectedSeatIndex)) previous->setImage(picture("tick.png"), ui::ControlStateNormal);
    if (auto button = radio(index)) button->setImage(picture("tick_check.png"), ui::ControlStateNormal);
    // Changed after the previous button was looked up, which needs the old index, and before
    // calculatePrice, which reads the seat through the new one.
    selectedSeatIndex = index;
    calculatePrice();
}

void TrainOrderViewController::deletePassenger(int index) {
    if (index < 0 || index >= int(passengersList.size())) return;
    // The row count is answered from passengersList, so the entry has to go before the table is
    // told to delete its row.
    passengersList.erase(passengersList.begin() + index);
    if (passengerTableView) {
        passengerTableView->deleteRows({ui::IndexPath{0, index}}, ui::TableViewRowAnimation::Fade);
        // A delete button keeps the row number it was built with. After row 0 of three is removed,
        // the other two would still ask for rows 1 and 2; the reload rebuilds them as 0 and 1.
        passengerTableView->reloadData();
    }
    refreshViewFrame(int(passengersList.size()));
    calculatePrice();
}

void TrainOrderViewController::selectContactInfo() {
    // Held in a member because a local would be destroyed on return, while the user may still be
    // picking. The callback holds the controller weakly, so a pick that arrives after the form is
    // gone is dropped.
    contactPicker_ = fnd::make<ZkPickContactsInfo>();
    contactPicker_->pickContactsPhone([weak = weakSelf<TrainOrderViewController>()](const std::string& name,
                                                                                   const std::string& phone) {
        auto self = weak.lock();
        if (!self) return;
        self->contactList = {name, phone};
        if (self->contactTableView) self->contactTableView->reloadData();
        self->contactPicker_.reset();
    });
}

int TrainOrderViewController::tableViewNumberOfRowsInSection(ui::TableView& table, int) {
    if (&table == seatTableView.get()) return int(visibleSeats.size());
    // The extra last row is the one for adding passengers, so this table has a row even when the
    // list is empty.
    if (&table == passengerTableView.get()) return int(passengersList.size()) + 1;
    if (&table == contactTableView.get()) return 2;
    return 0;
}

std::optional<double> TrainOrderViewController::tableViewHeightForRow(ui::TableView& table, ui::IndexPath path) {
    if (&table == passengerTableView.get() && path.row < int(passengersList.size())) return TrainPassengerCell::kHeight;
    return 44;
}

std::shared_ptr<ui::TableViewCell> TrainOrderViewController::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    const double width = table.bounds().size.width;
    if (&table == seatTableView.get()) {
        auto cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, std::string());
        const fnd::Value& seat = visibleSeats.at(size_t(path.row));
        const auto add = [&](ui::Rect frame, const std::string& text) {
            auto made = ui::makeView<ui::Label>(frame);
            made->setText(text);
            cell->contentView()->addSubview(made);
            return made;
        };
        add(ui::Rect(10, 12, 80, 20), train::recordText(seat, "NAME"));
        add(ui::Rect(100, 12, 80, 20), "大于50张");
        auto price = add(ui::Rect(180, 12, 80, 20),
                         "￥" + Utils::handleMoneyString(train::recordText(seat, "PRICE")).value_or(""));
        price->setTextColor(ui::Color::rgb(242, 128, 35));
        auto radio = ui::Button::make(ui::ButtonType::Custom, ui::Rect(width - 44, 7, 30, 30));
        radio->setTag(kSeatTagBase + path.row);
        radio->setAccessibilityLabel(train::recordText(seat, "NAME") + "选择");
        // Reading the choice from selectedSeatIndex keeps the tick right when the table is
        // reloaded.
        radio->setImage(picture(path.row == selectedSeatIndex ? "tick_check.png" : "tick.png"), ui::ControlStateNormal);
        radio->addAction([this, row = path.row] { radioButtonCheck(row); }, ui::ControlEventTouchDown);
        cell->contentView()->addSubview(radio);
        auto background = ui::makeView<ui::ImageView>(ui::Rect(0, 0, width, kSeatRowHeight));
        background->setImage(picture("v2_label_bg.png", {width, kSeatRowHeight}));
        cell->setBackgroundView(background);
        return cell;
    }
    if (&table == passengerTableView.get()) {
        if (path.row < int(passengersList.size())) {
            auto cell = fnd::make<TrainPassengerCell>(std::string());
            cell->initCellData(passengersList[size_t(path.row)]);
            cell->updateBtn->setHidden(true);
            cell->updateImageView->setHidden(true);
            auto remove = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, 0, 30, 30));
            remove->setImage(picture("passenger_delete.png"), ui::ControlStateNormal);
            remove->setImage(picture("passenger_delete_selected.png"), ui::ControlStateHighlighted);
            remove->setAccessibilityLabel("删除" + train::recordText(passengersList[size_t(path.row)], "CNAME"));
            remove->setTag(kDeleteTagBase + path.row);
            remove->addAction([this, row = path.row] { deletePassenger(row); });
            cell->setAccessoryView(remove);
            auto background = ui::makeView<ui::ImageView>(ui::Rect(0, 0, width, TrainPassengerCell::kHeight));
            background->setImage(picture("v2_label_bg.png", {width, TrainPassengerCell::kHeight}));
            cell->setBackgroundView(background);
            return cell;
        }
        // Reached when path.row equals the passenger count, the same row that
        // tableViewDidSelectRow reacts to.
        auto cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, std::string());
        cell->textLabel()->setText(kAddPassengerRow);
        auto arrow = ui::makeView<ui::ImageView>(ui::Rect(0, 0, 10, 14));
        arrow->setImage(picture("arrow.png", {10, 14}));
        cell->setAccessoryView(arrow);
        return cell;
    }
    auto cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, std::string());
    auto icon = ui::makeView<ui::ImageView>(ui::Rect(10, 12, 20, 20));
    icon->setImage(picture(path.row == 0 ? "user.png" : "phone.png"));
    cell->contentView()->addSubview(icon);
    auto field = ui::makeView<JXTextField>(ui::Rect(40, 7, width - 100, 30));
    // The tag base equals that of the seat buttons without a clash: seat buttons are searched for
    // inside seatTableView, while here the tag is read from the field itself.
    field->setTag(kContactTagBase + path.row);
    field->setText(contactList.at(size_t(path.row)));
    field->setAccessibilityLabel(path.row == 0 ? "联系人" : "联系手机");
    field->setEnabled(true);
    // As delegate, textFieldDidEndEditing copies typed text into contactList; otherwise a reload
    // or the order would use the old text.
    field->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(sharedSelf<TrainOrderViewController>()));
    field->setKeyboardType(path.row == 0 ? ui::KeyboardType::Default : ui::KeyboardType::PhonePad);
    cell->contentView()->addSubview(field);
    // One address book button is enough, because a picked contact replaces both name and phone.
    if (path.row == 0) {
        auto book = ui::Button::make(ui::ButtonType::Custom, ui::Rect(width - 50, 7, 30, 30));
        book->setBackgroundImage(picture("Contacts.png"), ui::ControlStateNormal);
        book->setBackgroundImage(picture("Contacts_a.png"), ui::ControlStateHighlighted);
        book->setTitle(std::string("通讯录"));
        book->addAction([this] { selectContactInfo(); });
        cell->contentView()->addSubview(book);
    }
    return cell;
}

void TrainOrderViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    // Taps on passenger rows and in the other two tables do nothing.
    if (&table != passengerTableView.get() || path.row != int(passengersList.size())) return;
    auto book = std::dynamic_pointer_cast<TrainPassengerViewController>(
        ui::LayoutRegistry::createScreen("TrainPassengerViewController"));
    if (!book) return;
    // Set before the push, so the passenger screen has the current passengers when it opens.
    book->selectPassengers = passengersList;
    book->confirmPassengers = passengersList;
    if (auto navigation = navigationController()) navigation->pushViewController(book, true);
}

void TrainOrderViewController::textFieldDidEndEditing(ui::TextField& field) {
    // Tag 100001 gives index 1, the phone; a tag outside contactList is ignored.
    const int index = field.tag() - kContactTagBase;
    if (index >= 0 && index < int(contactList.size())) contactList[size_t(index)] = field.text();
}

void TrainOrderViewController::saveTrainOrderInfo() {
    // Ending the edit triggers textFieldDidEndEditing. orderFields reads contactList and not the
    // fields, so this has to come before the request is sent.
    view()->endEditing(true);  // a contact still being typed counts
    road::send(*this, road::Request(train::kSaveTrainOrder).fill([this] { return orderFields(); }).check(orderCheck()),
               [this](const fnd::Value& reply) { payOrder(reply); });
}

std::optional<fnd::Dictionary> TrainOrderViewController::orderFields() {
    // Fetched early but tested after the checks, so a form that also lacks passengers or a contact
    // is refused for that first.
    const fnd::Value* seat = chosenSeat();
    // In the contact check the size test comes first, so a list shorter than two is refused before
    // its elements are read.
    if (!road::passChecks({{[&] { return passengersList.empty(); }, train::kNoPassenger},
                           {[&] { return contactList.size() < 2 || contactList[0].empty() || contactList[1].empty(); },
                            train::kNoContact},
                           {[&] { return !StringAdditions::isPhoneNumberString(contactList[1]); }, train::kBadPhone}})) {
        return std::nullopt;
    }
    if (!seat) return std::nullopt;  // no bookable seat: nothing can be ordered
    // Joining can still refuse values that passed the checks; the result then has no text and
    // carries the message to show.
    const FieldJoin::Joined contact = train::contactInfoText(contactList[0], contactList[1]);
    if (!contact.text) {
        showErrorMsg(contact.refusal);
        return std::nullopt;
    }
    const FieldJoin::Joined passengers =
        train::passengerInfoText(passengersList, *seat, train::recordText(trainInfo, "insureCost"));
    if (!passengers.text) {
        showErrorMsg(passengers.refusal);
        return std::nullopt;
    }
    return train::requestFields({{"application", std::string(train::kSaveTrainOrder)},
                                 {"mobileNo", userMobile()},
                                 {"trainInfo", train::trainInfoText(trainInfo, outDay())},
                                 {"passenageInfo", *passengers.text},
                                 {"contactInfo", *contact.text},
                                 {"expInfo", std::string(train::kExpInfo)},
                                 {"obj_loading", std::string(train::kWorkingText)}});
}

// Takes the order number and amount from resultBean in the reply. The total shown by
// calculatePrice is for display and does not enter the payment.
void TrainOrderViewController::payOrder(const fnd::Value& reply) {
    const std::string amount = road::textAt(reply, {"resultBean", "AMOUNT"});
    const std::string orderId = road::textAt(reply, {"resultBean", "ORDERID"});
    road::OrderForm form;
    form.merchantId = train::kTrainMerchant;
    form.merchantName = "火车票订单";
    form.mobileNo = userText("mobileNo");
    // Charged as the server states it; an amount that is missing, no number or has a fraction of a fen is
    // refused with the order's refusal below, before anything is sent.
    form.amount = Money::exactFen(amount).value_or(0);
    form.orderDesc = orderId;
    form.orderRemark = "";
    form.orderId = orderId;
    form.payWays = {road::kCardWay, road::kAccountWay};
    road::pay(*this, form);
}

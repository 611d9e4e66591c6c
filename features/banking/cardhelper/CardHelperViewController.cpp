/*
 * Turns a tap on a bank into a text message, a message form or a phone call. The tapped row's
 * property list is loaded into selectedBank, and the later steps read from it: first the bank's
 * opening question if it has one, then a sheet of its services, then an operator choice where a
 * service lists operators. The alerts share one callback, which uses the tag set before showing to
 * tell which question was answered. Messages end in openMessage, which picks the composer or the
 * form; calls pass through a confirmation first.
 */
#include "features/banking/cardhelper/CardHelperViewController.h"

#include "features/banking/cardhelper/SendMessageViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

fnd::Value bankHelperPlist(const std::string& name) {
    // An empty name, like a resource that isn't in the bundle, gives a nil value, so callers check
    // the type of the result instead of catching an error.
    if (name.empty()) return {};
    const auto bytes = fnd::Bundle::dataForResource(name, "plist");
    if (!bytes) return {};
    return fnd::PropertyList::read(*bytes);
}

namespace {

// A message that is one fixed text needs no form.
bool isOneFixedText(const fnd::Value& function) {
    // The order of the tests matters: the count is checked before the first part is read, so a
    // missing or empty list gives false without being indexed. Two parts, even if both are of type
    // 0, also give false and lead to the form.
    const fnd::Value& parts = function["parts"];
    return parts.isArray() && parts.count() == 1 && parts[0]["type"].integerValue() == 0;
}

}  // namespace

// Registers the class by name along with a layout that builds the views and stores them in the
// screen's own fields, where viewDidLoad later finds them.
void CardHelperViewController::registerClass() {
    fnd::Registry::define<CardHelperViewController>("CardHelperViewController");
    ui::LayoutRegistry::add("CardHelperViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* screen = dynamic_cast<CardHelperViewController*>(&owner);
        // For an owner of another class there are no fields to fill, so it gets the bare root
        // view.
        if (!screen) return root;
        const ui::Size size = root->bounds().size;
        screen->headerBgView = ui::makeView<ui::ImageView>(ui::Rect(10, 10, size.width - 20, 70));
        screen->introduceLable = ui::makeView<ui::Label>(ui::Rect(20, 14, size.width - 40, 40));
        screen->introduceLable->setNumberOfLines(2);
        screen->introduceLable->setText("选择发卡银行和服务，助手为您编好短信或拨打银行客服电话。");
        screen->declare = ui::makeView<ui::Label>(ui::Rect(20, 56, size.width - 40, 20));
        screen->declare->setText("短信费用由运营商收取");
        // The background and the table share one rectangle. On a 320 by 480 screen it starts at 90
        // and is 380 high, ending at 470 with a margin of 10 below.
        screen->bg1 = ui::makeView<ui::ImageView>(ui::Rect(10, 90, size.width - 20, size.height - 100));
        screen->listview = ui::makeView<ui::TableView>(ui::Rect(10, 90, size.width - 20, size.height - 100),
                                                       ui::TableViewStyle::Plain);
        screen->listview->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        // Not added to the root: the table receives this view as its section header from
        // tableViewViewForHeaderInSection. Its height of 40 matches the header height given there,
        // so change both together.
        screen->sectionView = ui::makeView<ui::View>(ui::Rect(0, 0, size.width - 20, 40));
        screen->bg2 = ui::makeView<ui::ImageView>(ui::Rect(0, 0, size.width - 20, 40));
        screen->headerLabel = ui::makeView<ui::Label>(ui::Rect(10, 10, size.width - 40, 20));
        screen->headerLabel->setText("请选择发卡银行");
        screen->sectionView->addSubview(screen->bg2);
        screen->sectionView->addSubview(screen->headerLabel);
        // The order of this list is the stacking order: bg1 has to come before listview, or it
        // would cover the rows.
        for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{screen->headerBgView, screen->introduceLable,
                                                             screen->declare, screen->bg1, screen->listview}) {
            root->addSubview(v);
        }
        return root;
    });
}

void CardHelperViewController::viewDidLoad() {
    MessageSendViewController::viewDidLoad();
    setTitle("信用卡助手");
    initBackTitle("back");
    initHelp(std::string("credit_helper"));
    data = bankHelperPlist("BankList");
    // The row count is data.count(), so anything but an array is replaced by an empty one, and a
    // missing list shows no rows.
    if (!data.isArray()) data = fnd::Value(fnd::Array{});
    if (auto image = ui::Image::named("yk_declare_bg.png"); image && headerBgView) {
        headerBgView->setImage(image->stretchable(150, 15));
    }
    if (auto image = ui::Image::named("v2_label_bg.png")) {
        if (bg1) bg1->setImage(image->stretchable(6, 6));
        if (bg2) bg2->setImage(image->stretchable(6, 6));
    }
    if (!listview) return;
    // The table gets weak references, so it doesn't keep the screen alive. The data is already
    // loaded at this point, as reloadData asks for the rows.
    listview->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<CardHelperViewController>()));
    listview->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<CardHelperViewController>()));
    listview->reloadData();
}

std::shared_ptr<ui::TableViewCell> CardHelperViewController::tableViewCellForRow(ui::TableView& table,
                                                                                ui::IndexPath path) {
    auto cell = table.dequeueReusableCell("bank");
    // A new cell is made only when none is waiting for reuse. The alignment and text are set on
    // both paths, so a reused cell keeps nothing of its former bank.
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, "bank");
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    cell->textLabel()->setText(data[size_t(path.row)]["name"].stringValue());
    return cell;
}

void CardHelperViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    table.deselectRow(path, true);
    // Has to be replaced before anything is shown, because the alert and sheet callbacks look up
    // their entries in selectedBank and not in the row.
    selectedBank = bankHelperPlist(data[size_t(path.row)]["plist"].stringValue());
    if (!showOpenFlow(selectedBank)) showBankFunctions();
}

bool CardHelperViewController::showOpenFlow(const fnd::Value& bank) {
    const fnd::Value& open = bank["open"];
    if (!open.isDictionary()) return false;
    // The "hasOpen" text is the first button, index 0, and "notOpen" is index 1; the OpenQuestion
    // case relies on this order.
    auto alert = fnd::make<ui::AlertView>("", open["prompt"].stringValue(),
                                          std::weak_ptr<ui::AlertViewDelegate>(sharedSelf<CardHelperViewController>()),
                                          open["hasOpen"].stringValue(),
                                          std::vector<std::string>{open["notOpen"].stringValue()});
    alert->setTag(OpenQuestion);
    alert->show();
    return true;
}

void CardHelperViewController::showBankFunctions() {
    std::vector<std::string> names;
    const fnd::Value& functions = selectedBank["functions"];
    // Names are added in the order of the functions, so a button's index in the sheet is also the
    // service's index. Without a functions array the loop doesn't run, and the sheet offers only
    // its cancel button.
    for (size_t i = 0; functions.isArray() && i < functions.count(); ++i) names.push_back(functions[i]["name"].stringValue());
    showActionSheet(selectedBank["prompt"].stringValue(), names);
}

void CardHelperViewController::showActionSheet(const std::string& title, const std::vector<std::string>& buttons) {
    auto sheet = fnd::make<ui::ActionSheet>(title, std::weak_ptr<ui::ActionSheetDelegate>(sharedSelf<CardHelperViewController>()),
                                            std::string("取消"), std::nullopt, buttons);
    sheet->showInView(view());
}

void CardHelperViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet&, int buttonIndex) {
    const fnd::Value& functions = selectedBank["functions"];
    // With three services, indexes 0 to 2 pass and 3 is turned away here.
    if (!functions.isArray() || buttonIndex < 0 || size_t(buttonIndex) >= functions.count()) return;  // "取消"
    const fnd::Value& function = functions[size_t(buttonIndex)];
    const fnd::Value& carriers = function["carrier"];
    // A service without an operator list is itself the message, so it goes straight on.
    if (!carriers.isArray()) {
        checkSendMessage(function);
        return;
    }
    if (carriers.count() < 2) return;
    // The operator alert reports only which operator was pressed, so the service it belongs to is
    // kept here for the Carrier case.
    selectedFunctionIndex = buttonIndex;
    // Every button picks an operator, the one shown as cancel (the last) too.
    auto alert = fnd::make<ui::AlertView>(kCarrierTitle, "",
                                          std::weak_ptr<ui::AlertViewDelegate>(sharedSelf<CardHelperViewController>()));
    // Buttons follow the order of the list, so the button index picks the operator entry directly.
    for (size_t i = 0; i < carriers.count(); ++i) alert->addButton(carriers[i]["name"].stringValue());
    alert->setCancelButtonIndex(int(carriers.count()) - 1);
    alert->setTag(Carrier);
    alert->show();
}

void CardHelperViewController::checkCarrier(fnd::Value&) const {
    // The number stays the one the bank's own data gives, whatever the network of the phone's SIM card: the
    // message holds card or identity digits, so no network sends every bank's message to one bank's number.
}

void CardHelperViewController::checkSendMessage(const fnd::Value& function) {
    // Works on a copy because checkCarrier takes a reference it could change; the entry inside
    // selectedBank stays as loaded.
    fnd::Value copy = function;
    checkCarrier(copy);
    openMessage(copy);
}

void CardHelperViewController::openMessage(const fnd::Value& function) {
    if (isOneFixedText(function)) {
        showSMSPicker(function["parts"][0]["desc"].stringValue(), function["phone"].stringValue());
        return;
    }
    auto form = std::dynamic_pointer_cast<SendMessageViewController>(
        ui::LayoutRegistry::createScreen("SendMessageViewController"));
    if (!form) return;
    // The form gets its data before it is pushed, so it already has it when it comes on screen.
    form->setData(function);
    if (auto navigation = navigationController()) navigation->pushViewController(form, true);
}

void CardHelperViewController::callConfirmation(const fnd::Value& phone) {
    // The alert's title holds the number itself, and the CallConfirm case dials that title. Any
    // text added to the title would end up in the dialled address.
    auto alert = fnd::make<ui::AlertView>(phone["phone"].stringValue(), "",
                                          std::weak_ptr<ui::AlertViewDelegate>(sharedSelf<CardHelperViewController>()),
                                          std::string("取消"), std::vector<std::string>{"拨打"});
    alert->setTag(CallConfirm);
    alert->show();
}

void CardHelperViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
    const fnd::Value& open = selectedBank["open"];
    const fnd::Value& message = open["message"];
    const fnd::Value& phone = open["phone"];
    auto self = sharedSelf<CardHelperViewController>();
    // Index 0 differs by question: it continues to the services, opens the message, or declines,
    // while for operators it is simply the first one.
    switch (alert.tag()) {
        case OpenQuestion: {
            if (buttonIndex == 0) {
                // The sheet is shown after a 0.1 second delay, once this callback has returned.
                // The weak reference lets the screen go away in the meantime, and then nothing is
                // shown.
                fnd::DispatchQueue::main().after(fnd::fromSeconds(0.1), [weak = std::weak_ptr(self)] {
                    if (auto screen = weak.lock()) screen->showBankFunctions();
                });
                return;
            }
            const bool hasMessage = message.isDictionary(), hasPhone = phone.isDictionary();
            // With neither a message nor a number on offer there is nothing to ask, so the flow
            // ends.
            if (!hasMessage && !hasPhone) return;
            const std::string prompt = open["selectPrompt"].stringValue();
            std::shared_ptr<ui::AlertView> next;
            const std::weak_ptr<ui::AlertViewDelegate> delegate(self);
            if (hasMessage && hasPhone) {
                // The message takes the cancel position, index 0, and the call is index 1, so this
                // alert has no button that declines. The two alerts below put "否" at index 0
                // instead.
                next = fnd::make<ui::AlertView>("", prompt, delegate, message["name"].stringValue(),
                                                std::vector<std::string>{phone["name"].stringValue()});
                next->setTag(MessageOrCall);
            } else if (hasMessage) {
                next = fnd::make<ui::AlertView>("", prompt, delegate, std::string("否"),
                                                std::vector<std::string>{message["name"].stringValue()});
                next->setTag(MessageOnly);
            } else {
                next = fnd::make<ui::AlertView>("", prompt, delegate, std::string("否"),
                                                std::vector<std::string>{phone["name"].stringValue()});
                next->setTag(CallOnly);
            }
            next->show();
            return;
        }
        case MessageOrCall:
            if (buttonIndex == 0) {
                openMessage(message);
            } else {
                callConfirmation(phone);
            }
            return;
        case MessageOnly:
            if (buttonIndex == 1) checkSendMessage(message);
            return;
        case CallOnly:
            if (buttonIndex == 1) callConfirmation(phone);
            return;
        case CallConfirm:
            if (buttonIndex == 1) ui::Application::shared()->openURL("tel://" + alert.title());
            return;
        case Carrier: {
            const fnd::Value& functions = selectedBank["functions"];
            // The remembered index is checked again against the current selectedBank before it is
            // used.
            if (!functions.isArray() || selectedFunctionIndex < 0 || size_t(selectedFunctionIndex) >= functions.count()) {
                return;
            }
            const fnd::Value& carriers = functions[size_t(selectedFunctionIndex)]["carrier"];
            if (buttonIndex >= 0 && carriers.isArray() && size_t(buttonIndex) < carriers.count()) {
                // The operator's entry is passed on in place of the service, so it has to carry
                // its own "parts" and "phone" for openMessage to read.
                checkSendMessage(carriers[size_t(buttonIndex)]);
            }
            return;
        }
        default:
            return;
    }
}

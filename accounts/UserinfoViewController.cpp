/*
 * Shows identity data read from the session. The layout builds a personal and an enterprise panel
 * and hands their labels to the screen; viewDidLoad then reads the account kind and fills one of
 * them, or leaves. The personal panel is in the view from the start, and the enterprise panel,
 * opaque and of the same size, is laid over it when needed.
 */
#include "accounts/UserinfoViewController.h"

#include <utility>

#include "common/Utils.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelUserInfo.h"

namespace {

// A session value that is not text becomes an empty string, so callers can compare and display the
// result without further checks.
std::string sessionText(std::string_view key) {
    const fnd::Value value = ModelUserInfo::valueOfUserInfoDicForKey(key);
    return value.isText() ? *value.text() : std::string();
}

// Caption and value rows of one panel, 40 points apart; returns the value labels.
std::vector<std::shared_ptr<ui::Label>> panelRows(ui::View& panel, const std::vector<std::string>& captions,
                                                  std::vector<std::shared_ptr<ui::Label>>& captionLabels) {
    std::vector<std::shared_ptr<ui::Label>> values;
    // Rows start at 10, so the third one sits at y = 90. A value label begins at 120 and is 135
    // narrower than the panel, leaving 15 free on the right: 185 wide in a panel of 320.
    double y = 10;
    for (const std::string& caption : captions) {
        auto label = ui::makeView<ui::Label>(ui::Rect(15, y, 100, 30));
        label->setText(caption);
        auto value = ui::makeView<ui::Label>(ui::Rect(120, y, panel.bounds().size.width - 135, 30));
        panel.addSubview(label);
        panel.addSubview(value);
        captionLabels.push_back(label);
        values.push_back(value);
        y += 40;
    }
    return values;
}

}  // namespace

void UserinfoViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<UserinfoViewController>("UserinfoViewController");
    ui::LayoutRegistry::add("UserinfoViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        std::vector<std::shared_ptr<ui::Label>> labels1, labels2;
        auto usrView = ui::makeView<ui::View>(root->bounds());
        // The indexes used below follow the caption order. A caption added or moved here shifts
        // them, and the assignments to the screen must change with it.
        auto usr = panelRows(*usrView, {"姓名", "证件类型", "证件号码"}, labels1);
        usr[1]->setText("身份证");
        root->addSubview(usrView);
        // The enterprise panel is kept by the screen and joins the view only for an enterprise account.
        auto orgView = ui::makeView<ui::View>(root->bounds());
        orgView->setBackgroundColor(ui::Color::white());
        auto org = panelRows(*orgView, {"企业名称", "机构代码", "证件类型", "证件号码"}, labels2);
        org[2]->setText("企业机构代码证");
        if (auto* screen = dynamic_cast<UserinfoViewController*>(&owner)) {
            screen->usrView = usrView;
            screen->usrNameLabel = usr[0];
            screen->usrCardTypeLabel = usr[1];
            screen->usrCardNoLabel = usr[2];
            screen->orgView = orgView;
            screen->orgNameLabel = org[0];
            screen->orgCodeLabel = org[1];
            screen->orgCardTypeLabel = org[2];
            screen->orgCardNoLabel = org[3];
            screen->labels1 = std::move(labels1);
            screen->labels2 = std::move(labels2);
        }
        return root;
    });
}

std::string UserinfoViewController::maskedDocumentNumber(const std::string& certPid) {
    const std::string masked = GlobalInfo::mosaic(certPid);
    // The length is that of the masked text in UTF-16 units, not of the input. If the card mask
    // yields nothing, the first mask stands.
    if (fnd::text::utf16Length(masked) <= 5) return masked;
    return Utils::newCardString(masked).value_or(masked);
}

void UserinfoViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("实名认证");
    initBackTitle("back");
    setFor7();

    // An absent kind reads as an empty string, matches neither branch and ends in the pop.
    const std::string userType = sessionText("userType");
    if (userType == "00") {
        const std::string certType = sessionText("certType");
        if (usrNameLabel) usrNameLabel->setText(sessionText("realName"));
        // A document type other than these two keeps the text the layout put there.
        if (usrCardTypeLabel && certType == "01") usrCardTypeLabel->setText("身份证");
        if (usrCardTypeLabel && certType == "02") usrCardTypeLabel->setText("企业机构代码证");
        if (usrCardNoLabel) usrCardNoLabel->setText(maskedDocumentNumber(sessionText("certPid")));
    } else if (userType == "01") {
        // Added last, so it covers the personal panel.
        if (orgView) view()->addSubview(orgView);
        // Unlike maskedDocumentNumber, this applies the card mask whatever the length.
        const std::string code = GlobalInfo::mosaic(sessionText("certPid"));
        if (orgCodeLabel) orgCodeLabel->setText(Utils::newCardString(code).value_or(code));
        if (orgNameLabel) orgNameLabel->setText(GlobalInfo::mosaic(sessionText("realName")));
    } else if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

/*
 * Shows a version text, a company name and a QR picture on one screen. The layout registered here
 * builds the views and hands them to the owning controller's fields; viewDidLoad then fills them,
 * taking the version from the bundle and the other two values from the agent information or the
 * edition settings.
 */
#include "accounts/AboutViewController.h"

#include "common/OEM.h"
#include "common/ZkQRView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelAgent.h"

namespace {

// The agent information's text for the key, else the edition setting's.
fnd::Value agentOrEdition(const fnd::Dictionary& agent, std::string_view agentKey, std::string_view editionKey) {
    // A value that is not text, or is empty, falls through to the edition setting. That one is
    // returned unchecked, so a caller that needs text has to test it again.
    const fnd::Value& value = agent[agentKey];
    if (value.isText() && !value.text()->empty()) return value;
    return OEM::valueFor(editionKey);
}

}  // namespace

void AboutViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<AboutViewController>("AboutViewController");
    ui::LayoutRegistry::add("AboutViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        const double width = root->bounds().size.width;
        // Centred by halving the spare width: on a 320-point screen x is (320 - 180) / 2 = 70.
        auto qr = ui::makeView<ui::ImageView>(ui::Rect((width - 180) / 2, 40, 180, 180));
        auto version = ui::makeView<ui::Label>(ui::Rect(20, 240, width - 40, 24));
        auto company = ui::makeView<ui::Label>(ui::Rect(20, 280, width - 40, 24));
        version->setTextAlignment(ui::TextAlignment::Center);
        company->setTextAlignment(ui::TextAlignment::Center);
        root->addSubview(qr);
        root->addSubview(version);
        root->addSubview(company);
        if (auto* screen = dynamic_cast<AboutViewController*>(&owner)) {
            screen->qrImageView = qr;
            screen->versionLabel = version;
            screen->companyLabel = company;
        }
        return root;
    });
}

void AboutViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("版本信息");
    initBackTitle("back");
    setFor7();

    const fnd::Dictionary agent = ModelAgent::getAgentInfo();
    if (versionLabel) versionLabel->setText(fnd::Bundle::infoValue("CFBundleShortVersionString").stringValue());
    if (companyLabel) companyLabel->setText(agentOrEdition(agent, "fullName", "company").stringValue());

    const fnd::Value address = agentOrEdition(agent, "dwnAddr", "download_url");
    // The address may be an edition setting that is empty or no text; the picture then stays
    // unset.
    if (qrImageView && address.isText() && !address.text()->empty()) {
        // Only the picture maker of the QR view is needed here, not its camera scanner.
        qrImageView->setImage(std::make_shared<ZkQRView>()->getQRImage(address));
    }
}

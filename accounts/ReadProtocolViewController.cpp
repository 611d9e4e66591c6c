/*
 * Loads an agreement text from the bundle, fills in names and shows it read-only until the user
 * accepts. The opener may set the file name, title and button text beforehand; viewDidLoad reads
 * them once and replaces each empty one with a default. Accepting pops the screen and passes no
 * result back to the opener.
 */
#include "accounts/ReadProtocolViewController.h"

#include "common/ZkBarButtonItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelAgent.h"
#include "protocol/StringAdditions.h"

void ReadProtocolViewController::registerClass() {
    OstrelUIViewController::registerClass();
    fnd::Registry::define<ReadProtocolViewController>("ReadProtocolViewController");
    ui::LayoutRegistry::add("ReadProtocolViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto scroll = ui::makeView<ui::ScrollView>(root->bounds());
        scroll->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        auto text = ui::makeView<ui::TextView>(root->bounds().inset(10, 10, 10, 10));
        text->setEditable(false);
        text->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        scroll->addSubview(text);
        root->addSubview(scroll);
        if (auto* screen = dynamic_cast<ReadProtocolViewController*>(&owner)) {
            screen->scrollview = scroll;
            screen->textview = text;
        }
        return root;
    });
}

std::string ReadProtocolViewController::agreementText(const std::string& fileName) {
    // An empty name selects "protocol.txt"; a name such as "terms" would select "terms.txt".
    const auto data = fnd::Bundle::dataForResource(fileName.empty() ? "protocol" : fileName, "txt");
    // A missing file gives an empty text, so the screen opens blank instead of failing.
    if (!data) return {};
    const fnd::Dictionary agent = ModelAgent::getAgentInfo();
    fnd::Dictionary substitutions;
    if (fnd::Value name = fnd::Bundle::infoValue("CFBundleDisplayName")) substitutions.set("name", name);
    // An agent value that is missing leaves its placeholder in the text.
    for (const auto& [key, field] : {std::pair{"company", "fullName"}, std::pair{"company_short", "shortName"}}) {
        // The two names differ on purpose: the agent's "fullName" replaces the "company"
        // placeholder and its "shortName" replaces "company_short".
        if (const fnd::Value* value = agent.find(field)) substitutions.set(key, *value);
    }
    return StringAdditions::cvStringByApplyingSubstitutions(std::string(data->begin(), data->end()), substitutions);
}

void ReadProtocolViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle(titleStr.empty() ? "协议" : titleStr);
    // The button calls showInfo on this screen by name, so here that method means acceptance and
    // shows no message.
    auto accept = fnd::make<ZkBarButtonItem>(rightTitle.empty() ? "同意" : rightTitle, ui::BarButtonItemStyle::Done,
                                             sharedSelf(), "showInfo");
    navigationItem()->setRightBarButtonItem(accept);
    // Clearing the left item and hiding the back button belong together; either one left in place
    // would offer a way out besides accepting.
    navigationItem()->setLeftBarButtonItem(nullptr);
    navigationItem()->setHidesBackButton(true);
    if (textview) {
        textview->setTextColor(ui::Color::black());
        textview->setText(agreementText(fileName));
    }
}

void ReadProtocolViewController::showInfo() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

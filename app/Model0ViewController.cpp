/*
 * Runs the home screen: a table with an advert carousel in section 0 and the menu's tiles in
 * section 1, under a segment header. The header's choice arrives as updateList, which replaces
 * listArray_; the tile rows are cut from that array, and a pressed tile's tag indexes it again to
 * open its entry. Screens are created by class name through the registry, so a menu entry can name
 * one this build lacks. Apart from the table, the message button swings while isNews is set, each
 * finished swing starting the next, and a missing login brings up the login screen shortly after
 * the view appears.
 */
#include "app/Model0ViewController.h"

#include "app/AppListCell.h"
#include "app/HomeMenu.h"
#include "app/VarnelAppDelegate.h"
#include "app/TradeControlAndHelp.h"
#include "common/ImageCategories.h"
#include "common/MsgHelp.h"
#include "common/OEM.h"
#include "common/PlistReader.h"
#include "common/ZkLocation.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelAD.h"
#include "protocol/ModelUserInfo.h"

namespace {
constexpr const char* kClassName = "Model0ViewController";
constexpr const char* kComingSoon = "即将推出";
constexpr const char* kCarouselCellId = "cellId";
constexpr const char* kTileCellId = "AppListCellId";
}  // namespace

Model0ViewController::Model0ViewController() : VarnelViewController(kClassName) {}

namespace {
struct MessageCountSource {
    std::function<int64_t()> source;
};
}  // namespace

// Returns a reference to the shared holder's function, so that a caller can install the source by
// assigning to it. Until that happens newMessageCount answers 0.
std::function<int64_t()>& Model0ViewController::messageCountSource() {
    return fnd::Shared<MessageCountSource>::instance()->source;
}

int64_t Model0ViewController::newMessageCount() {
    const auto& source = messageCountSource();
    return source ? source() : 0;
}

void Model0ViewController::registerClass() {
    fnd::Registry::define<Model0ViewController>(kClassName)
        .method("updateList:", [](Model0ViewController& self, const fnd::Arguments& args) {
            self.updateList(args.at(0).intValue());
        })
        .method("itemPressed:", [](Model0ViewController& self, const fnd::Arguments& args) {
            self.itemPressed(args.at(0).handle());
        })
        .method("showMessageView", [](Model0ViewController& self, const fnd::Arguments&) { self.showMessageView(); })
        .method("signIn", [](Model0ViewController& self, const fnd::Arguments&) { self.signIn(); });
    // The layout fills tableView and rightBtn on the controller itself. A controller made without
    // it has neither, which is why the methods below test both before use.
    ui::LayoutRegistry::add(kClassName, [](fnd::Object& owner) {
        auto& self = dynamic_cast<Model0ViewController&>(owner);
        const ui::Rect bounds = ui::Screen::applicationFrame();
        auto root = ui::makeView<ui::View>(ui::Rect(0, 0, bounds.size.width, bounds.size.height));
        self.tableView = ui::makeView<ui::TableView>(root->bounds(), ui::TableViewStyle::Plain);
        self.tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        self.tableView->separatorStyle = ui::TableViewCellSeparatorStyle::None;
        root->addSubview(self.tableView);
        self.rightBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, 0, 30, 30));
        self.rightBtn->setAccessibilityLabel("消息");
        self.rightBtn->addTarget(self.sharedSelf(), "showMessageView", ui::ControlEventTouchUpInside);
        return root;
    });
}

void Model0ViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initRightButton();
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false);
    // No entries means no tile rows: section 1 stays empty until updateList brings a segment's
    // list.
    listArray_.clear();
    setTitle("应用中心");  // read in the text screen; the logo stands in its place on the bar
    if (auto logo = imageName("logo")) {
        navigationItem()->setTitleView(ui::makeView<ui::ImageView>(ui::Rect({0, 0}, logo->size()),
                                                                   imageWithTintColor(*logo, ui::Color::white())));
    }
    TradeControlAndHelp::updateHelpInfo(*this);
    TradeControlAndHelp::getDealControlInfo(*this);
    // The header is made before the table gets its data source and reloads, because the header
    // height and view are both read from segView_.
    segView_ = fnd::make<SegView>();
    segView_->setObj(sharedSelf<ui::ViewController>());
    if (tableView) {
        tableView->setDataSource(weakSelf<Model0ViewController>());
        tableView->setDelegate(weakSelf<Model0ViewController>());
        tableView->reloadData();
    }
    // The observers hold the screen weakly, so a registration does not keep it alive, and a
    // notification that comes after its end does nothing.
    std::weak_ptr<Model0ViewController> weak = weakSelf<Model0ViewController>();
    fnd::NotificationCenter::defaultCenter().addObserver(this, "updateLocation", nullptr, [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) self->updateAddress();
    });
    fnd::NotificationCenter::defaultCenter().addObserver(this, ZkLocation::kLocateFailed, nullptr,
                                                         [weak](const fnd::Notification&) {
                                                             if (auto self = weak.lock()) self->locateFailed();
                                                         });
}

void Model0ViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false);
    // Tested at each appearance, so the login is asked for again whenever the person comes back to
    // this screen without having logged in.
    if (!ModelUserInfo::userDidLogin()) {
        std::weak_ptr<Model0ViewController> weak = weakSelf<Model0ViewController>();
        fnd::performAfterDelay(sharedSelf(), "signIn", {}, fnd::fromSeconds(kSignInDelaySeconds), [weak] {
            if (auto self = weak.lock()) self->signIn();
        });
    }
    // The count is read before the swing is started, since translationBool adds an animation only
    // when isNews is true.
    isNews = newMessageCount() != 0;
    if (rightBtn) rightBtn->setImage(imageName(isNews ? "envelop" : "envelopped"));
    translationBool(isFirst);
}

void Model0ViewController::viewDidDisappear(bool animated) {
    VarnelViewController::viewDidDisappear(animated);
    // This ends the chain of swings: when the running one finishes, translationBool is called once
    // more, finds isNews false and adds nothing.
    isNews = false;
}

void Model0ViewController::initRightButton() {
    if (!rightBtn) return;
    auto space = fnd::make<ui::BarButtonItem>(ui::BarButtonSystemItem::FixedSpace, nullptr, std::string());
    // The negative width shifts the button 15 points towards the bar's edge, which is why the
    // space comes first in the list.
    space->width = -15;
    navigationItem()->setRightBarButtonItems({space, fnd::make<ui::BarButtonItem>(rightBtn)});
}

void Model0ViewController::showMessageView() {
    auto screen = fnd::Registry::hasClass("MessageViewController")
                      ? ui::LayoutRegistry::createScreen("MessageViewController")
                      : nullptr;
    if (!screen) {
        GlobalInfo::showErrorMsg(kComingSoon);
        return;
    }
    if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
}

void Model0ViewController::updateAddress() {
    if (segView_) segView_->address()->setText(fnd::format("%@", ZkLocation::sharedZkLocation()->address()));
}

void Model0ViewController::locateFailed() {
    // The failure text appears only while no address is known, so an address found earlier stays
    // on show.
    if (segView_ && ZkLocation::sharedZkLocation()->address().empty()) segView_->address()->setText(kNotLocated);
}

void Model0ViewController::updateList(int index) {
    const fnd::Value segments = PlistReader::getDictionary("AppList", "AppList");
    // The index picks the segment's list from the "AppList" property list. Anything there that is
    // not an array empties the tiles instead of keeping those of the previous segment.
    const fnd::Value& list = segments[index];
    listArray_ = list.array() ? *list.array() : fnd::Array{};
    // Section 1 alone is reloaded, which leaves the carousel row in section 0 untouched.
    if (tableView) tableView->reloadSections({1}, ui::TableViewRowAnimation::None);
}

void Model0ViewController::itemPressed(const std::shared_ptr<fnd::Object>& sender) {
    auto button = std::dynamic_pointer_cast<ui::View>(sender);
    // The tag is a position in listArray_, which may have been replaced by a shorter list. The
    // negative test comes before the cast, since a negative tag turned into size_t would become a
    // huge number.
    if (!button || button->tag() < 0 || size_t(button->tag()) >= listArray_.size()) return;
    showAppViewController(listArray_[size_t(button->tag())]);
}

// Works through the entry in a fixed order, and the first case that applies ends it: identity
// check, terminal check, URL opened by the application, then a screen created by class name and
// pushed.
void Model0ViewController::showAppViewController(const fnd::Value& entry) {
    auto app = ui::Application::shared();
    // The presence of the key is what counts, whatever its value: such an entry opens only when
    // authenFlag is 3 or 6.
    if (entry["viewController"].type() != fnd::Value::Type::Nil) {
        const int authenFlag = ModelUserInfo::valueOfUserInfoDicForKey("authenFlag").intValue();
        if (authenFlag != 3 && authenFlag != 6) {
            MsgHelp::alertTitle("提示", "请先完成实名认证");
            return;
        }
    }
    // Stored before any screen is created, so a screen can read it from its start. An entry
    // without the key leaves the previously stored type in place.
    if (const fnd::Value& type = entry["shoppingCardType"]; type.type() != fnd::Value::Type::Nil) {
        fnd::UserDefaults::standard().setObject(type, "shoppingCardType");
    }
    const std::string url = entry["url"].stringValue();
    // Under this brand name an entry with the key ends here in either case, with its URL opened or
    // with the message; its "class" is not looked at. Under other names the key has no effect.
    if (OEM::valueFor("englishName").stringValue() == "velkorune" &&
        entry["needTerminalReceipted"].type() != fnd::Value::Type::Nil) {
        if (!ModelUserInfo::userTerminalReceipted()) {
            showErrorMsg("请先进行终端收款");
        } else {
            app->openURL(url);
        }
        return;
    }
    // The type is compared as text, and the URL goes to the application instead of to a screen of
    // this build.
    if (entry["URLType"].stringValue() == "2") {
        app->openURL(url);
        return;
    }
    const std::string className = entry["class"].stringValue();
    // A class this build does not have is not yet available, like one the menu leaves empty.
    auto screen = className.empty() || !fnd::Registry::hasClass(className) ? nullptr
                                                                           : ui::LayoutRegistry::createScreen(className);
    if (!screen) {
        GlobalInfo::showErrorMsg(kComingSoon);
        return;
    }
    // The screen is known only by its class name, so each setter is asked for before it is called;
    // a screen without them is pushed all the same. Both values are handed over before the push.
    if (fnd::Registry::responds(*screen, "setMenuItem:")) fnd::Registry::call(*screen, "setMenuItem:", {entry});
    if (fnd::Registry::responds(*screen, "setRootUrl:")) fnd::Registry::call(*screen, "setRootUrl:", {fnd::Value(url)});
    screen->hidesBottomBarWhenPushed = true;
    if (auto navigation = navigationController()) {
        // The push is animated except for the entry whose "application" is "lottery".
        navigation->pushViewController(screen, entry["application"].stringValue() != "lottery");
    }
}

void Model0ViewController::signIn() {
    if (auto delegate = VarnelAppDelegate::defaultDelegate()) delegate->openLoginViewController();
}

// Makes one half of the wobble and flips isFirst for the next. With true the button turns from
// +kWobbleRadians to -kWobbleRadians and isFirst becomes false, so the following call turns it
// back from where this one ended.
void Model0ViewController::translationBool(bool first) {
    if (!rightBtn) return;
    auto swing = fnd::make<ui::BasicAnimation>();
    swing->keyPath = "transform.rotation.z";
    swing->fromValue = fnd::Value(first ? kWobbleRadians : -kWobbleRadians);
    swing->toValue = fnd::Value(first ? -kWobbleRadians : kWobbleRadians);
    swing->duration = kWobbleSeconds;
    swing->delegate = weakSelf<Model0ViewController>();
    // The finished swing stays on the layer, which holds the button at its end angle until the
    // next call removes it; otherwise the button would jump upright between two swings.
    swing->removedOnCompletion = false;
    isFirst = !first;
    // The old swing goes even when there are no new messages, so the button comes to rest. Its
    // removal may report back as unfinished, which animationDidStop ignores, so no second chain
    // starts.
    rightBtn->layer().removeAllAnimations();
    if (isNews) rightBtn->layer().addAnimation(swing, "animateLayer");
}

void Model0ViewController::animationDidStop(ui::LayerAnimation&, bool finished) {
    // A swing removed early reports unfinished at once; only a finished swing starts the next.
    if (finished) translationBool(isFirst);
}

void Model0ViewController::imageTouchView(ImageTouchView&, int clickImageIndex) {
    ModelAD::oldADsArray([this, clickImageIndex](const fnd::Array& adverts) {
        // The index comes from the carousel and the adverts from a separate read, so the two may
        // not match; an index outside this list opens nothing, and neither does an advert without
        // a link.
        if (clickImageIndex < 0 || size_t(clickImageIndex) >= adverts.size()) return;
        const std::string link = adverts[size_t(clickImageIndex)]["linkPic"].stringValue();
        if (link.empty()) return;
        auto web = ui::LayoutRegistry::createScreen("ZkWebViewController");
        if (!web) return;
        // The web screen is reached by name too, so each setting is passed only if the screen
        // answers to it, and before the push.
        if (fnd::Registry::responds(*web, "setRootUrl:")) fnd::Registry::call(*web, "setRootUrl:", {fnd::Value(link)});
        if (fnd::Registry::responds(*web, "setIsToolBarShow:")) fnd::Registry::call(*web, "setIsToolBarShow:", {fnd::Value(true)});
        if (fnd::Registry::responds(*web, "setHideOpenToSafri:")) fnd::Registry::call(*web, "setHideOpenToSafri:", {fnd::Value(true)});
        web->hidesBottomBarWhenPushed = true;
        if (auto navigation = navigationController()) navigation->pushViewController(web, true);
    });
}

int Model0ViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    if (section == 0) return 1;
    const size_t columns = size_t(HomeMenu::columns());
    // Rounds up so that a part-filled last row counts: 10 entries in 4 columns give (10 + 3) / 4 =
    // 3 rows, and an empty list gives 0.
    return int((listArray_.size() + columns - 1) / columns);
}

std::optional<double> Model0ViewController::tableViewHeightForRow(ui::TableView&, ui::IndexPath path) {
    // A tile row is as high as one tile is wide, which keeps the tiles square.
    return path.section == 0 ? kCarouselRowHeight : HomeMenu::tileWidth();
}

std::optional<double> Model0ViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    // The view method below returns segView_ for either section, so the zero height here is what
    // keeps the header off the carousel.
    return section == 0 || !segView_ ? 0.0 : segView_->frame().size.height;
}

std::shared_ptr<ui::View> Model0ViewController::tableViewViewForHeaderInSection(ui::TableView&, int) { return segView_; }

std::shared_ptr<ui::TableViewCell> Model0ViewController::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    if (path.section == 0) {
        auto cell = table.dequeueReusableCell(kCarouselCellId);
        if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCarouselCellId);
        cell->setBackgroundColor(ui::Color::clear());
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
        auto content = cell->contentView();
        content->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        // A reused cell already holds its carousel, so the carousel is built and the adverts are
        // asked for once per cell, not at each reload.
        if (content->subviews().empty()) {
            // The content gets its full size first, because the carousel takes its frame from
            // these bounds.
            content->setFrame(ui::Rect(0, 0, table.bounds().size.width, kCarouselRowHeight));
            auto carousel = ui::makeView<ImagesBackgroundView>(content->bounds());
            carousel->cycleTime = kCarouselCycleSeconds;
            carousel->autoScroll = true;
            carousel->pageControlViewType = 0;
            carousel->setBackgroundColor(ui::Color::clear());
            carousel->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleWidth | ui::FlexibleRightMargin |
                                          ui::FlexibleHeight);
            content->addSubview(carousel);
            // The advert block may run again after the cell has gone, so it holds the carousel and
            // the screen weakly.
            std::weak_ptr<ImagesBackgroundView> weakCarousel = carousel;
            std::weak_ptr<Model0ViewController> weak = weakSelf<Model0ViewController>();
            // Called at once with the stored adverts and again with the fresh list.
            ModelAD::newAdsArray([weakCarousel, weak](const fnd::Array& adverts) {
                if (auto shown = weakCarousel.lock()) shown->setImageArray(adverts, weak);
            });
        }
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<AppListCell>(table.dequeueReusableCell(kTileCellId));
    if (!cell) {
        cell = fnd::make<AppListCell>(kTileCellId);
        cell->setObj(sharedSelf<ui::ViewController>());
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
        cell->setBackgroundColor(ui::Color::clear());
    }
    // A reused cell may still show the tiles of a fuller row, so they are hidden before this row's
    // own are set.
    cell->hideItems();
    const size_t columns = size_t(HomeMenu::columns());
    const size_t first = size_t(path.row) * columns;
    // Row 2 with 4 columns and 10 entries starts at 8 and stops at min(12, 10) = 10, so entries 8
    // and 9 go to places 0 and 1 and the other two places stay hidden.
    for (size_t i = first; i < std::min(first + columns, listArray_.size()); ++i) {
        cell->setItemElement(int(i), i - first, listArray_[i]);
    }
    return cell;
}

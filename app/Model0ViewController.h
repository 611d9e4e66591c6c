#pragma once
// The app centre, root of the first tab: the advert carousel, the segment bar with the location line, and
// the tiles of the selected segment. A tile opens its screen by class name, a web screen or the browser
// after the gate; the envelope wobbles while messages are unread; a logged-out visit asks for the login
// panel 0.2 s after the screen appears.
#include <functional>
#include <memory>

#include "app/SegView.h"
#include "app/VarnelViewController.h"
#include "common/ImagesBackgroundView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

class Model0ViewController : public VarnelViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public ImageTouchViewDelegate,
                             public ui::AnimationDelegate {
public:
    static constexpr double kCarouselRowHeight = 140;
    static constexpr double kCarouselCycleSeconds = 3;
    static constexpr double kSignInDelaySeconds = 0.2;
    static constexpr double kWobbleRadians = 0.3183;
    static constexpr double kWobbleSeconds = 0.5;
    // The location line's text when no address can be had.
    static constexpr const char* kNotLocated = "定位失败";

    Model0ViewController();
    const char* className() const override { return "Model0ViewController"; }
    // The class, its layout (the table and the envelope button) and the actions tiles and buttons name.
    static void registerClass();

    // The unread message count the envelope and the personal-centre badge show; none until the message
    // store provides it.
    static std::function<int64_t()>& messageCountSource();
    static int64_t newMessageCount();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void initRightButton();
    void showMessageView();
    void updateAddress();
    // No address to show: the location line says so in place of waiting, unless it shows one already.
    void locateFailed();
    // The tiles of segment `index` of the bundle list "AppList".
    void updateList(int index);
    void itemPressed(const std::shared_ptr<fnd::Object>& sender);
    void showAppViewController(const fnd::Value& entry);
    void signIn();
    // One swing of the envelope; the next starts when it has finished.
    void translationBool(bool first);
    void animationDidStop(ui::LayerAnimation& animation, bool finished) override;
    void imageTouchView(ImageTouchView& view, int clickImageIndex) override;

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int section) override;

    const std::shared_ptr<SegView>& segView() const { return segView_; }
    const fnd::Array& listArray() const { return listArray_; }
    bool isNews = false;
    bool isFirst = false;
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<ui::Button> rightBtn;

private:
    std::shared_ptr<SegView> segView_;
    fnd::Array listArray_;
};

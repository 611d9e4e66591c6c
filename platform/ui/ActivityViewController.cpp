/*
 * Builds the share sheet as a navigation controller around a single page that lists the texts and
 * offers copy and cancel. Both actions end in the page's done(), which calls back into the outer
 * controller, and that dismisses the whole sheet. Availability is a separate flag on a shared
 * device object; making a sheet does not check it.
 */
#include "platform/ui/ActivityViewController.h"

#include <functional>
#include <mutex>

#include "platform/foundation/Shared.h"
#include "platform/foundation/Sync.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Pasteboard.h"

namespace ui {

namespace {

// The mutex guards available. Users take their shared pointer before the lock, so the mutex
// outlives the lock on it.
struct Device {
    fnd::Mutex m;
    bool available = true;
};

std::shared_ptr<Device> device() { return fnd::Shared<Device>::instance(); }

// The sheet inside the share sheet: the texts, one button per place they can go, "取消" on the left.
class ShareSheet : public ViewController {
public:
    ShareSheet(std::vector<std::string> items, std::function<void()> done)
        : items_(std::move(items)), done_(std::move(done)) {
        setTitle("分享");
    }
    const char* className() const override { return "ShareSheet"; }

    void viewDidLoad() override {
        const double width = view()->bounds().size.width;
        // Rows are 60 high with a gap of 8: two texts sit at 8 and 76, and the copy button follows
        // at 144.
        double y = 8;
        for (const auto& item : items_) {
            auto label = makeView<Label>(Rect(10, y, width - 20, 60));
            label->setText(item);
            label->setNumberOfLines(0);
            view()->addSubview(label);
            y += 68;
        }
        auto copy = makeView<Button>(Rect(10, y, width - 20, 44));
        copy->setTitle(kActivityTypeCopyToPasteboard);
        // The action name must match the one given to setActionHandler() in init().
        copy->addTarget(sharedSelf<fnd::Object>(), "copy", ControlEventTouchUpInside);
        view()->addSubview(copy);
    }

protected:
    void init() override {
        ViewController::init();
        auto self = sharedSelf<fnd::Object>();
        navigationItem()->setLeftBarButtonItem(
            fnd::make<BarButtonItem>("取消", BarButtonItemStyle::Plain, self, "cancel"));
        setActionHandler("cancel", [this](const std::shared_ptr<fnd::Object>&) { done(); });
        setActionHandler("copy", [this](const std::shared_ptr<fnd::Object>&) {
            // Only the first text is copied. With no texts the pasteboard keeps its contents, and
            // the sheet closes all the same.
            if (!items_.empty()) Pasteboard::general()->setString(items_.front());
            done();
        });
    }

private:
    void done() {
        // Dismissal may release this page, and done_ along with it, so the page holds itself until
        // the callback has returned.
        auto keep = sharedSelf<ShareSheet>();
        if (done_) done_();
    }

    std::vector<std::string> items_;
    std::function<void()> done_;
};

}  // namespace

bool ActivityViewController::isAvailable() {
    auto d = device();
    std::lock_guard lock(d->m);
    return d->available;
}

void ActivityViewController::init() {
    NavigationController::init();
    // The page is owned by this controller and stores the callback; a strong pointer in it would
    // form a cycle that keeps both alive.
    std::weak_ptr<ActivityViewController> self = weakSelf<ActivityViewController>();
    setViewControllers({fnd::make<ShareSheet>(items_,
                                              [self] {
                                                  if (auto sheet = self.lock()) sheet->finish();
                                              })},
                       false);
}

void ActivityViewController::finish() {
    auto keep = sharedSelf<ActivityViewController>();
    dismissViewController(true);
}

void ActivitySimulator::setAvailable(bool available) {
    auto d = device();
    std::lock_guard lock(d->m);
    d->available = available;
}

}  // namespace ui

#pragma once
// The shared overlay and alert helper: one loading or message overlay of its own at a time (over a view or
// the key window), short messages that go after 1.4 s, and the one-button alert "知道了".
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"

class MsgHelp : public fnd::Object, public ui::ProgressHUDDelegate {
public:
    static std::shared_ptr<MsgHelp> defaultMsgHelp();

    // Loading overlay (spinner) with the text, "加载中..." when empty; over the key window without a view.
    void startHUDmessage(const std::string& text = {}, const std::shared_ptr<ui::View>& view = nullptr);
    // Message overlay, gone 1.4 s later.
    void showHUDmessage(const std::string& text, const std::shared_ptr<ui::View>& view = nullptr);
    // Message overlay with the bundle image of that name (nothing: an empty image view) over the view (the
    // key window without one), hidden with animation after the delay (0: 1.4 s); replacing or stopping the
    // overlay first cancels that hide. Pass no view rather than nullptr.
    void showHUDmessage(const std::string& text, const std::optional<std::string>& imageName,
                        const std::shared_ptr<ui::View>& view, double afterDelay);
    void showHUDmessage(const std::string& text, const std::optional<std::string>& imageName, double afterDelay = 0);
    void showHUDmessage(const std::string& text, double afterDelay);
    // Hides the current overlay at once.
    void stopHUDmessage();
    // Hides the current overlay, with animation, after the delay unless it is replaced or stopped first.
    void stopHUDmessageByAfterDelay(double delay);

    static void alertTitle(const std::string& title, const std::string& message,
                           std::weak_ptr<ui::AlertViewDelegate> delegate = {});

    const std::shared_ptr<ui::ProgressHUD>& progressHUD() const { return progressHUD_; }

    void hudWasHidden(ui::ProgressHUD& hud) override;

private:
    std::shared_ptr<ui::View> hostOr(const std::shared_ptr<ui::View>& view) const;
    std::shared_ptr<ui::ProgressHUD> makeOverlay(const std::shared_ptr<ui::View>& host);
    void forget();

    std::shared_ptr<ui::ProgressHUD> progressHUD_;
};

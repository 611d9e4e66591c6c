#pragma once
// The application delegate: the one place that gives every screen the API endpoint (with its persistent
// fail-over index), the login panel and the network-failure message, and that configures the request client.
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "protocol/AppDelegateServices.h"

class VarnelAppDelegate : public fnd::Object,
                          public ui::ApplicationDelegate,
                          public AppDelegateServices,
                          public net::HttpRequestDelegate {
public:
    // The shared application's delegate when it is this class.
    static std::shared_ptr<VarnelAppDelegate> defaultDelegate();

    // The request client's application user, base URL, sign key and client version.
    void setPyConn();
    // Records the device's local address under "IP_ADDRESS".
    void setIPAdrress();

    // Presents the login panel from the window's root screen unless one is up already.
    void openLoginViewController() override;
    void showLoginPanel() override;
    // "网络连接失败" over the requesting screen.
    void connectdFail(const std::shared_ptr<fnd::Object>& sender) override;
    // A 2 s text overlay over a view or a screen's view.
    void showMessage(const std::shared_ptr<fnd::Object>& target, const std::string& message);

    // --- incoming URLs ---
    // The messaging service's callback goes to its engine; any other URL answers NO.
    bool openURL(ui::Application& application, const std::string& url, const std::string& sourceApplication) override;

    const std::shared_ptr<ui::Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }

private:
    bool loginPanelIsUp() const;

    std::shared_ptr<ui::Window> window_;
    fnd::RecursiveMutex lock_;
};

#pragma once
// A test world with the back-end simulator on loopback, the request client configured for it, the
// application delegate, and a window whose navigation controller shows the screen under test.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/VarnelAppDelegate.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/World.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "protocol/GlobalInfo.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/TestPki.h"

class BackendWorld : public ::testing::Test {
protected:
    static constexpr const char* kSignKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

    void SetUp() override {
        const sim::TestPki& pki = sim::TestPki::shared();
        backend = std::make_unique<sim::BackendSimulator>(sim::BackendConfig::fromPki(pki, kSignKey));
        ASSERT_TRUE(backend->start());
        auto& settings = fnd::Settings::current();
        settings.set("protocol.signKey", kSignKey);
        settings.set(std::string(GlobalInfo::kCardPasswordModulusKey), sim::TestPki::modulusHex(pki.cardKeyPem));
        settings.set(std::string(GlobalInfo::kRegistPasswordModulusKey), sim::TestPki::modulusHex(pki.registKeyPem));
        settings.set("protocol.apiUrl0", "https://localhost:" + std::to_string(backend->apiPort()) + "/unifiedAction.do");
        settings.set("protocol.apiHostName", "localhost");
        sim::admitDemoShop(settings);
        net::HttpClient::shared()->setCaPem(pki.caCertPem);
        app = fnd::make<VarnelAppDelegate>();
        ui::Application::shared()->setDelegate(app);
        app->setPyConn();
    }
    void TearDown() override { backend->stop(); }

    // The screen becomes the root of a navigation controller in the key window, and its view loads.
    void show(const std::shared_ptr<ui::ViewController>& screen) {
        navigation = fnd::make<ui::NavigationController>(screen);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        app->setWindow(window);
        fnd::World::current()->runUntilIdle();
    }
    static bool waitFor(const std::function<bool()>& done) {
        return fnd::World::current()->runUntil(done, std::chrono::seconds(30));
    }
    static void advance(double seconds) {
        fnd::World::current()->advance(fnd::fromSeconds(seconds) + fnd::kDeadlineLatency);
    }
    // Requests the simulator has answered with that name.
    size_t sent(const std::string& name) const {
        size_t n = 0;
        for (const auto& r : backend->requests()) n += r.name == name;
        return n;
    }
    // The last request of that name the simulator answered: other requests may come after it, since screens
    // send their own as they load.
    std::optional<sim::BackendRequest> last(const std::string& name) const {
        std::optional<sim::BackendRequest> found;
        for (const auto& r : backend->requests())
            if (r.name == name) found = r;
        return found;
    }

    std::unique_ptr<sim::BackendSimulator> backend;
    std::shared_ptr<VarnelAppDelegate> app;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

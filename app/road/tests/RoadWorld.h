#pragma once
// The request road's own test world: the back-end simulator on loopback, the request client configured for it
// as the application configures it at start-up, and a key window whose navigation controller shows a screen
// of the road's own (RoadScreen). No application delegate and no screen base of the application take part.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/road/Charge.h"
#include "app/road/Request.h"
#include "common/OEM.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/World.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"
#include "protocol/RequestGate.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/TestPki.h"

// A plain screen the road sends for, with its own gate; it counts the orders handed to it (goOrderView).
struct RoadScreen : ui::ViewController, road::Screen {
    std::shared_ptr<fnd::Object> requestSender() override { return shared_from_this(); }
    RequestGate& requestGate() override { return gate; }
    void goOrderView() override { ++ordersHandedOver; }

    RequestGate gate;
    int ordersHandedOver = 0;
};

class RoadWorld : public ::testing::Test {
protected:
    static constexpr const char* kRoadSignKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

    void SetUp() override {
        const sim::TestPki& pki = sim::TestPki::shared();
        backend = std::make_unique<sim::BackendSimulator>(sim::BackendConfig::fromPki(pki, kRoadSignKey));
        ASSERT_TRUE(backend->start());
        auto& settings = fnd::Settings::current();
        settings.set("protocol.signKey", kRoadSignKey);
        settings.set(std::string(GlobalInfo::kCardPasswordModulusKey), sim::TestPki::modulusHex(pki.cardKeyPem));
        settings.set(std::string(GlobalInfo::kRegistPasswordModulusKey), sim::TestPki::modulusHex(pki.registKeyPem));
        settings.set("protocol.apiUrl0", "https://localhost:" + std::to_string(backend->apiPort()) + "/unifiedAction.do");
        settings.set("protocol.apiHostName", "localhost");
        sim::admitDemoShop(settings);
        net::HttpClient::shared()->setCaPem(pki.caCertPem);
        PyConn::setAppUser(OEM::valueFor("englishName").stringValue());
        PyConn::setBaseUrl(AppDelegateServices::apiURLString());
        PyConn::setSignKey(kRoadSignKey);
        PyConn::setClientVersion(fnd::Bundle::infoValue("CFBundleShortVersionString").stringValue());
        // The course of a charge follows the sessions, as the application's start has it.
        road::Charge::followSessions();
    }
    void TearDown() override { backend->stop(); }

    // The screen becomes the root of a navigation controller in the key window, and its view loads.
    void show(const std::shared_ptr<ui::ViewController>& screen) {
        navigation = fnd::make<ui::NavigationController>(screen);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        windowShown();
        fnd::World::current()->runUntilIdle();
    }
    // A world with more in it (an application delegate) takes the window here.
    virtual void windowShown() {}
    static bool waitFor(const std::function<bool()>& done) {
        return fnd::World::current()->runUntil(done, std::chrono::seconds(30));
    }
    static void advance(double seconds) {
        fnd::World::current()->advance(fnd::fromSeconds(seconds) + fnd::kDeadlineLatency);
    }
    // The user logged in with a fresh session of the back end.
    void logIn(const std::string& mobileNo) {
        ModelUserInfo::userDidLogin(fnd::Dictionary{{"mobileNo", mobileNo},
                                                    {"userName", mobileNo},
                                                    {"token", backend->openSession(mobileNo)}});
    }
    // An order of the user registered with the back end, made the shared order.
    std::string shareOrder(const std::string& mobileNo, long long fen = 5998, const std::string& merchantName = {}) {
        sim::SimulatedOrder o;
        o.mobileNo = mobileNo;
        o.merchantId = "0002000002";
        o.productId = "0000000002";
        o.orderDesc = "商品";
        o.amount = fen;
        const std::string id = backend->addOrder(o);
        ModelQmOrder::Form form;
        form.merchantId = o.merchantId;
        form.productId = o.productId;
        form.merchantName = merchantName;
        form.orderAmount = static_cast<int32_t>(fen);
        form.orderId = id;
        ModelQmOrder::shareModelOrder()->fill(form);
        return id;
    }
    // The back end counts the order paid.
    void markPaid(const std::string& id) {
        auto o = backend->order(id);
        o->status = "paid";
        backend->updateOrder(*o);
    }
    // Requests the simulator has answered with that name.
    size_t sent(const std::string& name) const {
        size_t n = 0;
        for (const auto& r : backend->requests()) n += r.name == name;
        return n;
    }
    // The last request of that name the simulator answered.
    std::optional<sim::BackendRequest> last(const std::string& name) const {
        std::optional<sim::BackendRequest> found;
        for (const auto& r : backend->requests())
            if (r.name == name) found = r;
        return found;
    }

    std::unique_ptr<sim::BackendSimulator> backend;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

#pragma once
// The road's test world (the back-end simulator on loopback, the request client configured for it, a window
// whose navigation controller shows the screen under test) with the application delegate in it.
#include <memory>

#include "app/VarnelAppDelegate.h"
#include "app/road/tests/RoadWorld.h"
#include "platform/ui/Application.h"

class BackendWorld : public RoadWorld {
protected:
    static constexpr const char* kSignKey = kRoadSignKey;

    void SetUp() override {
        RoadWorld::SetUp();
        if (HasFatalFailure()) return;
        app = fnd::make<VarnelAppDelegate>();
        ui::Application::shared()->setDelegate(app);
        app->setPyConn();
    }
    void windowShown() override { app->setWindow(window); }

    std::shared_ptr<VarnelAppDelegate> app;
};

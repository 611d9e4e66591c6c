/*
 * Runs the reader facade on simulated hardware and a simulated clock, so a test decides when
 * anything happens. SetUp puts up the window and installs one fake adapter for the default type
 * before the test first asks for the facade. A test then plugs the jack or starts a command and
 * calls settle or advance, because queued work and timers run only there. Results come back
 * through the blocks of an Outcome, or are read from the root screen, the visible alerts and the
 * user defaults.
 */
#pragma once
// A test world for the reader facade: an application delegate with a window whose root screen presents
// the chooser and the PIN screen, the simulated headset jack, fake adapters, and a PIN entry the test answers.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Shared.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "protocol/AppDelegateServices.h"
#include "reader/manager/PasswordEntry.h"
#include "reader/manager/QmPOSManager.h"
#include "reader/manager/ReaderManagerClasses.h"
#include "sim/audio/Jack.h"
#include "sim/readers/fake/FakeAdapter.h"

// Only window() matters to these tests; the login and connection callbacks do nothing. window()
// returns a reference to the member, so the delegate has to outlive its use.
struct ReaderTestDelegate : fnd::Object, ui::ApplicationDelegate, AppDelegateServices {
    void showLoginPanel() override {}
    void openLoginViewController() override {}
    void connectdFail(const std::shared_ptr<fnd::Object>&) override {}
    const std::shared_ptr<ui::Window>& window() const override { return window_; }
    std::shared_ptr<ui::Window> window_;
};

// Stands for a headset that is plugged in but sends nothing. It writes zeros over the whole output
// block so that no old samples are heard; the reader's answers come from the fake adapter and not
// from sound.
struct SilentPlug : sim::JackPeer {
    void hear(std::span<const int16_t>, const dev::AudioBlock&) noexcept override {}
    void speak(std::span<int16_t> out, const dev::AudioBlock&) noexcept override { std::fill(out.begin(), out.end(), 0); }
};

// What the blocks of one command received, and on which thread.
struct Outcome {
    std::vector<std::pair<std::string, POSStateType>> states;
    // Counts the final answers, so 0 shows that a command answered nobody and 2 would show a
    // double answer.
    int results = 0;
    std::string text;
    std::optional<std::string> password;
    bool flag = false;
    // Once a block runs off the main thread this stays false. It also stays true when no block
    // ran, so it says something only together with results or states.
    bool onMain = true;

    POSBaseManager::StateChange stateBlock() {
        return [this](const std::string& msg, POSStateType state) {
            states.emplace_back(msg, state);
            onMain = onMain && fnd::isMainThread();
        };
    }
    POSBaseManager::CardDataResult cardDataBlock() {
        return [this](const std::string& data, const std::optional<std::string>& pin, POSBaseManager::CardDataEnd end) {
            ++results;
            text = data;
            password = pin;
            // Here true means that the card was read, while in textBlock true means that the read
            // failed.
            flag = end == POSBaseManager::CardDataEnd::Read;
            onMain = onMain && fnd::isMainThread();
        };
    }
    // For the card-number and reader-number reads: the flag is the failed flag.
    std::function<void(const std::string&, bool)> textBlock() {
        return [this](const std::string& value, bool failed) {
            ++results;
            text = value;
            flag = failed;
            onMain = onMain && fnd::isMainThread();
        };
    }
};

class ReaderWorld : public ::testing::Test {
protected:
    void SetUp() override {
        registerReaderManagerClasses();
        delegate = fnd::make<ReaderTestDelegate>();
        root = fnd::make<ui::ViewController>();
        delegate->window_ = std::make_shared<ui::Window>();
        delegate->window_->setRootViewController(root);
        delegate->window_->makeKeyAndVisible();
        ui::Application::shared()->setDelegate(delegate);
        fake = fnd::make<sim::FakeAdapter>(kPOSTypeDefault);
        // Only the default type gets an adapter. A test that needs another type must install one,
        // or the detection of that type fails.
        sim::FakeAdapter::install(fake, {kPOSTypeDefault});
        // Instead of showing a PIN screen, the opener counts the request and keeps its result
        // callback. The command stays waiting for its PIN until the test calls pinResult.
        PasswordEntry::setOpener([this](PasswordEntry::Result result) {
            ++pinScreens;
            pinOnMain = fnd::isMainThread();
            pinResult = std::move(result);
        });
    }

    void plug() {
        jack->plug(std::make_shared<SilentPlug>());
        fnd::testing::world().runUntilIdle();
    }
    void unplug() {
        jack->unplug();
        fnd::testing::world().runUntilIdle();
    }
    static void settle() { fnd::testing::world().runUntilIdle(); }
    static void advance(double seconds) {
        // The added latency carries the clock just past the deadline, so that a timer due exactly
        // after the given seconds has run too.
        fnd::testing::world().advance(fnd::fromSeconds(seconds) + fnd::kDeadlineLatency);
    }
    std::shared_ptr<QmPOSManager> facade() { return QmPOSManager::sharedQmPOSManager(); }
    // Detects the type through the facade and returns what the completion got.
    std::optional<POSType> detect(POSType type) {
        // Stays empty if the completion isn't called by the time the world is idle, which differs
        // from kPOSTypeNone, the answer for a failed detection.
        std::optional<POSType> got;
        facade()->startDetect(type, [&got](POSType t) { got = t; });
        settle();
        return got;
    }
    std::shared_ptr<ui::ViewController> presented() const { return root->presentedViewController(); }
    static std::vector<std::string> alertTitles() {
        std::vector<std::string> titles;
        for (const auto& a : ui::Application::shared()->visibleAlerts()) titles.push_back(a->title());
        return titles;
    }
    static POSType storedType() {
        // Reads the stored setting directly and not through the facade, so a test can tell what
        // was saved from what is currently detected.
        return static_cast<POSType>(fnd::UserDefaults::standard().integerForKey("POS_Type"));
    }

    std::shared_ptr<ReaderTestDelegate> delegate;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<sim::Jack> jack = sim::Jack::create();
    std::shared_ptr<sim::FakeAdapter> fake;
    int pinScreens = 0;
    bool pinOnMain = false;
    PasswordEntry::Result pinResult;
};

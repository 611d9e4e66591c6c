#pragma once
// The back-end world with a bundle of its own: an Info.plist with the installed version and an edition
// list whose entries each test chooses.
#include <string>

#include "app/tests/BackendWorld.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestHooks.h"
#include "accounts/AccountsClasses.h"

class AccountsWorld : public BackendWorld {
protected:
    static constexpr const char* kInstalledVersion = "2.0.9";

    void SetUp() override {
        BackendWorld::SetUp();
        registerAccountsClasses();
        writeBundle(fnd::Value{{"company", "瓦尔支付科技有限公司"}, {"download_url", "https://dl.varnel.example/app"}});
    }
    void TearDown() override {
        fnd::Bundle::reset();
        BackendWorld::TearDown();
    }
    // Writes the bundle with that edition list and makes it the application's.
    static void writeBundle(const fnd::Value& edition) {
        const std::string root = fnd::testing::testDirectory() + "/bundle";
        ASSERT_TRUE(fnd::Sandbox::writeFile(
            root + "/Info.plist",
            fnd::view(fnd::PropertyList::writeXml(fnd::Value{{"CFBundleShortVersionString", kInstalledVersion}})
                          .value_or(""))));
        ASSERT_TRUE(
            fnd::Sandbox::writeFile(root + "/OEM.plist", fnd::view(fnd::PropertyList::writeXml(edition).value_or(""))));
        fnd::Bundle::setRoot(root);
    }
};

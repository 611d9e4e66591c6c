/*
 * Checks the model base class, which fills and reads objects through a map from property names to
 * source keys. Setters and getters are found by name in the registry, so the Goods class has to be
 * registered before an object is filled. The same map drives filling, the description and the
 * archive, and Goods covers a renamed key and a property without a setter.
 */
#include "common/ITTBaseModelObject.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"

namespace {

// A record whose "title" comes from the source key "name", "price" from "price", and whose "secret" has a
// getter but no setter.
class Goods : public ITTBaseModelObject {
public:
    fnd::Value title, price;
    // Records the thread of the last title setter, which lets the worker test see where the call
    // ended up.
    bool titleSetOnMain = false;
    fnd::Value attributeMapDictionary() const override {
        return fnd::Dictionary{{"title", "name"}, {"price", "price"}, {"secret", "secret"}};
    }
    std::optional<std::string> customDescription() const override { return custom; }
    std::optional<std::string> custom;
    static void registerClass() {
        // Registers the methods under the names that getSetterSelWithAttibuteName builds, "title"
        // giving "setTitle:". Leaving out "setSecret:" is deliberate, since it makes the missing
        // setter case.
        fnd::Registry::define<Goods>("Goods")
            .method("title", [](Goods& g, const fnd::Arguments&) { return g.title; })
            .method("setTitle:", [](Goods& g, const fnd::Arguments& a) {
                g.title = a.at(0);
                g.titleSetOnMain = fnd::isMainThread();
            })
            .method("price", [](Goods& g, const fnd::Arguments&) { return g.price; })
            .method("setPrice:", [](Goods& g, const fnd::Arguments& a) { g.price = a.at(0); })
            .method("secret", [](Goods&, const fnd::Arguments&) { return fnd::Value("s"); });
    }
};

class Model : public ::testing::Test {
protected:
    void SetUp() override { Goods::registerClass(); }
};

TEST_F(Model, PropertiesComeFromTheirMappedKeysAndKeysWithoutSettersAreSkipped) {
    EXPECT_EQ(ITTBaseModelObject::getSetterSelWithAttibuteName("title"), "setTitle:");
    EXPECT_EQ(ITTBaseModelObject::getSetterSelWithAttibuteName("orderId"), "setOrderId:");
    auto goods = fnd::make<Goods>();
    // "setSecret:" is named nowhere; neither key of the data can name a method.
    goods->initWithDataDic(fnd::Dictionary{{"name", "茶叶"}, {"price", 1200}, {"secret", "x"}, {"setTitle:", "y"}});
    // The title arrives under the source key "name", and the stray key "setTitle:" did not
    // overwrite it with "y", since keys of the data are looked up through the map and never
    // called.
    EXPECT_EQ(goods->title, fnd::Value("茶叶"));
    EXPECT_EQ(goods->price, fnd::Value(1200));

    auto base = fnd::make<ITTBaseModelObject>();
    base->initWithDataDic(fnd::Dictionary{{"name", "x"}});  // a nil map does nothing
    EXPECT_EQ(base->encodeWithCoder(), fnd::Value(fnd::Dictionary{}));
}

TEST_F(Model, SettersRunOnTheMainThreadWhenCalledFromAWorker) {
    auto goods = fnd::make<Goods>();
    std::atomic<bool> done = false;
    fnd::Thread::detach("parse", [&] {
        goods->setAttributes(fnd::Dictionary{{"name", "from a worker"}});
        done = true;
    });
    // The flag lives on this stack and is written by the worker, so the test waits for it before
    // going on.
    ASSERT_TRUE(fnd::World::current()->runUntil([&] { return done.load(); }, fnd::fromSeconds(1)));
    // Runs whatever the worker left for the main thread, so that the title is checked after its
    // setter has run.
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(goods->title, fnd::Value("from a worker"));
    EXPECT_TRUE(goods->titleSetOnMain);
}

TEST_F(Model, DescriptionsListEveryMappedGetter) {
    auto goods = fnd::make<Goods>();
    goods->initWithDataDic(fnd::Dictionary{{"name", "茶叶"}});
    struct Case {
        std::optional<std::string> custom;
        std::string expected;
    };
    // An empty custom text counts as none, so the first two rows agree; other text follows a comma
    // before the closing brace. A property without a value prints as nil instead of being dropped.
    const Case kCases[] = {
        {std::nullopt, "Goods:{ [title=茶叶]  [price=nil]  [secret=s] }"},
        {"", "Goods:{ [title=茶叶]  [price=nil]  [secret=s] }"},
        {"在售", "Goods:{ [title=茶叶]  [price=nil]  [secret=s] ,在售}"},
    };
    for (const Case& c : kCases) {
        goods->custom = c.custom;
        EXPECT_EQ(goods->description(), c.expected);
    }
}

TEST_F(Model, TheArchiveIsAPropertyListThatFillsANewObject) {
    auto goods = fnd::make<Goods>();
    goods->initWithDataDic(fnd::Dictionary{{"name", "茶叶"}, {"price", 1200}});
    const fnd::Bytes data = goods->getArchivedData();
    const fnd::Value archive = fnd::PropertyList::read(data);
    // The archive is keyed by property names, so "title" appears and not its source key "name".
    // The secret is included because archiving needs just a getter.
    EXPECT_EQ(archive, fnd::Value(fnd::Dictionary{{"title", "茶叶"}, {"price", 1200}, {"secret", "s"}}));
    auto copy = fnd::make<Goods>();
    // Reads by property name as well, unlike initWithDataDic. The archived secret has no setter to
    // go to and must not disturb the other properties.
    copy->initWithCoder(archive);
    EXPECT_EQ(copy->title, fnd::Value("茶叶"));
    EXPECT_EQ(copy->price, fnd::Value(1200));
}

}  // namespace

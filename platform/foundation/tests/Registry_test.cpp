/*
 * Exercises the registry that creates objects and calls their methods by string name. Classes are
 * defined with a name, optional methods and an optional factory. A call looks the selector up on
 * the object's class and then on its registered bases, and checks the argument count. Failures
 * give an empty result and one log line, which the fixture captures and compares.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"

namespace {

using fnd::Arguments;
using fnd::Registry;
using fnd::Value;

// initialised turns true only in init(), so a test can see that creation ran it and not just the
// constructor. title() is virtual to show whether a method registered for this class reaches an
// override.
class Screen : public fnd::Object {
public:
    virtual std::string title() const { return "screen"; }
    Value menuItem;
    bool initialised = false;

protected:
    void init() override { initialised = true; }
};

class GoodsScreen : public Screen {
public:
    std::string title() const override { return "goods"; }
    std::string rootUrl;
};

// Deliberately never registered: it has no name of its own, but must still answer to the methods
// of its registered bases.
class UnregisteredScreen : public GoodsScreen {};

// Without a default constructor the registry has no way to build it by name, although the name
// itself is registered.
class NeedsArgument : public fnd::Object {
public:
    explicit NeedsArgument(int) {}
};

// What a module's registration function looks like; called explicitly, never from a static object.
void registerTestClasses() {
    // A selector has one colon per argument: "title" takes none and "join:with:" takes two. A call
    // with another count is refused, which is why the lambdas index their arguments without
    // checking.
    Registry::define<Screen>("RegistryTestScreen")
        .method("title", [](Screen& s, const Arguments&) { return s.title(); })
        .method("setMenuItem:", [](Screen& s, const Arguments& a) { s.menuItem = a[0]; });
    Registry::define<GoodsScreen>("RegistryTestGoods")
        .method("setRootUrl:", [](GoodsScreen& s, const Arguments& a) { s.rootUrl = a[0].stringValue(); })
        .method("join:with:", [](GoodsScreen&, const Arguments& a) {
            return a[0].stringValue() + "+" + a[1].stringValue();
        });
    Registry::define<NeedsArgument>("RegistryTestNeedsArgument");
}

class RegistryTest : public ::testing::Test {
protected:
    // Runs before each test. Defining a name again replaces methods with the same selector, so
    // "title" is restored after a test that changed it.
    void SetUp() override { registerTestClasses(); }
    fnd::LogCapture log;
};

TEST_F(RegistryTest, CreatesRegisteredClassesThroughMake) {
    auto object = Registry::create("RegistryTestGoods");
    // create() returns the common base type, so the cast also proves which class was built.
    auto goods = std::dynamic_pointer_cast<GoodsScreen>(object);
    ASSERT_TRUE(goods);
    EXPECT_TRUE(goods->initialised);
    EXPECT_EQ(Registry::nameOf(*goods), "RegistryTestGoods");
    EXPECT_TRUE(Registry::hasClass("RegistryTestScreen"));

    struct Case { const char* name; const char* logged; };
    // Both kinds of failure return null. Only the log tells an unknown name from a registered
    // class that cannot be built by name.
    const Case unknown[] = {
        {"NoSuchViewController", "no class named \"NoSuchViewController\""},
        {"", "no class named \"\""},
        {"RegistryTestNeedsArgument", "class cannot be created by name: \"RegistryTestNeedsArgument\""},
    };
    for (const auto& c : unknown) {
        // Without clearing, the exact comparison below would also see the lines of earlier cases.
        log.clear();
        EXPECT_EQ(Registry::create(c.name), nullptr) << c.name;
        EXPECT_EQ(log.messages(), std::vector<std::string>{c.logged}) << c.name;
    }
    // nameOf() does not fall back to a registered base, unlike method lookup.
    EXPECT_FALSE(Registry::nameOf(UnregisteredScreen()));
}

TEST_F(RegistryTest, CallsMethodsOfTheClassAndItsRegisteredBases) {
    auto goods = fnd::make<GoodsScreen>();
    EXPECT_EQ(Registry::call(*goods, "setRootUrl:", {Value("https://a.test/")}), Value());
    EXPECT_EQ(goods->rootUrl, "https://a.test/");
    // A method that returns nothing still yields a result that tests true and holds an empty
    // Value. A false result is left for calls that could not be made.
    EXPECT_TRUE(Registry::call(*goods, "setMenuItem:", {Value{{"title", "Mall"}}}));
    EXPECT_EQ(goods->menuItem["title"], Value("Mall"));
    // The number 1 becomes the text "1" through stringValue(), which gives "a+1".
    EXPECT_EQ(Registry::call(*goods, "join:with:", {Value("a"), Value(1)}), Value("a+1"));
    // A base-class method reaches the subclass through the virtual member.
    EXPECT_EQ(Registry::call(*goods, "title"), Value("goods"));

    UnregisteredScreen sub;
    EXPECT_TRUE(Registry::responds(sub, "setRootUrl:"));
    EXPECT_EQ(Registry::call(sub, "title"), Value("goods"));

    auto plain = fnd::make<Screen>();
    EXPECT_TRUE(Registry::responds(*plain, "setMenuItem:"));
    // Lookup goes from a class up to its bases, so a base does not gain its subclass's methods.
    EXPECT_FALSE(Registry::responds(*plain, "setRootUrl:"));
    // Asking responds() about a missing selector logs nothing, whereas call() does log.
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(RegistryTest, UnknownSelectorsAndWrongArgumentCountsGiveNothing) {
    auto plain = fnd::make<Screen>();
    struct Case { const char* selector; Arguments args; const char* logged; };
    // The colon is part of the name: "setMenuItem" is unknown, while "setMenuItem:" without
    // arguments is found and fails on the count.
    const Case cases[] = {
        {"setRootUrl:", {Value("x")}, "RegistryTestScreen does not respond to \"setRootUrl:\""},
        {"setMenuItem", {}, "RegistryTestScreen does not respond to \"setMenuItem\""},
        {"setMenuItem:", {}, "\"setMenuItem:\" takes 1 arguments, not 0"},
        {"title", {Value(1)}, "\"title\" takes 0 arguments, not 1"},
    };
    for (const auto& c : cases) {
        log.clear();
        EXPECT_FALSE(Registry::call(*plain, c.selector, c.args)) << c.selector;
        EXPECT_EQ(log.messages(), std::vector<std::string>{c.logged}) << c.selector;
    }
}

TEST_F(RegistryTest, RegisteringAgainReplacesMethodsAndFactory) {
    Registry::define<Screen>("RegistryTestScreen")
        .factory([] {
            auto s = fnd::make<Screen>();
            s->menuItem = Value("made by factory");
            return s;
        })
        .method("title", [](Screen&, const Arguments&) { return std::string("replaced"); });
    auto made = std::dynamic_pointer_cast<Screen>(Registry::create("RegistryTestScreen"));
    ASSERT_TRUE(made);
    // Only the factory sets this text, so seeing it proves that create() used the factory instead
    // of plain construction.
    EXPECT_EQ(made->menuItem, Value("made by factory"));
    EXPECT_EQ(Registry::call(*made, "title"), Value("replaced"));
    EXPECT_TRUE(Registry::responds(*made, "setMenuItem:"));  // earlier methods stay
}

}  // namespace

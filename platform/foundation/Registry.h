#pragma once
// Creation of objects by class name and calls by method name (selector text such as "setMenuItem:"), from
// explicit per-class tables. Only names entered in a table can be reached, so a name that arrives from
// outside (a menu file, a web page) can never reach anything else. Unknown names give nothing and are
// logged.
//
// Each module registers its classes in a function of its own that the application calls at start-up (and a
// test calls before use); a static registration object could be dropped by the linker from a static library.
// Registering a class again replaces its factory and adds or replaces methods.
//
//     fnd::Registry::define<GoodsListScreen>("GoodsListViewController")
//         .method("setMenuItem:", [](GoodsListScreen& s, const fnd::Arguments& a) { s.setMenuItem(a.at(0)); });
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace fnd {

using Arguments = std::vector<Value>;

class Registry {
public:
    using Factory = std::function<std::shared_ptr<Object>()>;
    using Method = std::function<Value(Object&, const Arguments&)>;
    using Matcher = bool (*)(const Object&);

    template <class T>
    class ClassTable {
    public:
        // Replaces the factory (the default one uses make<T>() when T has a plain constructor).
        ClassTable& factory(std::function<std::shared_ptr<T>()> make) {
            Registry::setFactory(typeid(T), [make = std::move(make)]() -> std::shared_ptr<Object> { return make(); });
            return *this;
        }
        // Adds a method; fn is called as fn(T&, const Arguments&) and may return a Value or nothing. It is
        // only called with as many arguments as the selector has colons.
        template <class F>
        ClassTable& method(std::string selector, F fn) {
            Registry::addMethod(typeid(T), std::move(selector),
                                [fn = std::move(fn)](Object& object, const Arguments& args) -> Value {
                                    T& self = dynamic_cast<T&>(object);
                                    using R = std::invoke_result_t<F&, T&, const Arguments&>;
                                    if constexpr (std::is_void_v<R>) {
                                        fn(self, args);
                                        return Value();
                                    } else if constexpr (std::is_convertible_v<R, std::shared_ptr<Object>>) {
                                        return Value(std::shared_ptr<Object>(fn(self, args)));
                                    } else {
                                        return Value(fn(self, args));
                                    }
                                });
            return *this;
        }
    };

    template <class T>
    static ClassTable<T> define(std::string className) {
        static_assert(std::is_base_of_v<Object, T>, "registered classes derive from fnd::Object");
        Factory make;
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            make = []() -> std::shared_ptr<Object> { return fnd::make<T>(); };
        }
        addClass(typeid(T), std::move(className), std::move(make),
                 [](const Object& object) { return dynamic_cast<const T*>(&object) != nullptr; });
        return ClassTable<T>();
    }

    // A new object of the named class; nothing (and a log line) for an unknown name or a class without a
    // factory.
    static std::shared_ptr<Object> create(std::string_view className);
    static bool hasClass(std::string_view className);
    // The registered name of the object's own class, nothing when that class has no table.
    static std::optional<std::string> nameOf(const Object& object);

    // Whether a method of that selector is registered for the object's class or a registered base class.
    static bool responds(const Object& object, std::string_view selector);
    // Calls the method; nothing (and a log line) when the object does not respond to the selector or the
    // number of arguments differs from the selector's number of colons. The
    // object's own class is searched first, then its registered base classes in registration order; the
    // methods of a base should call virtual members so that subclasses are dispatched properly.
    static std::optional<Value> call(Object& object, std::string_view selector, const Arguments& args = {});

private:
    static void addClass(std::type_index type, std::string name, Factory make, Matcher matcher);
    static void setFactory(std::type_index type, Factory make);
    static void addMethod(std::type_index type, std::string selector, Method method);
    static Method findMethod(const Object& object, std::string_view selector);
};

}  // namespace fnd

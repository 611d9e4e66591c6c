/*
 * Keeps one process-wide table of classes, found by type or by name, with a factory and methods
 * for each. Registration changes it under an exclusive lock and lookups read it under a shared
 * one. Factories and methods are copied out and run after the lock is released, so they may use
 * the registry themselves. Setting a factory or adding a method needs the class to be registered
 * first.
 */
#include "platform/foundation/Registry.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "platform/foundation/Log.h"

namespace fnd {

namespace {

constexpr std::string_view kTag = "Registry";

struct ClassEntry {
    std::type_index type;
    std::string name;
    Registry::Factory make;
    Registry::Matcher matcher = nullptr;
    std::map<std::string, Registry::Method, std::less<>> methods;
};

struct Tables {
    std::shared_mutex mutex;
    std::vector<ClassEntry> classes;  // registration order
    // Indexes into `classes`: a view tree's walk asks the name of every view's type, and a linear search
    // compares type names string by string.
    std::unordered_map<std::type_index, size_t> typeIndex;
    std::unordered_map<std::string, size_t> nameIndex;  // the named entries only

    // The pointer leads into `classes`, so it holds only until the next push_back and must be used
    // under the lock. Indexes stay right because entries are never removed.
    ClassEntry* byType(std::type_index type) {
        auto it = typeIndex.find(type);
        return it == typeIndex.end() ? nullptr : &classes[it->second];
    }
    ClassEntry* byName(std::string_view name) {
        auto it = nameIndex.find(std::string(name));
        return it == nameIndex.end() ? nullptr : &classes[it->second];
    }
    // Keeps nameIndex in step with the entry's name; an empty name takes the entry out of it. The
    // index is worked out from the entry's address, so the entry must already be an element of
    // `classes`.
    void rename(ClassEntry& entry, std::string name) {
        if (!entry.name.empty()) nameIndex.erase(entry.name);
        entry.name = std::move(name);
        if (!entry.name.empty()) nameIndex[entry.name] = size_t(&entry - classes.data());
    }
};

// Built at the first call, so a registration made during static initialisation finds the tables
// ready.
Tables& tables() {
    static Tables t;
    return t;
}

}  // namespace

void Registry::addClass(std::type_index type, std::string name, Factory make, Matcher matcher) {
    auto& t = tables();
    std::unique_lock lock(t.mutex);
    // A name belongs to one class: registering it for another type moves it.
    if (ClassEntry* other = t.byName(name); other && other->type != type) t.rename(*other, {});
    // Registering a type again replaces its name, factory and matcher but keeps the methods added
    // before.
    if (ClassEntry* entry = t.byType(type)) {
        t.rename(*entry, std::move(name));
        entry->make = std::move(make);
        entry->matcher = matcher;
        return;
    }
    // Added without a name first, because rename needs the entry at its final place in the vector.
    t.classes.push_back(ClassEntry{type, {}, std::move(make), matcher, {}});
    t.typeIndex[type] = t.classes.size() - 1;
    t.rename(t.classes.back(), std::move(name));
}

void Registry::setFactory(std::type_index type, Factory make) {
    auto& t = tables();
    std::unique_lock lock(t.mutex);
    // A type that was not registered is passed over silently, here and in addMethod.
    if (ClassEntry* entry = t.byType(type)) entry->make = std::move(make);
}

void Registry::addMethod(std::type_index type, std::string selector, Method method) {
    auto& t = tables();
    std::unique_lock lock(t.mutex);
    if (ClassEntry* entry = t.byType(type)) entry->methods[std::move(selector)] = std::move(method);
}

std::shared_ptr<Object> Registry::create(std::string_view className) {
    Factory make;
    // Tells a class registered without a factory from an unknown name, for the log line only.
    bool known = false;
    {
        auto& t = tables();
        std::shared_lock lock(t.mutex);
        if (ClassEntry* entry = className.empty() ? nullptr : t.byName(className)) {
            known = true;
            make = entry->make;
        }
    }
    if (!make) {
        std::string message = known ? "class cannot be created by name: \"" : "no class named \"";
        message.append(className).append("\"");
        Log::warning(kTag, message);
        return nullptr;
    }
    return make();
}

bool Registry::hasClass(std::string_view className) {
    auto& t = tables();
    std::shared_lock lock(t.mutex);
    return !className.empty() && t.byName(className) != nullptr;
}

std::optional<std::string> Registry::nameOf(const Object& object) {
    auto& t = tables();
    std::shared_lock lock(t.mutex);
    ClassEntry* entry = t.byType(typeid(object));
    if (!entry || entry->name.empty()) return std::nullopt;
    return entry->name;
}

// The object's exact type comes first, then every other class whose matcher accepts the object, in
// registration order. When several of those have the selector, the one registered first wins, so
// the order of registration matters.
Registry::Method Registry::findMethod(const Object& object, std::string_view selector) {
    auto& t = tables();
    std::shared_lock lock(t.mutex);
    if (ClassEntry* own = t.byType(typeid(object))) {
        if (auto it = own->methods.find(selector); it != own->methods.end()) return it->second;
    }
    for (auto& entry : t.classes) {
        if (entry.type == typeid(object) || !entry.matcher(object)) continue;
        if (auto it = entry.methods.find(selector); it != entry.methods.end()) return it->second;
    }
    return nullptr;
}

bool Registry::responds(const Object& object, std::string_view selector) {
    return findMethod(object, selector) != nullptr;
}

std::optional<Value> Registry::call(Object& object, std::string_view selector, const Arguments& args) {
    // Each colon in the selector stands for one argument: "move:to:" takes two and "reset" none. A
    // wrong count is refused before the method is looked up.
    const size_t expected = size_t(std::count(selector.begin(), selector.end(), ':'));
    if (args.size() != expected) {
        std::string message = "\"";
        message.append(selector).append("\" takes ").append(std::to_string(expected));
        message.append(" arguments, not ").append(std::to_string(args.size()));
        Log::warning(kTag, message);
        return std::nullopt;
    }
    // The method is copied out so that it runs without the table lock (it may register or call in turn).
    Method method = findMethod(object, selector);
    if (!method) {
        // nameOf takes the shared lock itself; findMethod has let go of it by now, so the lock is
        // not taken twice.
        std::string message = nameOf(object).value_or("object");
        message.append(" does not respond to \"").append(selector).append("\"");
        Log::warning(kTag, message);
        return std::nullopt;
    }
    return method(object, args);
}

}  // namespace fnd

#pragma once
// The one dynamic value of the system: what server replies, property lists, JSON and user defaults hold.
// Value semantics (a copy never aliases); arrays and dictionaries share storage until written (copy on
// write), so handing a large reply around is cheap. Nil (no value) is distinct from Null (an explicit null
// entry); Bool is distinct from Integer. Dictionaries keep their keys in insertion order.
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace fnd {

class Object;
class Value;
class Dictionary;

using Array = std::vector<Value>;

// A point in time: seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double secondsSince1970 = 0;
    auto operator<=>(const Date&) const = default;
};

class Value {
public:
    enum class Type { Nil, Null, Bool, Integer, Double, Text, Bytes, Date, Array, Dictionary, Handle };

    Value();  // nil
    static Value null();
    Value(bool b);
    Value(int i);
    Value(long i);
    Value(long long i);
    Value(unsigned i);
    Value(unsigned long i);
    Value(unsigned long long i);
    Value(double d);
    Value(const char* text);  // nullptr gives nil
    Value(std::string text);
    Value(std::string_view text);
    Value(fnd::Bytes bytes);
    Value(fnd::Date date);
    Value(fnd::Array array);
    Value(fnd::Dictionary dictionary);
    Value(std::shared_ptr<Object> handle);  // an opaque platform object (peripheral, image); null gives nil
    template <class T>
        requires(!std::is_same_v<T, Object> && std::is_base_of_v<Object, T>)
    Value(std::shared_ptr<T> handle) : Value(std::static_pointer_cast<Object>(std::move(handle))) {}
    Value(std::initializer_list<std::pair<std::string, Value>> dictionary);  // a dictionary literal

    Type type() const;
    bool isNil() const { return type() == Type::Nil; }
    bool isNull() const { return type() == Type::Null; }
    // Nil or Null: "no entry" wherever a null entry counts as none.
    bool isNilOrNull() const { return isNil() || isNull(); }
    bool isBool() const { return type() == Type::Bool; }
    bool isNumber() const;  // Integer or Double (not Bool)
    bool isText() const { return type() == Type::Text; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isHandle() const { return type() == Type::Handle; }
    explicit operator bool() const { return !isNil(); }

    // Typed access: nothing (nullptr) when the value is of another type. The mutable forms unshare first.
    const std::string* text() const;
    const fnd::Bytes* bytes() const;
    const fnd::Array* array() const;
    fnd::Array* array();
    const fnd::Dictionary* dictionary() const;
    fnd::Dictionary* dictionary();
    std::optional<fnd::Date> date() const;
    std::optional<bool> boolean() const;     // only a Bool
    std::optional<int64_t> integer() const;  // only an Integer
    std::optional<double> number() const;    // Integer or Double
    std::shared_ptr<Object> handle() const;
    template <class T>
    std::shared_ptr<T> handleAs() const { return std::dynamic_pointer_cast<T>(handle()); }

    // Foundation-style coercions: text is parsed the way Foundation's intValue/doubleValue/boolValue parse
    // (leading whitespace, optional sign, leading digits, 0 when none); numbers and bools convert; others 0.
    int32_t intValue() const;
    int64_t integerValue() const;
    double doubleValue() const;
    float floatValue() const;
    bool boolValue() const;
    // The text a "%@" format prints: text as is, 12.5 → "12.5", 100 → "100", nil → "(null)", null → "<null>".
    std::string description() const;
    // Text as is; numbers and bools as description(); anything else empty.
    std::string stringValue() const;

    // Navigation: the nil value when this is not a dictionary (array) or the key (index) is absent.
    const Value& operator[](std::string_view key) const;
    const Value& operator[](size_t index) const;
    const Value& operator[](int index) const { return (*this)[size_t(index < 0 ? SIZE_MAX : index)]; }
    // Number of entries of an array or dictionary, UTF-16 length of a text, byte count; else 0.
    size_t count() const;

    // Content equality: Integer and Double compare numerically (Foundation's number equality); Bool only
    // equals Bool; dictionaries compare regardless of key order; handles by identity.
    friend bool operator==(const Value& a, const Value& b);

    // The shared representation (defined in Value.cpp; opaque to users).
    struct Storage;

private:
    std::shared_ptr<const Storage> storage_;
    Storage& mutableStorage();
};

// String keys in insertion order. Replacing a key's value keeps its place; a new key goes last.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    const Value* find(std::string_view key) const;  // nullptr when absent
    Value* find(std::string_view key);
    // The nil value when absent.
    const Value& operator[](std::string_view key) const;
    // Inserts nil at the end when absent.
    Value& operator[](std::string_view key);
    void set(std::string key, Value value);
    bool remove(std::string_view key);
    void clear();
    std::vector<std::string> keys() const;

    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    friend bool operator==(const Dictionary& a, const Dictionary& b);  // regardless of order

private:
    // Small dictionaries are scanned; above kLinearLimit entries an open-addressing hash index (entry
    // position + 1 per slot, 0 = empty) is kept up to date by every write, so reads never modify anything
    // and a dictionary shared between threads can be read concurrently.
    static constexpr size_t kLinearLimit = 8;
    static constexpr size_t npos = SIZE_MAX;
    static size_t hashOf(std::string_view key);
    size_t position(std::string_view key) const;
    Value& append(std::string key, Value value);
    void rebuildIndex();
    void indexInsert(size_t position);

    std::vector<Entry> entries_;
    std::vector<uint32_t> index_;
};

// The shared nil value that navigation returns for a missing entry.
const Value& nilValue();

}  // namespace fnd

/*
 * Implements Value as a shared pointer to a tagged storage block, and Dictionary as an ordered
 * entry vector with a hash index beside it. Constructors put their argument into a new block, or
 * use a shared one for null and bool; an empty pointer is nil. Reads look at the block's tag and
 * return nothing on a mismatch, while the mutable accessors go through mutableStorage(), which
 * copies a shared block before it is written. Coercions, equality and description all dispatch on
 * type(), and the last recurses through describe() for nested collections. Dictionary changes must
 * keep entries_ and index_ in step, since every lookup goes through position().
 */
#include "platform/foundation/Value.h"

#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <variant>

#include "platform/foundation/Object.h"
#include "platform/foundation/Text.h"

namespace fnd {

// The variant's alternatives are in the order of Value::Type after Nil (Nil is an empty storage pointer).
struct Value::Storage {
    using Data = std::variant<std::monostate /*Null*/, bool, int64_t, double, std::string, fnd::Bytes, fnd::Date,
                              fnd::Array, fnd::Dictionary, std::shared_ptr<Object>>;
    // Set once from the constructor argument; later writes reach it only through mutableStorage().
    Data data;

    // Takes any alternative of the variant. Copying a const Storage still selects the implicit
    // copy constructor, which mutableStorage() relies on.
    template <class T>
    explicit Storage(T&& v) : data(std::forward<T>(v)) {}
};

namespace {

// One block serves all null values, so making one allocates nothing after the first. The static
// pointer itself counts as an owner, so a Value holding the block never looks like its sole owner.
const std::shared_ptr<const Value::Storage>& nullStorage() {
    static const auto storage = std::make_shared<const Value::Storage>(std::monostate{});
    return storage;
}

// Two fixed blocks, shared like the null one, so equal bools have the same storage pointer.
const std::shared_ptr<const Value::Storage>& boolStorage(bool b) {
    static const auto yes = std::make_shared<const Value::Storage>(true);
    static const auto no = std::make_shared<const Value::Storage>(false);
    return b ? yes : no;
}

// Rvalues are moved into the new block, lvalues copied. The argument's type picks the alternative,
// which is why the integer constructors cast to int64_t first.
template <class T>
std::shared_ptr<const Value::Storage> store(T&& v) {
    return std::make_shared<const Value::Storage>(std::forward<T>(v));
}

// Saturating conversion of a double to a signed integer type (NaN gives 0), so that coercions of
// out-of-range numbers never reach undefined behaviour.
template <class I>
I saturate(double d) {
    // Must come first: NaN fails both range comparisons below and would reach the cast.
    if (std::isnan(d)) return 0;
    // For int64_t the maximum rounds up to 2^63 as a double, the first value that does not fit, so
    // >= is needed rather than >. For int32_t, 3e9 gives 2147483647.
    if (d >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    if (d <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    // Drops the fraction toward zero: -2.9 gives -2.
    return static_cast<I>(d);
}

// Integer and double are equal when the double holds exactly that integer.
bool sameNumber(int64_t i, double d) {
    // The upper bound is exclusive because 2^63 itself does not fit. Written as a negated range so
    // that NaN is refused too; the cast below depends on both.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
    if (std::trunc(d) != d) return false;
    // Compared as integers because widening i to double could round it: 9007199254740993 and
    // 9007199254740992.0 differ here but would be equal as doubles.
    return static_cast<int64_t>(d) == i;
}

}  // namespace

// ---- Number text --------------------------------------------------------------------------------------

namespace detail {

// The shortest text that reads back as the same double, laid out the way "%g" lays out numbers with 15
// significant digits (17 when 15 do not suffice): 12.5, 100, 0.1, 1e-05, 1e+20.
std::string shortestDoubleText(double d) {
    // NaN and the infinities have no digits or exponent, so they must leave before the text is
    // taken apart.
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buf[64];
    // Without a precision argument to_chars gives the fewest digits that read back as d. The
    // longest result, such as -1.7976931348623157e+308, fits the buffer easily.
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, size_t(res.ptr - buf));  // "-d.ddde+XX"
    bool negative = !sci.empty() && sci[0] == '-';
    if (negative) sci.remove_prefix(1);
    size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits.push_back(c);
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so the plus is skipped: "e+20" gives 20,
    // "e-05" gives -5.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // The precision only decides where exponent notation starts; no digit is dropped. 1e15 has one
    // digit and exponent 15, so it prints as 1e+15, while 1234567890123456 has 16 digits, gets
    // precision 17 and prints in full.
    const int precision = digits.size() <= 15 ? 15 : 17;

    std::string out = negative ? "-" : "";
    // The sign is already in out, so negative zero prints as "-0".
    if (digits == "0") return out + "0";
    // 0.0001 has exponent -4 and stays plain; 0.00001 has -5 and becomes 1e-05.
    if (exponent < -4 || exponent >= precision) {
        out += digits[0];
        // A single digit gets no point: 1e+20, but 1.5e+20.
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        char exp[16];
        // At least two exponent digits, more when needed: e-05, e+100.
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
        return out + exp;
    }
    // 0.00125 has digits "125" and exponent -3: "0." is followed by two zeros, then the digits.
    if (exponent < 0) {
        out += "0.";
        out.append(size_t(-exponent - 1), '0');
        return out + digits;
    }
    // Count of digits before the point. For 100 the digits are "1" and the exponent is 2, so three
    // places are wanted and two zeros are appended below.
    size_t intDigits = size_t(exponent) + 1;
    if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
        return out;
    }
    // 12.5 has digits "125" and exponent 1, so two digits go before the point and the rest after
    // it.
    out.append(digits, 0, intDigits);
    out += '.';
    out.append(digits, intDigits);
    return out;
}

}  // namespace detail

// ---- Construction --------------------------------------------------------------------------------------

Value::Value() = default;
Value Value::null() {
    Value v;
    v.storage_ = nullStorage();
    return v;
}
Value::Value(bool b) : storage_(boolStorage(b)) {}
Value::Value(int i) : storage_(store(int64_t(i))) {}
Value::Value(long i) : storage_(store(int64_t(i))) {}
Value::Value(long long i) : storage_(store(int64_t(i))) {}
Value::Value(unsigned i) : storage_(store(int64_t(i))) {}
// Delegates because unsigned long may be 64 bits wide and then needs the range check below.
Value::Value(unsigned long i) : Value(static_cast<unsigned long long>(i)) {}
// Above the signed 64-bit range a number is kept as a double (as JSON and plist readers do).
Value::Value(unsigned long long i)
    : storage_(i <= uint64_t(std::numeric_limits<int64_t>::max()) ? store(int64_t(i)) : store(double(i))) {}
Value::Value(double d) : storage_(store(d)) {}
// A null pointer leaves storage_ empty, which is nil; a std::string must not be built from it.
Value::Value(const char* text) {
    if (text) storage_ = store(std::string(text));
}
Value::Value(std::string text) : storage_(store(std::move(text))) {}
Value::Value(std::string_view text) : storage_(store(std::string(text))) {}
Value::Value(fnd::Bytes bytes) : storage_(store(std::move(bytes))) {}
Value::Value(fnd::Date date) : storage_(store(date)) {}
Value::Value(fnd::Array array) : storage_(store(std::move(array))) {}
Value::Value(fnd::Dictionary dictionary) : storage_(store(std::move(dictionary))) {}
Value::Value(std::shared_ptr<Object> handle) {
    if (handle) storage_ = store(std::move(handle));
}
// Goes through set(), so a repeated key keeps its first place and takes its last value.
Value::Value(std::initializer_list<std::pair<std::string, Value>> dictionary) {
    fnd::Dictionary d;
    for (const auto& [key, value] : dictionary) d.set(key, value);
    storage_ = store(std::move(d));
}

// Needs a non-empty storage_; callers check the type first. The copy is one level deep: nested
// values go on sharing their blocks until they are written themselves. Do not keep a pointer into
// the result across a copy of this Value, as the copy shares the block and would see later writes.
Value::Storage& Value::mutableStorage() {
    // Sole owner: write in place. Shared (or one of the static null/bool instances): copy first.
    if (storage_.use_count() != 1) storage_ = std::make_shared<const Storage>(*storage_);
    return const_cast<Storage&>(*storage_);
}

// ---- Type and access -----------------------------------------------------------------------------------

Value::Type Value::type() const {
    // Nil has no block and so no index; without this test the next line would dereference an empty
    // pointer.
    if (!storage_) return Type::Nil;
    // The added 1 makes room for Nil: int64_t is alternative 2 and Type::Integer is 3. A new
    // alternative must be added at the same place in both lists.
    return static_cast<Type>(storage_->data.index() + 1);
}

bool Value::isNumber() const {
    auto t = type();
    return t == Type::Integer || t == Type::Double;
}

// The pointer leads into the shared block and is valid only while some Value still holds that
// block.
const std::string* Value::text() const { return storage_ ? std::get_if<std::string>(&storage_->data) : nullptr; }
const fnd::Bytes* Value::bytes() const { return storage_ ? std::get_if<fnd::Bytes>(&storage_->data) : nullptr; }
const fnd::Array* Value::array() const { return storage_ ? std::get_if<fnd::Array>(&storage_->data) : nullptr; }
fnd::Array* Value::array() {
    // Checked before unsharing, so a wrong type costs no copy and nil never reaches
    // mutableStorage().
    if (!isArray()) return nullptr;
    return std::get_if<fnd::Array>(&mutableStorage().data);
}
const fnd::Dictionary* Value::dictionary() const {
    return storage_ ? std::get_if<fnd::Dictionary>(&storage_->data) : nullptr;
}
fnd::Dictionary* Value::dictionary() {
    if (!isDictionary()) return nullptr;
    return std::get_if<fnd::Dictionary>(&mutableStorage().data);
}
std::optional<fnd::Date> Value::date() const {
    if (auto* d = storage_ ? std::get_if<fnd::Date>(&storage_->data) : nullptr) return *d;
    return std::nullopt;
}
std::optional<bool> Value::boolean() const {
    if (auto* b = storage_ ? std::get_if<bool>(&storage_->data) : nullptr) return *b;
    return std::nullopt;
}
std::optional<int64_t> Value::integer() const {
    if (auto* i = storage_ ? std::get_if<int64_t>(&storage_->data) : nullptr) return *i;
    return std::nullopt;
}
// Integers are widened to double, so those beyond 2^53 in size may be rounded. A Bool gives
// nothing.
std::optional<double> Value::number() const {
    if (!storage_) return std::nullopt;
    if (auto* i = std::get_if<int64_t>(&storage_->data)) return double(*i);
    if (auto* d = std::get_if<double>(&storage_->data)) return *d;
    return std::nullopt;
}
std::shared_ptr<Object> Value::handle() const {
    if (auto* h = storage_ ? std::get_if<std::shared_ptr<Object>>(&storage_->data) : nullptr) return *h;
    return nullptr;
}

// ---- Coercions -----------------------------------------------------------------------------------------

int32_t Value::intValue() const {
    switch (type()) {
        case Type::Bool: return *boolean() ? 1 : 0;
        // A 64-bit integer keeps its low 32 bits, as the platform's number class does.
        case Type::Integer: return static_cast<int32_t>(*integer());
        // Doubles clamp where integers wrap: 4294967296.0 gives 2147483647, while the Integer
        // 4294967296 gives 0.
        case Type::Double: return saturate<int32_t>(*number());
        case Type::Text: return text::intValue(*text());
        default: return 0;
    }
}

int64_t Value::integerValue() const {
    switch (type()) {
        case Type::Bool: return *boolean() ? 1 : 0;
        case Type::Integer: return *integer();
        case Type::Double: return saturate<int64_t>(*number());
        case Type::Text: return text::integerValue(*text());
        default: return 0;
    }
}

double Value::doubleValue() const {
    switch (type()) {
        case Type::Bool: return *boolean() ? 1 : 0;
        case Type::Integer:
        case Type::Double: return *number();
        case Type::Text: return text::doubleValue(*text());
        default: return 0;
    }
}

float Value::floatValue() const {
    // Text has its own float parser; the other types go by way of doubleValue().
    if (auto* t = text()) return text::floatValue(*t);
    return static_cast<float>(doubleValue());
}

bool Value::boolValue() const {
    switch (type()) {
        case Type::Bool: return *boolean();
        case Type::Integer: return *integer() != 0;
        // Any non-zero double counts, so 0.5 is true although intValue() gives 0. NaN is true as
        // well, since it differs from 0.
        case Type::Double: return *number() != 0;
        case Type::Text: return text::boolValue(*text());
        default: return false;
    }
}

// ---- Description ---------------------------------------------------------------------------------------

namespace {

// Texts inside collections are quoted unless they consist of characters that need no quoting.
std::string quotedIfNeeded(const std::string& s) {
    // An empty text starts as not plain, so it prints as "" instead of vanishing.
    bool plain = !s.empty();
    // Read as unsigned char because isalnum must not be given a negative value, which bytes above
    // 127 could be as plain char.
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '$' || c == '.' || c == '/' || c == ':' || c == '-')) plain = false;
    if (plain) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        // A line break is written as backslash and n, so a quoted text stays on one line of the
        // listing.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string dateDescription(Date date) {
    // Rounds down, not toward zero, so that times before 1970 fall in the right second: -0.5 gives
    // 1969-12-31 23:59:59.
    double secs = std::floor(date.secondsSince1970);
    // The negated range also catches NaN. The bounds keep the cast to time_t defined and the year
    // within tm's int field.
    if (!(secs > -6.0e13 && secs < 6.0e13)) return "(invalid date)";
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    // The reentrant form fills the local tm, so concurrent calls share no buffer.
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d +0000", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// Appends v to out. The opening bracket gets no indent because the caller has already written the
// start of that line; entries are indented one level deeper and the closing bracket returns to
// this level. An array of "a b" and 1 gives "(", then the quoted text with a comma, then 1, then
// ")", each on its own line.
void describe(const Value& v, int level, bool nested, std::string& out) {
    const std::string indent(size_t(level) * 4, ' ');
    const std::string inner(size_t(level + 1) * 4, ' ');
    switch (v.type()) {
        case Value::Type::Text:
            // Only a text inside a collection is quoted; one at the top comes out as it is.
            out += nested ? quotedIfNeeded(*v.text()) : *v.text();
            return;
        case Value::Type::Array: {
            const auto& a = *v.array();
            out += "(\n";
            for (size_t i = 0; i < a.size(); ++i) {
                out += inner;
                describe(a[i], level + 1, true, out);
                // Array entries are separated by commas with none after the last, whereas each
                // dictionary entry ends in a semicolon.
                if (i + 1 < a.size()) out += ',';
                out += '\n';
            }
            out += indent + ")";
            return;
        }
        case Value::Type::Dictionary: {
            out += "{\n";
            for (const auto& [key, value] : *v.dictionary()) {
                out += inner + quotedIfNeeded(key) + " = ";
                describe(value, level + 1, true, out);
                out += ";\n";
            }
            out += indent + "}";
            return;
        }
        default:
            // description() calls back into describe() only for arrays and dictionaries, both
            // handled above, so the two cannot loop on the same value.
            out += v.description();
    }
}

}  // namespace

std::string Value::description() const {
    switch (type()) {
        case Type::Nil: return "(null)";
        case Type::Null: return "<null>";
        case Type::Bool: return *boolean() ? "1" : "0";
        case Type::Integer: return std::to_string(*integer());
        case Type::Double: return detail::shortestDoubleText(*number());
        case Type::Text: return *text();
        case Type::Bytes: {
            // "<01020304 0506>": lower-case hex in groups of four bytes.
            const auto& b = *bytes();
            std::string out = "<";
            for (size_t i = 0; i < b.size(); ++i) {
                // The space goes before bytes 4, 8 and so on, so none trails: five bytes 01 to 05
                // give "<01020304 05>", and no bytes give "<>".
                if (i > 0 && i % 4 == 0) out += ' ';
                out += toHex(ByteView(&b[i], 1), false);
            }
            return out + ">";
        }
        case Type::Date: return dateDescription(*date());
        case Type::Array:
        case Type::Dictionary: {
            std::string out;
            describe(*this, 0, false, out);
            return out;
        }
        case Type::Handle: {
            char buf[48];
            // Prints the object's address, so handles to the same object read alike.
            std::snprintf(buf, sizeof buf, "<Object: %p>", static_cast<const void*>(handle().get()));
            return buf;
        }
    }
    return {};
}

std::string Value::stringValue() const {
    // Only these four types pass through, which keeps placeholders such as "(null)" out of texts
    // used as data.
    switch (type()) {
        case Type::Text:
        case Type::Bool:
        case Type::Integer:
        case Type::Double: return description();
        default: return {};
    }
}

// ---- Navigation ----------------------------------------------------------------------------------------

const Value& Value::operator[](std::string_view key) const {
    // Returns a reference to a real nil value on a miss, so lookups can be chained through absent
    // entries without tests in between.
    if (auto* d = dictionary()) return (*d)[key];
    return nilValue();
}

const Value& Value::operator[](size_t index) const {
    // The bound check also refuses negative int indexes, which the header's overload turns into
    // SIZE_MAX.
    if (auto* a = array(); a && index < a->size()) return (*a)[index];
    return nilValue();
}

size_t Value::count() const {
    switch (type()) {
        case Type::Array: return array()->size();
        case Type::Dictionary: return dictionary()->size();
        case Type::Text: return text::utf16Length(*text());
        case Type::Bytes: return bytes()->size();
        default: return 0;
    }
}

bool operator==(const Value& a, const Value& b) {
    // Values sharing a block are equal without a walk through their contents; this also settles
    // two nils.
    if (a.storage_ == b.storage_) return true;
    const auto ta = a.type(), tb = b.type();
    using T = Value::Type;
    // Mixed numbers must be handled before the type check below: 3 equals 3.0, but true does not
    // equal 1.
    if (ta == T::Integer && tb == T::Double) return sameNumber(*a.integer(), *b.number());
    if (ta == T::Double && tb == T::Integer) return sameNumber(*b.integer(), *a.number());
    if (ta != tb) return false;
    switch (ta) {
        case T::Nil:
        case T::Null: return true;
        case T::Bool: return *a.boolean() == *b.boolean();
        case T::Integer: return *a.integer() == *b.integer();
        case T::Double: {
            double x = *a.number(), y = *b.number();
            return x == y || (std::isnan(x) && std::isnan(y));  // a value equals its own copy
        }
        case T::Text: return *a.text() == *b.text();
        case T::Bytes: return *a.bytes() == *b.bytes();
        case T::Date: return *a.date() == *b.date();
        // The vector compares its elements with this same operator, so nested values follow the
        // same rules.
        case T::Array: return *a.array() == *b.array();
        case T::Dictionary: return *a.dictionary() == *b.dictionary();
        case T::Handle: return a.handle() == b.handle();
    }
    return false;
}

const Value& nilValue() {
    // Built on first use and alive until the program ends, so references to it can be handed out
    // freely.
    static const Value nil;
    return nil;
}

// ---- Dictionary ----------------------------------------------------------------------------------------

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    // set() keeps keys unique: a=1, b=2, a=3 ends as a=3, b=2.
    for (const auto& [key, value] : entries) set(key, value);
}

size_t Dictionary::hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

// Recreates the index from entries_, which is the authority; needed whenever positions shift or
// the table grows too full.
void Dictionary::rebuildIndex() {
    index_.clear();
    // An empty index is the sign for position() to scan instead.
    if (entries_.size() <= kLinearLimit) return;
    // The slot count stays a power of two so that a mask can replace the modulo, and at least
    // twice the entry count so that probing finds a free slot. Nine entries get 32 slots, as 16 is
    // less than 18.
    size_t slots = 16;
    while (slots < entries_.size() * 2) slots *= 2;
    index_.assign(slots, 0);
    for (size_t i = 0; i < entries_.size(); ++i) indexInsert(i);
}

// Needs a non-empty index with a free slot and a key not indexed yet. On a collision it steps to
// the next slot, wrapping at the end.
void Dictionary::indexInsert(size_t position) {
    const size_t mask = index_.size() - 1;
    size_t slot = hashOf(entries_[position].first) & mask;
    while (index_[slot] != 0) slot = (slot + 1) & mask;
    // Stored plus 1 because 0 marks a free slot: entry 0 is kept as 1. The 32-bit slot bounds how
    // many entries can be indexed.
    index_[slot] = uint32_t(position + 1);
}

size_t Dictionary::position(std::string_view key) const {
    if (index_.empty()) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key) return i;
        return npos;
    }
    const size_t mask = index_.size() - 1;
    // Follows the same probe path as indexInsert() and stops at the first free slot. Clearing a
    // single slot on removal would therefore hide keys placed beyond it.
    for (size_t slot = hashOf(key) & mask; index_[slot] != 0; slot = (slot + 1) & mask) {
        size_t i = index_[slot] - 1;
        if (entries_[i].first == key) return i;
    }
    return npos;
}

const Value* Dictionary::find(std::string_view key) const {
    size_t i = position(key);
    return i == npos ? nullptr : &entries_[i].second;
}

// The pointer is good until an entry is added or removed, since either can move the entries.
Value* Dictionary::find(std::string_view key) {
    size_t i = position(key);
    return i == npos ? nullptr : &entries_[i].second;
}

const Value& Dictionary::operator[](std::string_view key) const {
    if (auto* v = find(key)) return *v;
    return nilValue();
}

// The key must be absent already; callers look it up first, and a duplicate would break the
// uniqueness that equality counts on.
Value& Dictionary::append(std::string key, Value value) {
    entries_.emplace_back(std::move(key), std::move(value));
    if (entries_.size() > kLinearLimit) {
        // The ninth entry builds the first index of 32 slots. Entries up to the 16th are inserted
        // singly; the 17th needs 34 slots and triggers a rebuild to 64.
        if (index_.empty() || entries_.size() * 2 > index_.size())
            rebuildIndex();
        else
            indexInsert(entries_.size() - 1);
    }
    return entries_.back().second;
}

// The reference is invalidated by the next added or removed entry, so do not hold it across
// another insertion.
Value& Dictionary::operator[](std::string_view key) {
    if (auto* v = find(key)) return *v;
    return append(std::string(key), Value());
}

void Dictionary::set(std::string key, Value value) {
    if (auto* v = find(key))
        *v = std::move(value);
    else
        append(std::move(key), std::move(value));
}

bool Dictionary::remove(std::string_view key) {
    size_t i = position(key);
    if (i == npos) return false;
    entries_.erase(entries_.begin() + std::ptrdiff_t(i));
    // Erasing moves later entries down one place, leaving their indexed positions stale. Going
    // from nine entries to eight drops the index altogether.
    rebuildIndex();
    return true;
}

void Dictionary::clear() {
    entries_.clear();
    // Both must go together: a leftover index would send position() to entries that no longer
    // exist.
    index_.clear();
}

std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
}

bool operator==(const Dictionary& a, const Dictionary& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        // With equal sizes and unique keys, finding each key of a in b is enough; b cannot hold an
        // extra one.
        const Value* other = b.find(key);
        if (!other || !(*other == value)) return false;
    }
    return true;
}

}  // namespace fnd

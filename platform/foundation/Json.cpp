/*
 * Turns JSON text into a Value and a Value back into compact JSON text. Reading lets the nlohmann
 * SAX parser call Builder once per token; Builder keeps the unfinished containers on a stack and
 * hands each finished one to its parent, until the outermost lands in root. Writing walks the
 * Value recursively and appends to one shared string, with separate helpers for text and for
 * numbers. Faults in reading come back as an empty optional, whether a handler returned false or
 * something threw.
 */
#include "platform/foundation/Json.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/foundation/Text.h"

namespace fnd {

namespace {

// Builds the Value straight from the parser's events, so no intermediate document is kept and object key
// order is the order of the text.
class Builder : public nlohmann::json_sax<nlohmann::json> {
public:
    // Stays empty until the top-level value is complete: a bare scalar sets it at once, a
    // container only when its own end event finds no parent open.
    std::optional<Value> root;

    bool null() override { return add(Value::null()); }
    bool boolean(bool v) override { return add(Value(v)); }
    bool number_integer(number_integer_t v) override { return add(Value(static_cast<long long>(v))); }
    bool number_unsigned(number_unsigned_t v) override {
        return add(Value(static_cast<unsigned long long>(v)));  // above the int64 range: a Double
    }
    bool number_float(number_float_t v, const string_t&) override { return add(Value(double(v))); }
    bool string(string_t& v) override { return add(Value(std::move(v))); }
    // JSON text has no binary token; only the parser's binary formats produce this event.
    // Returning false from a handler stops the parse.
    bool binary(binary_t&) override { return false; }
    // The size argument is ignored because JSON text does not announce how many members follow.
    bool start_object(std::size_t) override { return open(Value(Dictionary())); }
    bool key(string_t& k) override {
        // Keys wait here until their value is finished, so nested objects stack up. In
        // {"a":{"b":1}} the stack is a, b when 1 arrives; 1 takes b, and the closed inner object
        // then takes a.
        keys_.push_back(std::move(k));
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value(Array())); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Containers begun but not ended, outermost first. A child is not inside its parent until it
    // closes.
    std::vector<Value> open_;
    std::vector<std::string> keys_;

    bool open(Value container) {
        // With 512 containers open the next one is refused, so depth 512 still reads and 513 fails
        // the whole text.
        if (open_.size() >= Json::kMaxDepth) return false;
        open_.push_back(std::move(container));
        return true;
    }
    bool close() {
        if (open_.empty()) return false;
        // The container must be off the stack before add runs, or add would put it into itself
        // instead of its parent.
        Value done = std::move(open_.back());
        open_.pop_back();
        return add(std::move(done));
    }
    bool add(Value v) {
        if (open_.empty()) {
            root = std::move(v);
            return true;
        }
        // Only arrays and dictionaries are ever opened, so a top that is not an array is a
        // dictionary.
        Value& top = open_.back();
        if (auto* a = top.array()) {
            a->push_back(std::move(v));
            return true;
        }
        if (keys_.empty()) return false;
        top.dictionary()->set(std::move(keys_.back()), std::move(v));
        keys_.pop_back();
        return true;
    }
};

void writeJsonText(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    // Declared outside the if because s may view it for the rest of the function.
    std::string repaired;
    if (!text::isValidUtf8(s)) {
        repaired = text::toValidUtf8(s);
        s = repaired;
    }
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += hex[(c >> 4) & 0xF];
                    out += hex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// A whole number written without point or exponent reads back as an Integer. Past 2^53 the shortest text can
// name another integer than the double holds (7.788888888888038e16 prints as 77888888888880380), so such a
// number is written with an exponent instead and reads back as the same double.
void writeNumber(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    std::string text = Value(d).description();
    // A point or an exponent already makes the text read back as a Double; only bare digits need
    // the check below.
    if (text.find_first_of(".e") == std::string::npos) {
        long long whole = 0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), whole);
        // 100.0 gives "100", which parses to an equal integer and stays. 77888888888880380 differs
        // from the double's real value, 77888888888880384, so it is rewritten as
        // 7.788888888888038e+16. Digits beyond the long long range fail to parse and take the same
        // way.
        if (parsed.ec != std::errc() || !(Value(whole) == Value(d))) {
            char buf[64];
            const auto written = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
            text.assign(buf, written.ptr);
        }
    }
    out += text;
}

// Appends one value and, for containers, recurses into the items. Bytes, dates and handles lose
// their type here: reading the text back gives Text, a number or Null.
void writeValue(std::string& out, const Value& v) {
    switch (v.type()) {
        case Value::Type::Nil:
        case Value::Type::Null:
        case Value::Type::Handle: out += "null"; return;
        case Value::Type::Bool: out += *v.boolean() ? "true" : "false"; return;
        case Value::Type::Integer: out += std::to_string(*v.integer()); return;
        case Value::Type::Double: writeNumber(out, *v.number()); return;
        case Value::Type::Text: writeJsonText(out, *v.text()); return;
        case Value::Type::Bytes: writeJsonText(out, text::base64Encode(*v.bytes())); return;
        case Value::Type::Date: writeNumber(out, v.date()->secondsSince1970); return;
        case Value::Type::Array: {
            out += '[';
            bool first = true;
            // The comma goes before each item but the first, so an empty container comes out as []
            // or {}.
            for (const auto& item : *v.array()) {
                if (!first) out += ',';
                first = false;
                writeValue(out, item);
            }
            out += ']';
            return;
        }
        case Value::Type::Dictionary: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : *v.dictionary()) {
                if (!first) out += ',';
                first = false;
                writeJsonText(out, key);
                out += ':';
                writeValue(out, item);
            }
            out += '}';
            return;
        }
    }
}

}  // namespace

std::optional<Value> Json::read(std::string_view text, bool allowFragments) {
    Builder builder;
    bool ok = false;
    try {
        // Strict mode makes anything but whitespace after the value a fault, so "[1] x" gives
        // nothing.
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                       /*strict=*/true, /*ignore_comments=*/false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!ok || !builder.root) return std::nullopt;
    // Without allowFragments the text 3 is refused although it parsed, while [3] is accepted.
    if (!allowFragments && !builder.root->isArray() && !builder.root->isDictionary()) return std::nullopt;
    // root is a member of a local, so without the move the return would copy the whole tree.
    return std::move(builder.root);
}

std::optional<Value> Json::read(ByteView bytes, bool allowFragments) {
    return read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), allowFragments);
}

std::string Json::write(const Value& value) {
    std::string out;
    writeValue(out, value);
    return out;
}

}  // namespace fnd

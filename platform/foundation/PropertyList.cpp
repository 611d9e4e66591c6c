/*
 * Converts property lists to Value trees and back. For reading, libplist parses the bytes into a
 * node tree, the keys of binary data are checked, and the nodes are then copied into Values
 * recursively. For writing, the XML is first appended straight from the Value; only a real number,
 * data or a date makes the code build a libplist tree and let the library print it. Both
 * directions carry a depth count, and an item that cannot be converted fails the whole tree,
 * except that writing skips nil dictionary entries. The file functions add PlainFile around this
 * and log its refusals.
 */
#include "platform/foundation/PropertyList.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include <plist/plist.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/PlainFile.h"

namespace fnd {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
constexpr double kEpoch2001 = 978307200.0;

// plist_free releases a node together with all its children, so a Node may own only a root or a
// node not yet attached to a parent.
struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, PlistFree>;

// Copies a node and everything below it; the nodes stay the tree's and are not freed here. The
// root is depth 0, so a node at depth 512 still reads and one at 513 gives nullopt, which each
// caller passes up until the whole read fails.
std::optional<Value> toValue(plist_t node, size_t depth) {
    if (!node || depth > PropertyList::kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // Negative integers come back as their two's complement.
            return Value(static_cast<long long>(u));
        }
        case PLIST_UID: {
            uint64_t u = 0;
            plist_get_uid_val(node, &u);
            return Value(static_cast<unsigned long long>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            // The pointer goes on belonging to the node, here and for data below, so the bytes are
            // copied into the Value before the tree is freed. A null pointer gives an empty value.
            const char* s = plist_get_string_ptr(node, &length);
            return Value(std::string(s ? s : "", s ? size_t(length) : 0));
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* p = plist_get_data_ptr(node, &length);
            const auto* b = reinterpret_cast<const uint8_t*>(p);
            return Value(p ? fnd::Bytes(b, b + length) : fnd::Bytes());
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // Shifts the library's seconds since 2001 to seconds since 1970: sec 86400 with usec
            // 500000 becomes 978307200 + 86400 + 0.5 = 978393600.5.
            return Value(fnd::Date{kEpoch2001 + double(sec) + double(usec) / 1e6});
        }
        case PLIST_ARRAY: {
            fnd::Array array;
            uint32_t n = plist_array_get_size(node);
            array.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                auto item = toValue(plist_array_get_item(node, i), depth + 1);
                if (!item) return std::nullopt;
                array.push_back(std::move(*item));
            }
            return Value(std::move(array));
        }
        case PLIST_DICT: {
            fnd::Dictionary dict;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            if (!it) return std::nullopt;
            bool ok = true;
            for (;;) {
                // The library hands out the key as an allocated copy that must be freed on each
                // way through the loop, while the item is borrowed from the dictionary. A null
                // item marks the end.
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!item) {
                    std::free(key);
                    break;
                }
                auto v = key ? toValue(item, depth + 1) : std::nullopt;
                if (v) dict.set(key, std::move(*v));
                std::free(key);
                // Leaves the loop instead of returning, so that the iterator is freed below on
                // failure too.
                if (!v) {
                    ok = false;
                    break;
                }
            }
            std::free(it);
            if (!ok) return std::nullopt;
            return Value(std::move(dict));
        }
        default:
            return std::nullopt;
    }
}

// Builds a libplist tree for the value, or gives null when some part cannot be held. Each
// unfinished container is owned by a Node, so an early return frees what was built so far.
Node toNode(const Value& v, size_t depth) {
    if (depth > PropertyList::kMaxDepth) return nullptr;
    switch (v.type()) {
        case Value::Type::Bool: return Node(plist_new_bool(*v.boolean() ? 1 : 0));
        case Value::Type::Integer: return Node(plist_new_uint(static_cast<uint64_t>(*v.integer())));
        case Value::Type::Double: return Node(plist_new_real(*v.number()));
        case Value::Type::Text: {
            const std::string& s = *v.text();
            if (s.find('\0') != std::string::npos) return nullptr;  // the writer takes C strings
            return Node(plist_new_string(s.c_str()));
        }
        case Value::Type::Bytes: {
            const auto& b = *v.bytes();
            return Node(plist_new_data(reinterpret_cast<const char*>(b.data()), b.size()));
        }
        case Value::Type::Date: {
            double since2001 = v.date()->secondsSince1970 - kEpoch2001;
            // Rounding down keeps the microseconds from being negative for times before 2001:
            // -0.25 splits into second -1 and 750000 microseconds.
            double sec = std::floor(since2001);
            // Written as a negated range test so that NaN, which fails both comparisons, is
            // refused as well; the cast to int32_t below relies on this.
            if (!(sec >= -2147483648.0 && sec <= 2147483647.0)) return nullptr;
            auto usec = static_cast<int32_t>(std::lround((since2001 - sec) * 1e6));
            // A fraction such as 0.9999996 rounds up to 1000000 microseconds; it is held at 999999
            // rather than carried, as the second may already be the largest one.
            if (usec >= 1000000) usec = 999999;
            return Node(plist_new_date(static_cast<int32_t>(sec), usec));
        }
        case Value::Type::Array: {
            Node array(plist_new_array());
            // Unlike a dictionary entry, a nil item is not skipped: its toNode gives null and the
            // whole array is refused.
            for (const auto& item : *v.array()) {
                Node child = toNode(item, depth + 1);
                if (!child) return nullptr;
                // The array takes over the child, so release() must give up ownership here or the
                // child would be freed twice.
                plist_array_append_item(array.get(), child.release());
            }
            return array;
        }
        case Value::Type::Dictionary: {
            Node dict(plist_new_dict());
            for (const auto& [key, item] : *v.dictionary()) {
                if (item.isNil()) continue;  // an absent entry
                if (key.find('\0') != std::string::npos) return nullptr;
                Node child = toNode(item, depth + 1);
                if (!child) return nullptr;
                plist_dict_set_item(dict.get(), key.c_str(), child.release());
            }
            return dict;
        }
        default:  // Nil, Null, Handle
            return nullptr;
    }
}

// Head and tail go round what writeDirect appends. They have to stay the same as the library's
// own, or a file's frame would depend on which of the two ways wrote it.
constexpr const char* kXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr const char* kXmlTail = "</plist>\n";

// The library's XML form of a text: &, < and > escaped, everything else as it is.
void appendEscaped(std::string& out, const std::string& text) {
    // `from` is the start of the text not yet copied. For "a<b&c" the loop appends "a", "&lt;",
    // "b" and "&amp;", leaving `from` at 4, and the last append adds "c".
    size_t from = 0;
    for (size_t at = text.find_first_of("&<>"); at != std::string::npos; at = text.find_first_of("&<>", from)) {
        out.append(text, from, at - from);
        out += text[at] == '&' ? "&amp;" : text[at] == '<' ? "&lt;" : "&gt;";
        from = at + 1;
    }
    out.append(text, from, std::string::npos);
}

// Writes `v` at `depth` (its tabs) as the library's XML writer does, for texts, whole numbers, truth values,
// arrays and dictionaries. Other: the tree holds another kind of value (a real number, data, a date), which the
// library writes; Refused: what toNode refuses (too deep, a zero character, Null, a handle).
enum class Direct { Written, Other, Refused };
// On anything but Written, `out` is left with a half-written text that the caller must drop. The
// walk stops at the first such result, so Other does not promise that the rest can be written: a
// Null further on is found by toNode.
Direct writeDirect(const Value& v, size_t depth, std::string& out) {
    if (depth > PropertyList::kMaxDepth) return Direct::Refused;
    out.append(depth, '\t');
    switch (v.type()) {
        case Value::Type::Bool: out += *v.boolean() ? "<true/>\n" : "<false/>\n"; return Direct::Written;
        case Value::Type::Integer:
            out += "<integer>";
            out += std::to_string(*v.integer());
            out += "</integer>\n";
            return Direct::Written;
        case Value::Type::Text: {
            const std::string& s = *v.text();
            if (s.find('\0') != std::string::npos) return Direct::Refused;
            out += "<string>";
            appendEscaped(out, s);
            out += "</string>\n";
            return Direct::Written;
        }
        case Value::Type::Array: {
            const Array& items = *v.array();
            if (items.empty()) {
                out += "<array/>\n";
                return Direct::Written;
            }
            out += "<array>\n";
            for (const auto& item : items)
                if (const Direct d = writeDirect(item, depth + 1, out); d != Direct::Written) return d;
            out.append(depth, '\t');
            out += "</array>\n";
            return Direct::Written;
        }
        case Value::Type::Dictionary: {
            // Taken after the tabs were appended, so that cutting back to it keeps the
            // indentation. Whether a dictionary is empty is known only after the loop, because nil
            // entries do not count: one holding only nil entries becomes "<dict/>".
            const size_t open = out.size();
            out += "<dict>\n";
            bool any = false;
            for (const auto& [key, item] : *v.dictionary()) {
                if (item.isNil()) continue;  // an absent entry
                if (key.find('\0') != std::string::npos) return Direct::Refused;
                any = true;
                out.append(depth + 1, '\t');
                out += "<key>";
                appendEscaped(out, key);
                out += "</key>\n";
                if (const Direct d = writeDirect(item, depth + 1, out); d != Direct::Written) return d;
            }
            if (!any) {
                out.resize(open);
                out += "<dict/>\n";
                return Direct::Written;
            }
            out.append(depth, '\t');
            out += "</dict>\n";
            return Direct::Written;
        }
        case Value::Type::Double:
        case Value::Type::Bytes:
        case Value::Type::Date: return Direct::Other;
        default: return Direct::Refused;  // Nil, Null, Handle
    }
}

// Reads `n` bytes, most significant first: 01 02 gives 258. `n` must be at most 8, as further
// bytes would push the first ones out of the result; the callers check their sizes for this.
uint64_t bigEndian(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// A binary property list can hold a dictionary key with a zero character in it, which the property-list
// library cannot hand out (it stops the program instead). True when every key of every dictionary is free of
// them; false when one is not or the object table cannot be followed.
bool binaryKeysAreCStrings(ByteView data) {
    constexpr size_t kTrailer = 32;
    if (data.size() < 8 + kTrailer) return false;
    const uint8_t* bytes = data.data();
    const uint64_t limit = data.size() - kTrailer;  // objects and the offset table lie before the trailer
    const uint8_t* trailer = bytes + limit;
    // The trailer holds the width of an offset in byte 6, the width of an object reference in byte
    // 7, the object count in bytes 8 to 15 and the position of the offset table in bytes 24 to 31.
    const size_t offsetSize = trailer[6], refSize = trailer[7];
    const uint64_t count = bigEndian(trailer + 8, 8), tableAt = bigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
    // Dividing the room left avoids the overflow that count * offsetSize could have, and testing
    // tableAt first keeps the subtraction from wrapping. From here on `count` is smaller than the
    // file, which also bounds the size of `checked`.
    if (tableAt > limit || count > (limit - tableAt) / offsetSize) return false;

    auto objectAt = [&](uint64_t ref) -> std::optional<uint64_t> {
        if (ref >= count) return std::nullopt;
        // In bounds because `ref` is below `count` and the whole table was found to fit before the
        // trailer.
        const uint64_t at = bigEndian(bytes + tableAt + ref * offsetSize, offsetSize);
        if (at >= limit) return std::nullopt;
        return at;
    };
    // The count in the marker at `at` (or in the integer after it), moving `at` to the object's contents.
    auto countAt = [&](uint64_t& at) -> std::optional<uint64_t> {
        // The low four bits hold the count, up to 14; 15 says that an integer object with the real
        // count follows. The bytes DF 10 14 mean 20 entries: 10 announces an integer of one byte,
        // 14 is its value, and `at` ends up behind it.
        const uint64_t n = bytes[at++] & 0xF;
        if (n != 0xF) return n;
        if (at >= limit || (bytes[at] >> 4) != 0x1 || (bytes[at] & 0xF) > 3) return std::nullopt;
        const size_t size = size_t(1) << (bytes[at] & 0xF);
        // `at` is below `limit` here, so the subtraction cannot wrap.
        if (size > limit - at - 1) return std::nullopt;
        const uint64_t value = bigEndian(bytes + at + 1, size);
        at += 1 + size;
        return value;
    };

    // Dictionaries may share key objects, so each key is scanned once, however many entries refer
    // to it.
    std::vector<bool> checked(count, false);
    // Goes through the object table in order instead of following references down from the root,
    // so cycles and deep nesting need no care.
    for (uint64_t i = 0; i < count; ++i) {
        auto dict = objectAt(i);
        if (!dict) return false;
        if ((bytes[*dict] >> 4) != 0xD) continue;
        uint64_t refs = *dict;
        auto entries = countAt(refs);
        // A dictionary stores the references of all its keys first and those of its values after
        // them, so the first `entries` references are the keys.
        if (!entries || *entries > (limit - refs) / refSize) return false;
        for (uint64_t k = 0; k < *entries; ++k) {
            const uint64_t ref = bigEndian(bytes + refs + k * refSize, refSize);
            auto key = objectAt(ref);
            if (!key) return false;
            if (checked[ref]) continue;
            checked[ref] = true;
            uint64_t at = *key;
            const uint8_t type = bytes[at] >> 4;
            if (type != 0x5 && type != 0x6 && type != 0x7) continue;  // ASCII, UTF-16 and UTF-8 texts
            const uint64_t width = type == 0x6 ? 2 : 1;
            auto chars = countAt(at);
            if (!chars || *chars > (limit - at) / width) return false;
            for (uint64_t c = 0; c < *chars; ++c) {
                const uint8_t* ch = bytes + at + c * width;
                // In UTF-16 only two zero bytes make a zero character: "A" is 00 41 and passes.
                if (ch[0] == 0 && (width == 1 || ch[1] == 0)) return false;
            }
        }
    }
    return true;
}

}  // namespace

// Gives nil on any failure. The size limit also keeps the length within the uint32_t that the
// library takes.
Value PropertyList::read(ByteView data) {
    if (data.empty() || data.size() > kMaxFileSize) return Value();
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(data.data()), static_cast<uint32_t>(data.size()), &root);
    // Owns the tree before anything else is checked, so every return below frees it.
    Node owner(root);
    // Has to come before toValue, whose walk through a dictionary asks the library for its keys.
    if (root && plist_is_binary(reinterpret_cast<const char*>(data.data()), static_cast<uint32_t>(data.size())) &&
        !binaryKeysAreCStrings(data))
        return Value();
    return toValue(root, 0).value_or(Value());
}

// A file that is not there gives nil without a log line, since `refused` is then empty; a file
// that was refused is logged.
Value PropertyList::readFile(const std::string& path) {
    PlainFile::Read file = PlainFile::read(path, kMaxFileSize);
    if (!file.refused.empty()) Log::warning("PropertyList", file.refused);
    if (!file.content || file.content->empty()) return Value();
    return read(*file.content);
}

std::optional<std::string> PropertyList::writeXml(const Value& value) {
    // Preferences are written at every change of them, most holding only texts, numbers and truth values: those
    // are written here, byte for byte as the library writes them, without building the library's tree first.
    std::string direct = kXmlHead;
    switch (writeDirect(value, 0, direct)) {
        case Direct::Written: direct += kXmlTail; return direct;
        case Direct::Refused: return std::nullopt;
        case Direct::Other: break;
    }
    // Reached only for Other: the text begun in `direct` is dropped and the value is converted
    // again from its root.
    Node root = toNode(value, 0);
    if (!root) return std::nullopt;
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) return std::nullopt;
    // Copied before the library's buffer is given back through its own free function.
    std::string out(xml, length);
    plist_to_xml_free(xml);
    return out;
}

// The value is turned into text before the path is touched, so one that cannot be written leaves
// the file alone. That case returns false without a log line; a failed write is logged.
bool PropertyList::writeXmlFile(const Value& value, const std::string& path, unsigned mode) {
    auto xml = writeXml(value);
    if (!xml) return false;
    const std::string failed = PlainFile::write(path, view(*xml), mode);
    if (!failed.empty()) Log::warning("PropertyList", failed);
    return failed.empty();
}

}  // namespace fnd

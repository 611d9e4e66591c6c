#include "platform/foundation/PropertyList.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
constexpr double kEpoch2001 = 978307200.0;

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, PlistFree>;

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
            double sec = std::floor(since2001);
            if (!(sec >= -2147483648.0 && sec <= 2147483647.0)) return nullptr;
            auto usec = static_cast<int32_t>(std::lround((since2001 - sec) * 1e6));
            if (usec >= 1000000) usec = 999999;
            return Node(plist_new_date(static_cast<int32_t>(sec), usec));
        }
        case Value::Type::Array: {
            Node array(plist_new_array());
            for (const auto& item : *v.array()) {
                Node child = toNode(item, depth + 1);
                if (!child) return nullptr;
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

}  // namespace

Value PropertyList::read(ByteView data) {
    if (data.empty() || data.size() > kMaxFileSize) return Value();
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(data.data()), static_cast<uint32_t>(data.size()), &root);
    Node owner(root);
    return toValue(root, 0).value_or(Value());
}

Value PropertyList::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Value();
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    if (size <= 0 || static_cast<uint64_t>(size) > kMaxFileSize) return Value();
    in.seekg(0);
    fnd::Bytes bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return Value();
    return read(bytes);
}

std::optional<std::string> PropertyList::writeXml(const Value& value) {
    Node root = toNode(value, 0);
    if (!root) return std::nullopt;
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) return std::nullopt;
    std::string out(xml, length);
    plist_to_xml_free(xml);
    return out;
}

bool PropertyList::writeXmlFile(const Value& value, const std::string& path) {
    auto xml = writeXml(value);
    if (!xml) return false;
    std::string temp = path + ".tmp.XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < xml->size();) {
        ssize_t n = ::write(fd, xml->data() + done, xml->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += size_t(n);
    }
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace fnd

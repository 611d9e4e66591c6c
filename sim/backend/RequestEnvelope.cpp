/*
 * Decodes a posted form body into pairs, flattens an XML text into its root's attributes and
 * children, and computes the signature of an envelope text. The libxml tree lives only inside the
 * parse: names and values are copied into strings, so the result owns its data and outlives the
 * document. Lookups scan those lists in document order. The signature works on the text as sent,
 * not on the parsed lists, because its hash depends on the exact characters.
 */
#include "sim/backend/RequestEnvelope.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Text.h"

namespace sim {

namespace {

std::string textOf(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

std::string contentOf(xmlNode* node) {
    xmlChar* c = xmlNodeGetContent(node);
    std::string out = textOf(c);
    xmlFree(c);
    return out;
}

}  // namespace

std::optional<RequestEnvelope> RequestEnvelope::parse(std::string_view xml, size_t maxBytes) {
    if (xml.empty() || xml.size() > maxBytes || xml.size() > size_t(INT_MAX)) return std::nullopt;
    // No entity substitution, no DTD loading, no network; fatal on any error.
    int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // The smart pointer frees the tree on every return below. libxml takes the length as an int,
    // which is why sizes above INT_MAX were turned away first.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.data(), int(xml.size()), "request.xml", "UTF-8", options), &xmlFreeDoc);
    if (!doc) return std::nullopt;
    // A document with a DTD of any kind is refused: requests never carry one.
    if (doc->intSubset || doc->extSubset) return std::nullopt;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) return std::nullopt;
    RequestEnvelope env;
    env.rootName = textOf(root->name);
    for (xmlAttr* a = root->properties; a; a = a->next) {
        // libxml lays out an attribute's leading fields like a node's, so the cast lets one
        // content reader serve both.
        env.attributes.emplace_back(textOf(a->name), contentOf(reinterpret_cast<xmlNode*>(a)));
    }
    for (xmlNode* c = root->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        // The content joins the text of nested elements: "<a>1<b>2</b></a>" gives "12" for a.
        env.children.emplace_back(textOf(c->name), contentOf(c));
    }
    return env;
}

std::optional<std::string> RequestEnvelope::attribute(std::string_view name) const {
    for (const auto& [k, v] : attributes) {
        if (k == name) return v;
    }
    return std::nullopt;
}

std::optional<std::string> RequestEnvelope::child(std::string_view name) const {
    for (const auto& [k, v] : children) {
        if (k == name) return v;
    }
    return std::nullopt;
}

std::string RequestEnvelope::requestName() const {
    std::string app = attribute("application").value_or("");
    // "Pay.Req" gives "Pay"; ".Req" alone, 4 characters, has no name left and counts as empty.
    if (!app.ends_with(".Req") || app.size() == 4) return {};
    return app.substr(0, app.size() - 4);
}

std::string envelopeSignature(std::string_view sentText, std::string_view digest, std::string_view signKey) {
    std::string withKey = fnd::text::replaceAll(sentText, "<sign>" + std::string(digest) + "</sign>",
                                                "<sign>" + std::string(signKey) + "</sign>");
    std::string encoded = fnd::text::percentEncode(withKey, fnd::text::kUnreservedCharacters);
    // A plus sign in the text is already "%2B" here, so a "+" in the result stands for a space
    // alone.
    encoded = fnd::text::replaceAll(encoded, "%20", "+");
    return fnd::crypto::md5Hex(fnd::ByteView(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size()), true);
}

std::optional<std::vector<std::pair<std::string, std::string>>> decodeForm(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> out;
    if (body.empty()) return out;
    for (const std::string& piece : fnd::text::split(body, "&")) {
        if (piece.empty()) continue;
        auto eq = piece.find('=');
        std::string key = piece.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : piece.substr(eq + 1);
        // Plus signs must go before the percent decoding, or an escaped plus would turn into a
        // space too: "a+b%2Bc" becomes "a b+c".
        std::replace(key.begin(), key.end(), '+', ' ');
        std::replace(value.begin(), value.end(), '+', ' ');
        auto k = fnd::text::percentDecode(key);
        auto v = fnd::text::percentDecode(value);
        if (!k || !v) return std::nullopt;
        out.emplace_back(std::move(*k), std::move(*v));
    }
    return out;
}

}  // namespace sim

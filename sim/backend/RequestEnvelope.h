#pragma once
// A request as the back end receives it: the "requestXml" text of a form post, parsed into its root
// element's name and attributes (in order) and its child elements (name and text, in order). Parsing
// reads no DTD, substitutes no entities and touches no network; oversized or malformed text gives nothing.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

struct RequestEnvelope {
    // The default size bound; the simulator passes its body limit, which bounds every envelope it reads.
    static constexpr size_t kMaxBytes = 512 * 1024;

    std::string rootName;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::pair<std::string, std::string>> children;

    static std::optional<RequestEnvelope> parse(std::string_view xml, size_t maxBytes = kMaxBytes);

    // The first attribute or child of that name, or nothing.
    std::optional<std::string> attribute(std::string_view name) const;
    std::optional<std::string> child(std::string_view name) const;
    // The application attribute without ".Req" (empty when it does not end so).
    std::string requestName() const;
};

// The signature of a signed envelope text: the text with "<sign>" + digest + "</sign>" put back to
// "<sign>" + key + "</sign>", percent-encoded as UTF-8 (all but letters, digits and "-._~"), "%20" turned
// into "+", and the MD5 of that as upper-case hexadecimal. `digest` is what the sign element carries.
std::string envelopeSignature(std::string_view sentText, std::string_view digest, std::string_view signKey);

// Form-urlencoded body to pairs ('+' is a space); nothing on a malformed escape or invalid UTF-8.
std::optional<std::vector<std::pair<std::string, std::string>>> decodeForm(std::string_view body);

}  // namespace sim

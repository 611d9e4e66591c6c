/*
 * Cuts the query into pieces once, in the constructor, and searches them in order on each lookup.
 * "p?a=1&&b=2" leaves "a=1" and "b=2".
 */
#include "protocol/URLParser.h"

URLParser::URLParser(std::string_view url) {
    const size_t q = url.find('?');
    if (q == std::string_view::npos) return;
    std::string_view rest = url.substr(q + 1);
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && (rest[i] == '&' || rest[i] == '?')) ++i;
        // After a trailing "&", i equals the size: the piece is empty and the loop ends.
        const size_t end = rest.find('&', i);
        const std::string_view piece = rest.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
        if (!piece.empty()) variables_.emplace_back(piece);
        if (end == std::string_view::npos) break;
        i = end;
    }
}

std::optional<std::string> URLParser::valueForVariable(std::string_view name) const {
    const std::string prefix = std::string(name) + "=";
    for (const std::string& piece : variables_) {
        // Strictly longer, so "a=" is passed over and a later "a=5" answers.
        if (piece.size() > prefix.size() && piece.starts_with(prefix)) return piece.substr(prefix.size());
    }
    return std::nullopt;
}

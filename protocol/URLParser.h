#pragma once
// Reads the variables of a URL's query: the "name=value" pieces after the first "?", values as they stand.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class URLParser {
public:
    explicit URLParser(std::string_view url);

    // The value of the first piece "name=value" with a non-empty value; nothing otherwise.
    std::optional<std::string> valueForVariable(std::string_view name) const;

    const std::vector<std::string>& variables() const { return variables_; }
    void setVariables(std::vector<std::string> variables) { variables_ = std::move(variables); }

private:
    std::vector<std::string> variables_;
};

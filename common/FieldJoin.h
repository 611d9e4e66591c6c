#pragma once
// The joined request fields ("|", "^", "#" or "," between the values) that several businesses send in one
// field. A value that held the delimiter would shift every value after it at the server:
// - a value the person typed is refused with its own field's prompt, so that the person can correct it;
// - a value from a server or a URL, which the person cannot change, is sent with the delimiter's characters
//   (and "%") percent-encoded.
//
//   auto joined = FieldJoin::join(",", {{name, "持卡人姓名不能含有“,”"}, FieldJoin::received(repaymentDate)});
//   if (!joined.text) return showErrorMsg(joined.refusal);
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FieldJoin {
public:
    struct Value {
        std::string value;
        std::string prompt;    // typed by the person: shown when the value holds the delimiter
        bool encoded = false;  // from a server or a URL: the delimiter encoded instead
    };

    struct Joined {
        std::optional<std::string> text;  // the values with the delimiter between them
        std::string refusal;              // without text: the prompt of the first typed value that held it
    };

    // A value that came from a server or a URL.
    static Value received(std::string value) { return {std::move(value), {}, true}; }

    // `outer` names the delimiters of an enclosing join (the "^" between entries that are joined by "|"
    // themselves): they are refused and encoded the same way.
    static Joined join(std::string_view delimiter, const std::vector<Value>& values, std::string_view outer = {});

    // The value with every character of `delimiters` and every "%" as "%XX" (upper-case hexadecimal).
    static std::string encode(std::string_view value, std::string_view delimiters);
};

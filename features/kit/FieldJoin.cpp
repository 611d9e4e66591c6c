/*
 * Joins the values with the delimiter in the order given, or refuses the whole list at the first
 * value that contains the delimiter, handing back that value's prompt.
 */
#include "features/kit/FieldJoin.h"

namespace kit {

Joined joinFields(std::string_view delimiter, const std::vector<JoinedValue>& values) {
    Joined out;
    std::string text;
    bool first = true;
    for (const JoinedValue& v : values) {
        if (!delimiter.empty() && v.value.find(delimiter) != std::string::npos) {
            out.refusal = v.prompt;
            return out;
        }
        if (!first) text += delimiter;
        text += v.value;
        first = false;
    }
    out.text = std::move(text);
    return out;
}

}  // namespace kit

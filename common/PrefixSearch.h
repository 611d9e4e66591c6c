#pragma once
// The search of the picker lists: does a value begin with what the user typed? The typed text is data, never
// a pattern language of its own: letters compare without regard to case or diacritics, "*" stands for any run
// of characters and "?" for any one, and every other character (quotes and backslashes too) for itself.
#include <string_view>

class PrefixSearch {
public:
    static bool beginsWithPattern(std::string_view value, std::string_view search);
};

#pragma once
// Two accessors on the user defaults, each under one lock: a value under the caller's key (read back as
// text) and the dictionary under "KEY_BTN_ITEM".
#include <string>

#include "platform/foundation/Value.h"

class DataCenter {
public:
    // Stores the value and writes the defaults at once.
    static void setStrValue(const fnd::Value& value, const std::string& key);
    // The stored value as "%@" prints it; empty when the key holds nothing.
    static std::string getStrValue(const std::string& key);
    static void setBtnItemDic(const fnd::Value& dictionary);
    // A copy of the stored dictionary; an empty one when none is stored.
    static fnd::Value getBtnItemDic();
};

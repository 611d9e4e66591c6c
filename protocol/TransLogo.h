#pragma once
// The terminal trace number: a counter in the user defaults ("Trans_Logo"), handed out as at least six
// decimal digits. The reader facade and the request client both take numbers from it.
#include <cstdint>
#include <string>

class TransLogo {
public:
    // The stored counter plus one, stored at once and returned as "%06d" (no wrap-around: 999999 is
    // followed by 1000000).
    static std::string getTransLogo();
    static void setTransLogo(int64_t value);
};

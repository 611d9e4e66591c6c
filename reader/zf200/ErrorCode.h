#pragma once
// The texts of the reader's chip-kernel and link result codes, shown on the reader and reported upwards.
#include <string>

namespace zf200 {

class ErrorCode {
public:
    // The code's own text, or "error:<code>" for a code without one.
    static std::string showErrorMsg(int code);
};

}  // namespace zf200

#pragma once
// The texts of the Corva reader's reply status codes, shown when a read fails with one.
#include <cstdint>

// The text of a non-zero status byte; "未知错误" for a code without one.
const char* corvaStatusText(uint8_t status);

#pragma once
// The Poseey reader's error codes and their messages.
#include <string>

namespace poseey {

// The message of a reader error code; an empty text for codes without one.
std::string poseeyErrorMessage(int code);

}  // namespace poseey

#pragma once
// Shuffles for the security keypad's digit keys.
#include "platform/foundation/Value.h"

class ArrayShuffling {
public:
    // A shuffled copy.
    static fnd::Array shuffledArray(const fnd::Array& array);
    // For each index i in turn, exchanges it with j = random mod (n - 1) when j differs. One element
    // stays where it is.
    static void shuffle(fnd::Array& array);
};

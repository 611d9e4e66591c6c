#pragma once
// Shuffles for the security keypad's digit keys.
#include "platform/foundation/Value.h"

class ArrayShuffling {
public:
    // A shuffled copy.
    static fnd::Array shuffledArray(const fnd::Array& array);
    // Fisher–Yates: every order equally likely, drawn from the shared generator.
    static void shuffle(fnd::Array& array);
};

/*
 * Shuffles from the back: each slot swaps with a random one at or before it, so settled slots are
 * not touched again.
 */
#include "protocol/ArrayShuffling.h"

#include <utility>

#include "platform/foundation/Random.h"

fnd::Array ArrayShuffling::shuffledArray(const fnd::Array& array) {
    fnd::Array copy = array;
    shuffle(copy);
    return copy;
}

void ArrayShuffling::shuffle(fnd::Array& array) {
    for (size_t i = array.size(); i > 1; --i) {
        const size_t j = fnd::Random::shared().uniform(uint32_t(i));
        if (j != i - 1) std::swap(array[i - 1], array[j]);
    }
}

#include "protocol/ArrayShuffling.h"

#include <utility>

#include "platform/foundation/Random.h"

fnd::Array ArrayShuffling::shuffledArray(const fnd::Array& array) {
    fnd::Array copy = array;
    shuffle(copy);
    return copy;
}

void ArrayShuffling::shuffle(fnd::Array& array) {
    const size_t n = array.size();
    if (n < 2) return;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = fnd::Random::shared().next32() % (n - 1);
        if (j != i) std::swap(array[i], array[j]);
    }
}

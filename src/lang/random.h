#pragma once

#include <algorithm>
#include <random>

namespace lang {

// The process's one default generator, seeded by the system; every shuffle draws from it.
std::mt19937_64& random_engine();

// Uniformly random permutation of the whole list (Fisher–Yates).
template <class Container>
void shuffle(Container& items) {
    std::shuffle(items.begin(), items.end(), random_engine());
}

}  // namespace lang

// Descriptors the BBS handed down: they belong to the BBS and its driver,
// and are passed on to every child unchanged; every other descriptor of
// ours is closed on exec.
#pragma once

#include <vector>

namespace trevask {

// The open descriptors from 3 up that the program was started with, in
// ascending order. Call it first thing, before the program opens anything.
std::vector<int> inherited_descriptors();

}  // namespace trevask

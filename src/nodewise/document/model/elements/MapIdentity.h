#pragma once

#include <cstdint>

// Identities of nodes and relations: one counter for the whole process, shared by both kinds,
// starting at 0. Identities live for one run of the program; map files do not store them.

// Returns the counter's value and advances it.
std::int64_t NewElementID();
// The value the next NewElementID will return.
std::int64_t PeekNextElementID();
// Makes sure that NewElementID never returns ID or any identity below it (an identity handed out
// as the largest plus one of a map must not come again from the counter).
void ReserveElementID(std::int64_t ID);

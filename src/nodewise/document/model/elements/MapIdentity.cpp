#include "MapIdentity.h"

namespace {
// The document lives on the user-interface thread only.
std::int64_t NextID = 0;
} // namespace

std::int64_t NewElementID() {
  return NextID++;
}

std::int64_t PeekNextElementID() {
  return NextID;
}

void ReserveElementID(std::int64_t ID) {
  if (NextID <= ID)
    NextID = ID + 1;
}

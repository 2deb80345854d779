#pragma once

// The table remapping of a paste.

#include <cstdint>
#include <deque>

// One table of the copy buffer and the new table its cells go to in a paste, with the range of
// rows and columns the pasted cells cover.
struct TTabID {
  std::int32_t OldID = -1;
  std::int32_t NewID = -1;
  std::int32_t MinC = 2147483647;
  std::int32_t MaxC = -2147483647;
  std::int32_t MinR = 2147483647;
  std::int32_t MaxR = -2147483647;
};

class TTabIDs {
public:
  TTabID* Add(std::int32_t OldID, std::int32_t NewID);
  // The record whose OldID (NewID) matches, or null.
  TTabID* GetNewID(std::int32_t OldID);
  TTabID* GetOldID(std::int32_t NewID);
  const std::deque<TTabID>& Items() const { return FItems; }

private:
  std::deque<TTabID> FItems; // records stay where they are as more are added
};

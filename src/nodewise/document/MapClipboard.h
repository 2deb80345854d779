#pragma once

// The copy buffer shared by every open map, the table remapping of a paste, and the report of a
// clipboard picture that cannot be read.

#include <cstdint>
#include <functional>
#include <deque>

class TSituation;

// The process-wide copy buffer: empty at start-up, replaced by every copy. It is attached to a
// map only while a copy or a paste runs, so closing the map it came from leaves it intact.
TSituation& CopyBuffer();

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

// Localised texts of the message shown when a pasted picture cannot be read.
inline constexpr int PictureErrorTitleID = 3;
inline constexpr int PictureErrorMessageID = 6;

// Told when a picture on the clipboard cannot be read, so that the program around the document
// can show its exclamation box (TitleID, MessageID above, an OK button). Unset: nothing is shown.
void SetPictureErrorReporter(std::function<void(int TitleID, int MessageID)> Reporter);

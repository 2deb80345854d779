#pragma once

// The preference record of the map editor. One current copy (UserParams) is read by everything
// that needs a preference at the moment it needs it, so that a change applies to the next node,
// relation, text or publication; DefaultUserParams holds the built-in values and never changes.

#include "MapTypes.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// Rich-text publishing of a map.
struct TPublishParams {
  bool MapTitle = true;
  bool MapImage = true;
  bool MapProperties = true;
  bool Objects = true;
  bool Relations = true;
  bool DeepContents = true;
  bool ExtLinks = true;
  bool SimpleStyle = false;
  bool ShowParaNum = false;
  std::int32_t ImageSize = 50;
  // 0 none, 1 the file's associated program, 2 the word processor, 3 another program.
  std::int32_t RtfViewer = 1;
  QString RTFOtherFileName; // the viewer program for 2 and 3

  bool operator==(const TPublishParams&) const = default;
};

struct TSpellCheckParams {
  bool SpellCheck = true;
  QString LangCode = DefaultLangCode; // spelling language, also the language of new nodes
  bool WideSearch = true;             // widened keyword search of the image library

  bool operator==(const TSpellCheckParams&) const = default;
};

// Which internet search commands are shown.
struct TInetSearchParams {
  bool Flickr = true;
  bool WikiIT = true;
  bool WikiEN = true;
  bool WikiFR = false;
  bool WikiES = false;
  bool WikiGE = false;
  bool GoogleImg = true;
  bool Google = false;
  bool YouTubeIT = true;

  bool operator==(const TInetSearchParams&) const = default;
};

struct TMiscParams {
  bool CustomCursors = true;
  bool PreciseCapture = false;
  bool QuickInsert = true;

  bool operator==(const TMiscParams&) const = default;
};

inline constexpr int PubStyleCount = 8;

struct TUserParams {
  TObjParams MapObj;     // look of a new node
  TArrowParams Arrow;    // look of a new relation
  TTextParams TextTitle; // node titles
  TTextParams TextDeep;  // deep texts
  TTextParams TextArrow; // relation titles
  TPublishParams Publish;
  std::array<TTextParams, PubStyleCount> PubStyles; // publishing paragraph styles 1 to 8
  TSpellCheckParams SpellCheck;
  TInetSearchParams InetSearch;
  TMiscParams Misc;
  std::int32_t ObjWidth = 12000; // size of a new node, map units
  std::int32_t ObjHeight = 8000;
  std::int32_t ChildDist = 6000; // distance of a new child from its parent, map units
  QStringList LastFiles;         // recent files

  bool operator==(const TUserParams&) const = default;
};

// The built-in values.
TUserParams MakeDefaultUserParams();

extern const TUserParams DefaultUserParams;

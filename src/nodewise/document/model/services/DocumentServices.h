#pragma once

// What a map document takes from the program around it. A map is given one TDocumentServices
// when it is made (TMap's constructor, or TMap::SetServices later); its nodes and relations reach
// the services through their map. The window layer fills one value at start-up (the login name,
// the image library, its message boxes, the system clipboard, one shared copy buffer) and hands
// it to every map it makes; a test, a command-line tool or a second window can give a map a
// services value of its own.
//
// Every member is optional: an unset member behaves as a neutral program would (no author, no
// image file found, no message shown, an empty clipboard, a copy buffer private to the map), so
// that a map without services works on its own. Callbacks are called on the thread that uses
// the map (see TMap.h) and must not destroy the map that calls them.

#include <QString>

#include <functional>
#include <memory>

class QMimeData;
class TCairoImage;
class TPicture;
class TSituation;
struct TMapFileStatus;
struct TUserParams;

// The image library as seen by nodes that load an image by file name.
struct TImageLibrary {
  std::function<bool(const QString& FileName)> FileExists;
  // Loads a bitmap, GIF, JPEG or metafile picture.
  std::function<bool(TPicture& Picture, const QString& FileName)> LoadVCLFile;
  // Loads a PNG or SVG picture.
  std::function<bool(TCairoImage& Image, const QString& FileName)> LoadCairoFile;
  // The image is a frame to write inside: nodes showing it put their title inside it.
  std::function<bool(const QString& FileName)> GetBorder;
};

// Localised texts of the message shown when a pasted picture cannot be read.
inline constexpr int PictureErrorTitleID = 3;
inline constexpr int PictureErrorMessageID = 6;

struct TDocumentServices {
  // The name of the logged-in user: the author of new maps. Unset: no author.
  std::function<QString()> UserName;

  // Nodes that name an image file load it through the library. A member left empty: no file is
  // found and nothing is loaded, so a node keeps its image file name without an image.
  TImageLibrary ImageLibrary;

  // Told about a failed TMap::LoadFromFile with ShowErrors, so that the program can show its
  // message box (not for a missing file or a newer version, which the caller checks with
  // CheckMapFile first). Unset: nothing is shown.
  std::function<void(const TMapFileStatus& Status)> MapFileError;

  // Told when a picture on the clipboard cannot be read, so that the program can show its
  // exclamation box (PictureErrorTitleID, PictureErrorMessageID, an OK button). Unset: nothing
  // is shown.
  std::function<void(int TitleID, int MessageID)> PictureError;

  // What the system clipboard holds now (TMap::Paste); null when it holds nothing. The window
  // layer answers QGuiApplication::clipboard()->mimeData(). Unset: the clipboard is empty.
  std::function<const QMimeData*()> ClipboardContent;

  // The copy buffer that copies of map content go to and pastes come from, shared by the maps of
  // one program so that content moves between windows. Its elements are attached to no map
  // between a copy and a paste, so closing the map they came from leaves them intact. Null: the
  // map makes a buffer of its own on its first copy or paste.
  std::shared_ptr<TSituation> CopyBuffer;

  // The user's preferences that new nodes, relations and children take (sizes, looks, the
  // language of new relations); owned by the program, which outlives its maps, and read at the
  // moment an element is made. Null: the built-in values (DefaultUserParams).
  const TUserParams* Options = nullptr;
};

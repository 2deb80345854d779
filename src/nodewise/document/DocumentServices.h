#pragma once

// Process-wide services the map document takes from the program around it. Each has a neutral
// default so that the document works on its own (tests, command-line tools).

#include <QString>

#include <functional>

class TPicture;
class TCairoImage;

// The name of the logged-in user; the author of new maps.
QString CurrentUserName();
void SetCurrentUserName(const QString& Name);

// The image library as seen by nodes that load an image by file name. The library registers
// itself at start-up; until then (or for a member left empty) no file is found and nothing is
// loaded, so a node keeps its image file name without an image.
struct TImageLibrary {
  std::function<bool(const QString& FileName)> FileExists;
  // Loads a bitmap, GIF, JPEG or metafile picture.
  std::function<bool(TPicture& Picture, const QString& FileName)> LoadVCLFile;
  // Loads a PNG or SVG picture.
  std::function<bool(TCairoImage& Image, const QString& FileName)> LoadCairoFile;
  // The image is a frame to write inside: nodes showing it put their title inside it.
  std::function<bool(const QString& FileName)> GetBorder;
};

void SetImageLibrary(TImageLibrary Library);
const TImageLibrary& ImageLibrary();

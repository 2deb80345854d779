/*
 * Wraps the picture library and the keyword lists into the set of functions the document calls.
 * Each lambda captures its object by reference, so the objects must outlive the returned value.
 */
#include "ImageLibraryServices.h"

#include "TCategories.h"
#include "TClipart.h"

TImageLibrary MakeImageLibrary(const TClipart& Clipart, const TCategories& Categories) {
  TImageLibrary library;
  library.FileExists = [&Clipart](const QString& FileName) { return Clipart.FileExists(FileName); };
  library.LoadVCLFile = [&Clipart](TPicture& Picture, const QString& FileName) {
    return Clipart.LoadVCLFile(Picture, FileName);
  };
  library.LoadCairoFile = [&Clipart](TCairoImage& Image, const QString& FileName) {
    return Clipart.LoadCairoFile(Image, FileName);
  };
  library.GetBorder = [&Categories](const QString& FileName) {
    return Categories.GetBorder(FileName);
  };
  return library;
}

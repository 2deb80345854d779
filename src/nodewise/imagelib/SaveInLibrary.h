#pragma once

// Saving pictures into the user's library and taking them out again, without the window that
// asks: the window collects the name, folder, Border flag and keywords, asks before overwriting,
// writes the picture file itself (the node's picture knows its bytes), then calls
// RegisterInLibrary. Keywords go into list 0, the user's own.

#include <QString>
#include <QStringList>

#include <optional>

class TCategories;
class TClipart;

// A picture's file name without folder and extension, and its extension with the dot.
struct TLibraryImageName {
  QString BaseName;
  QString Extension;
};
TLibraryImageName SplitLibraryImageName(const QString& ImagePath);

// A name the user may give a picture: not empty, and nothing that would make it a path (no
// folder separators, not "." or "..", no control characters).
bool IsValidLibraryName(const QString& Name);

// Where a picture named Name with extension Extension is saved: in PersonalImagesDir itself when
// Category is empty, else in its sub-folder Category. Empty when the name or the category is not
// a valid name.
QString SaveInLibraryTarget(const QString& PersonalImagesDir, const QString& Category,
                            const QString& Name, const QString& Extension);

// Files the picture saved at Target under its name (upper-cased, main keyword, with Border) and
// under each of Keywords (alternate keywords), after removing every earlier keyword of Target;
// marks its cached thumbnail for rebuilding.
void RegisterInLibrary(TCategories& Categories, TClipart& Clipart, const QString& Target,
                       const QString& Name, bool Border, const QStringList& Keywords);

// The keywords the modify window lists for a picture: every keyword of any list that refers to
// it, upper-cased, except the picture's own name.
QStringList LibraryImageKeywords(const TCategories& Categories, const QString& ImagePath);

// A keyword typed into the keyword list: trimmed and upper-cased, or nothing when it is empty or
// another entry (other than the one at ReplacingIndex) already equals it.
std::optional<QString> AcceptLibraryKeyword(const QStringList& Listed, const QString& Typed,
                                            int ReplacingIndex = -1);

// Takes a personal picture out of the library: every keyword reference, the file and its cached
// thumbnail. Only personal pictures (absolute paths of existing files) are deleted; false
// otherwise or when the file could not be removed (its keywords are then kept).
bool DeletePersonalImage(TCategories& Categories, const TClipart& Clipart,
                         const QString& ImagePath);

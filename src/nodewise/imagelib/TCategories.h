#pragma once

// The keyword lists of the program, in search order: position 0 the user's own list, position 1
// the shared list beside the program ("clipart.ini", or "clipart-eng.ini" for English searches).

#include "TKeyList.h"

#include <cstdint>
#include <memory>
#include <vector>

class TCategories {
public:
  std::vector<std::unique_ptr<TKeyList>> KeyLists;

  // Reads a list file and puts it at SearchOrder (appended when SearchOrder is negative or past
  // the end). A missing file gives an empty list that SaveIni writes once something is inserted.
  void LoadKeyList(int SearchOrder, const QString& FileName);
  void FreeKeyList(int SearchOrder);

  // Removes the image (compared without regard to case) from every list.
  void DeleteFileName(const QString& FileName);
  // Inserts into the list at ListIndex; nothing happens when there is no such list.
  void Insert(int ListIndex, const QString& KeyWord, const QString& Image, bool MainKey,
              bool Border);

  // Runs the search in every list in search order, up to MaxElem images from each, and appends
  // each list's result to aImgList (an image found in two lists is listed twice).
  void GetImageList(const QStringList& KeyWordList, int MaxElem, QStringList& aImgList,
                    const TSearchOptions& Options) const;

  // The Border flag of the first record of Image (trimmed, without regard to case) in list, key
  // and image order; false when no list holds it.
  bool GetBorder(const QString& Image) const;

  // Appends to aList, once each (trimmed, without regard to case), the keywords of the list at
  // KeyListIndex that hold FileName; GetAllFileReferences looks in every list.
  void GetFileReferences(int KeyListIndex, const QString& FileName, QStringList& aList) const;
  void GetAllFileReferences(const QString& FileName, QStringList& aList) const;

  // Saves every modified list; false when one of them could not be written (it stays modified).
  bool SaveIni();

private:
  // Border flags by upper-cased image path, built when first asked and again after any list
  // changed (a map of many picture nodes asks once per node).
  mutable QHash<QString, bool> FBorders;
  mutable bool FBordersValid = false;
  mutable std::vector<std::pair<const TKeyList*, std::uint64_t>> FBordersState;
};

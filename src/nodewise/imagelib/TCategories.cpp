/*
 * Holds the keyword lists in search order and passes edits and searches on to them. Every change
 * made through this class clears FBordersValid. GetBorder also compares each list's pointer and
 * Generation with the snapshot from its last rebuild, so that changes made directly on a TKeyList
 * are noticed as well.
 */
#include "TCategories.h"

void TCategories::LoadKeyList(int SearchOrder, const QString& FileName) {
  auto list = std::make_unique<TKeyList>(TKeyList::Load(FileName));
  if (SearchOrder < 0 || SearchOrder >= int(KeyLists.size()))
    KeyLists.push_back(std::move(list));
  else
    KeyLists.insert(KeyLists.begin() + SearchOrder, std::move(list));
  FBordersValid = false;
}

void TCategories::FreeKeyList(int SearchOrder) {
  if (SearchOrder < 0 || SearchOrder >= int(KeyLists.size()))
    return;
  KeyLists.erase(KeyLists.begin() + SearchOrder);
  FBordersValid = false;
}

void TCategories::DeleteFileName(const QString& FileName) {
  for (auto& list : KeyLists)
    list->DeleteFileName(FileName);
  FBordersValid = false;
}

void TCategories::Insert(int ListIndex, const QString& KeyWord, const QString& Image, bool MainKey,
                         bool Border) {
  if (ListIndex < 0 || ListIndex >= int(KeyLists.size()))
    return;
  KeyLists[ListIndex]->Insert(KeyWord, Image, MainKey, Border);
  FBordersValid = false;
}

void TCategories::GetImageList(const QStringList& KeyWordList, int MaxElem, QStringList& aImgList,
                               const TSearchOptions& Options) const {
  QStringList found;
  for (const auto& list : KeyLists) {
    list->GetImageList(KeyWordList, MaxElem, found, Options);
    // Each list is capped at MaxElem on its own, so the total can reach MaxElem times the number
    // of lists.
    aImgList.append(found);
  }
}

bool TCategories::GetBorder(const QString& Image) const {
  std::vector<std::pair<const TKeyList*, std::uint64_t>> state;
  for (const auto& list : KeyLists)
    state.emplace_back(list.get(), list->Generation());
  // A list whose Generation changed, or a different list at the same position, forces a rebuild
  // even while FBordersValid is still true.
  if (!FBordersValid || state != FBordersState) {
    // Walking backwards leaves the first record of each image in the table.
    FBorders.clear();
    for (auto l = KeyLists.rbegin(); l != KeyLists.rend(); ++l) {
      const auto& keys = (*l)->Keys();
      for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
        for (auto i = k->Images.rbegin(); i != k->Images.rend(); ++i)
          FBorders.insert(i->name.trimmed().toUpper(), i->Border);
      }
    }
    FBordersValid = true;
    FBordersState = std::move(state);
  }
  // An image that no list holds gives false.
  return FBorders.value(Image.trimmed().toUpper(), false);
}

void TCategories::GetFileReferences(int KeyListIndex, const QString& FileName,
                                    QStringList& aList) const {
  if (KeyListIndex < 0 || KeyListIndex >= int(KeyLists.size()))
    return;
  for (const TKey& key : KeyLists[KeyListIndex]->Keys()) {
    const bool holds = std::any_of(key.Images.begin(), key.Images.end(), [&](const TImg& i) {
      return i.name.compare(FileName, Qt::CaseInsensitive) == 0;
    });
    if (!holds)
      continue;
    // Duplicates are found by comparing trimmed keywords without regard to case, but the keyword
    // is appended as stored, untrimmed.
    const QString word = key.KeyWord.trimmed();
    const bool listed = std::any_of(aList.begin(), aList.end(), [&](const QString& s) {
      return s.trimmed().compare(word, Qt::CaseInsensitive) == 0;
    });
    if (!listed)
      aList.append(key.KeyWord);
  }
}

// All lists share aList and are visited in order, so a keyword held by two lists appears once,
// spelled as in the earlier list.
void TCategories::GetAllFileReferences(const QString& FileName, QStringList& aList) const {
  for (int i = 0; i < int(KeyLists.size()); ++i)
    GetFileReferences(i, FileName, aList);
}

bool TCategories::SaveIni() {
  bool ok = true;
  for (auto& list : KeyLists)
    ok = list->SaveIni() && ok;
  return ok;
}

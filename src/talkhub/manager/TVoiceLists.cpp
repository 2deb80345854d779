/*
 * Keeps two owned lists of plain records, languages and voices, appended in order and read back by
 * index. Both detailed add methods drop an item whose key is already present (the description for
 * languages, the name for voices), so the first one added wins.
 */
#include "TVoiceLists.h"

void TLanguagesList::AddLanguageInfo(const QString& aLanguage, const QString& aCountry,
                                     const QString& aDescription, bool aEnabled) {
  // A linear scan keyed only on the description, so a later item with the same description is
  // dropped even when its language, country or enabled flag differ.
  for (const auto& item : FItems)
    if (item->Description == aDescription)
      return;
  auto item = std::make_unique<TLanguageInfo>();
  item->Enabled = aEnabled;
  item->Language = aLanguage;
  item->Country = aCountry;
  item->Description = aDescription;
  FItems.push_back(std::move(item));
}

TLanguageInfo* TLanguagesList::GetLanguageInfo(int index) const {
  // Count() casts the size to int, so any index that passes this check also fits the size_t cast
  // below.
  if (index < 0 || index >= Count())
    return nullptr;
  return FItems[static_cast<size_t>(index)].get();
}

void TVoicesList::AddVoiceInfo(std::unique_ptr<TVoiceInfo> VoiceInfo) {
  // A null pointer is ignored. This path checks for no duplicate, so two records with the same
  // name can both be kept here.
  if (VoiceInfo)
    FItems.push_back(std::move(VoiceInfo));
}

void TVoicesList::AddVoiceInfoDetails(const QString& VoiceID, const QString& EngID,
                                      const QString& EngType, const QString& EngPath,
                                      const QString& Name, const QString& Gender,
                                      const QString& Vendor, const QString& Version,
                                      const QString& Alias, const QString& MotherTongue,
                                      const QString& MultiLanguage, const QString& Emotional) {
  // The name is the only key, so a second engine reporting a voice of the same name adds nothing.
  for (const auto& item : FItems)
    if (item->Name == Name)
      return;
  auto item = std::make_unique<TVoiceInfo>();
  item->ID = VoiceID;
  item->EngID = EngID;
  item->EngType = EngType;
  item->EngPath = EngPath;
  item->Name = Name;
  item->Gender = Gender;
  item->Vendor = Vendor;
  item->Version = Version;
  item->Alias = Alias;
  item->MotherTongue = MotherTongue;
  // Only the exact text "1" gives true; "true", " 1" or an empty string give false.
  item->MultiLanguage = MultiLanguage == QLatin1String("1");
  item->Emotional = Emotional == QLatin1String("1");
  FItems.push_back(std::move(item));
}

TVoiceInfo* TVoicesList::GetVoiceInfo(int index) const {
  if (index < 0 || index >= Count())
    return nullptr;
  return FItems[static_cast<size_t>(index)].get();
}

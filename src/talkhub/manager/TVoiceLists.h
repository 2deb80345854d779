#pragma once

// The plain records of the voice manager: the engine records in priority order, and the language
// and voice lists that the control panel shows.

#include <QString>

#include <memory>
#include <vector>

// One engine of the engine configuration, as the manager orders them (highest priority first).
struct TEngineInfo {
  QString engID;   // engine identifier
  QString engtype; // "SAPI5", "LAPI6" or "LAPI7"
  QString path;    // configured path
  bool loquendo = false;
  int priority = 0;
};

struct TLanguageInfo {
  bool Enabled = false;
  QString Language;    // two letters
  QString Country;     // two letters
  QString Description; // display name
};

// Owns its items.
class TLanguagesList {
public:
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  // Adds nothing when an item with the same description is there.
  void AddLanguageInfo(const QString& aLanguage, const QString& aCountry,
                       const QString& aDescription, bool aEnabled);
  // Null when the index is out of range.
  TLanguageInfo* GetLanguageInfo(int index) const;

private:
  std::vector<std::unique_ptr<TLanguageInfo>> FItems;
};

struct TVoiceInfo {
  QString ID, EngID, EngType, EngPath, Name, Gender, Vendor, Version, Alias, MotherTongue;
  bool MultiLanguage = false;
  bool Emotional = false;
};

// Owns its items.
class TVoicesList {
public:
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  void AddVoiceInfo(std::unique_ptr<TVoiceInfo> VoiceInfo);
  // "1" gives true for the two flags; adds nothing when an item with the same name is there.
  void AddVoiceInfoDetails(const QString& VoiceID, const QString& EngID, const QString& EngType,
                           const QString& EngPath, const QString& Name, const QString& Gender,
                           const QString& Vendor, const QString& Version, const QString& Alias,
                           const QString& MotherTongue, const QString& MultiLanguage,
                           const QString& Emotional);
  // Null when the index is out of range.
  TVoiceInfo* GetVoiceInfo(int index) const;

private:
  std::vector<std::unique_ptr<TVoiceInfo>> FItems;
};

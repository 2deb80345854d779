#pragma once

// The voice server's catalogue as the voice client reads it: the language entries (every
// "country" of every "language", in document order), their names, test messages and voices, and
// the voices' details. The document is outside input: every lookup walks the elements and never
// builds an XPath expression out of a value; a missing element gives an empty result.

#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include <memory>
#include <vector>

class TVoiceCatalogue {
public:
  // Null when the text does not parse or has no "VoiceMgr" root.
  static std::unique_ptr<TVoiceCatalogue> Parse(const QString& Text);

  QString Text() const { return FText; }
  int Count() const { return int(FEntries.size()); }
  // "it-IT" of entry Index; empty out of range.
  QString Code(int Index) const;
  // The display name for the interface pair (see GetLanguageDescription).
  QString Name(int Index, const QString& UILang, const QString& UICountry) const;
  QString TestMessage(int Index) const;
  // The entry of an exact code; -1 when none.
  int IndexOfCode(const QString& Code) const;
  // The country node of a code, or its language's default country; null when neither exists.
  pugi::xml_node CountryOf(const QString& Lang, const QString& Country) const;
  // The entry whose country node that is; -1 when none.
  int IndexOfCountry(const pugi::xml_node& Country) const;
  // The code of the first description whose text is Name; empty when none.
  QString CodeOfName(const QString& Name) const;
  // Among the descriptions in the interface language, the index (in that list) and code of the
  // first whose text is Name; false when none.
  bool FindLocaleName(const QString& Name, const QString& UILang, int& Index, QString& Code) const;
  // Aliases of the voices listed for a code (its language's default country when the country is
  // not listed); an id without an alias in the voice list gives an empty name.
  QStringList VoiceNames(const QString& Code) const;
  // The voice element whose "alias" is Alias; null when none.
  pugi::xml_node VoiceByAlias(const QString& Alias) const;

private:
  QString FText;
  pugi::xml_document FDoc;
  std::vector<pugi::xml_node> FEntries; // the country nodes
};

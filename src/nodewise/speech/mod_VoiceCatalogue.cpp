/*
 * Parses the voice server's XML catalogue once and answers lookups by walking its elements. Parse
 * keeps both the text and a copy of the document, then lists every "country" of every "language"
 * in document order; that list's positions are the entry indexes all other methods take and
 * return. A code is built from the language id and the country id, and voices are found through a
 * country's "voices" list and the document's top-level voice list.
 */
#include "mod_VoiceCatalogue.h"

#include <mod_VoiceCommon.h>

#include <cstring>

namespace {

// True only when the "default" attribute is exactly "1"; a missing attribute gives an empty value
// and so false.
bool IsDefault(const pugi::xml_node& Node) {
  return std::strcmp(Node.attribute("default").value(), "1") == 0;
}

// The language id comes from the parent element, e.g. language "it" with country "IT" gives
// "it-IT".
QString CodeOfCountry(const pugi::xml_node& Country) {
  return GetAttribute(Country.parent(), "id") + QLatin1Char('-') + GetAttribute(Country, "id");
}

} // namespace

std::unique_ptr<TVoiceCatalogue> TVoiceCatalogue::Parse(const QString& Text) {
  TXMLDocumentPtr doc = LoadXMLFromString(Text);
  if (!doc || !doc->child("VoiceMgr"))
    return nullptr;
  auto result = std::unique_ptr<TVoiceCatalogue>(new TVoiceCatalogue);
  result->FText = Text;
  result->FDoc.reset(*doc);
  // Entries are collected from the member document after reset, so the stored nodes belong to the
  // document the catalogue keeps and not to the temporary one.
  const pugi::xml_node languages = result->FDoc.child("VoiceMgr").child("languages");
  for (pugi::xml_node l = languages.child("language"); l; l = l.next_sibling("language"))
    for (pugi::xml_node c = l.child("country"); c; c = c.next_sibling("country"))
      result->FEntries.push_back(c);
  return result;
}

QString TVoiceCatalogue::Code(int Index) const {
  if (Index < 0 || Index >= Count())
    return {};
  return CodeOfCountry(FEntries[size_t(Index)]);
}

QString TVoiceCatalogue::Name(int Index, const QString& UILang, const QString& UICountry) const {
  if (Index < 0 || Index >= Count())
    return {};
  return GetLanguageDescription(FEntries[size_t(Index)], UILang, UICountry);
}

QString TVoiceCatalogue::TestMessage(int Index) const {
  if (Index < 0 || Index >= Count())
    return {};
  return GetChildText(FEntries[size_t(Index)], "test_message", xtkBoth);
}

// Rebuilds each entry's code in turn, so a lookup costs one pass over all entries.
int TVoiceCatalogue::IndexOfCode(const QString& Code) const {
  for (int i = 0; i < Count(); ++i)
    if (this->Code(i) == Code)
      return i;
  return -1;
}

// Only the first language whose id matches is searched; an exact country match is returned even
// after a default was seen.
pugi::xml_node TVoiceCatalogue::CountryOf(const QString& Lang, const QString& Country) const {
  const pugi::xml_node languages = FDoc.child("VoiceMgr").child("languages");
  for (pugi::xml_node l = languages.child("language"); l; l = l.next_sibling("language")) {
    if (GetAttribute(l, "id") != Lang)
      continue;
    pugi::xml_node byDefault;
    for (pugi::xml_node c = l.child("country"); c; c = c.next_sibling("country")) {
      if (GetAttribute(c, "id") == Country)
        return c;
      // The first country marked default is kept, and it is returned only when no country id
      // matches.
      if (!byDefault && IsDefault(c))
        byDefault = c;
    }
    return byDefault;
  }
  return {};
}

int TVoiceCatalogue::IndexOfCountry(const pugi::xml_node& Country) const {
  for (int i = 0; i < Count(); ++i)
    if (FEntries[size_t(i)] == Country)
      return i;
  return -1;
}

// Descriptions of every interface language are compared, and the first match in document order
// wins.
QString TVoiceCatalogue::CodeOfName(const QString& Name) const {
  for (const pugi::xml_node& c : FEntries)
    for (pugi::xml_node d = c.child("description"); d; d = d.next_sibling("description"))
      if (GetNodeText(d, xtkText) == Name)
        return CodeOfCountry(c);
  return {};
}

bool TVoiceCatalogue::FindLocaleName(const QString& Name, const QString& UILang, int& Index,
                                     QString& Code) const {
  // n counts only descriptions in UILang that did not match, so Index is a position in that list:
  // with three entries each holding one UILang description and Name matching the third, Index is
  // 2.
  int n = 0;
  for (const pugi::xml_node& c : FEntries) {
    for (pugi::xml_node d = c.child("description"); d; d = d.next_sibling("description")) {
      if (GetAttribute(d, "lang") != UILang)
        continue;
      if (GetNodeText(d, xtkText) == Name) {
        Index = n;
        Code = CodeOfCountry(c);
        return true;
      }
      ++n;
    }
  }
  return false;
}

QStringList TVoiceCatalogue::VoiceNames(const QString& Code) const {
  QStringList names;
  // The code is split by fixed positions, "it-IT" giving "it" and "IT".
  const pugi::xml_node country = CountryOf(Code.mid(0, 2), Code.mid(3, 2));
  for (pugi::xml_node v = country.child("voices").child("voice"); v; v = v.next_sibling("voice"))
    names << GetVoiceAlias(FDoc, GetAttribute(v, "id"));
  return names;
}

pugi::xml_node TVoiceCatalogue::VoiceByAlias(const QString& Alias) const {
  // An empty alias returns null at once, so it never matches a voice.
  if (Alias.isEmpty())
    return {};
  const pugi::xml_node voices = FDoc.child("VoiceMgr").child("voices");
  for (pugi::xml_node v = voices.child("voice"); v; v = v.next_sibling("voice"))
    if (GetChildText(v, "alias", xtkBoth) == Alias)
      return v;
  return {};
}

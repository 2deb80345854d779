/*
 * Turns speech markup into segments one at a time as Next is called. Next looks for the first "<"
 * that ReadTag accepts as a VOICE, RATE, PITCH, VOLUME or SILENCE element, returns the text before
 * it as one segment in the current state, and on the following call hands the tag to Apply. Apply
 * keeps FState and the stack FOpen of states saved by open elements, so a closing tag brings back
 * what its element found. Only SILENCE yields a segment of its own.
 */
#include "SpMarkup.h"

#include <algorithm>

namespace {

bool IsSpace(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
         c == QLatin1Char('\n');
}

bool IsAsciiLetter(QChar c) {
  const ushort u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// A whole number with optional sign and surrounding white space; very long numbers saturate.
bool ReadInt(const QString& Text, int& Value) {
  const QString t = Text.trimmed();
  int i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
    negative = t[i] == QLatin1Char('-');
    ++i;
  }
  if (i >= t.size())
    return false;
  long long v = 0;
  for (; i < t.size(); ++i) {
    const ushort u = t[i].unicode();
    if (u < '0' || u > '9')
      return false;
    // The cap of 1000000000 keeps v*10 from overflowing and the result within int; callers then
    // clamp to their own ranges, so "99999999999" acts as the top of the range.
    v = std::min<long long>(v * 10 + (u - '0'), 1000000000LL);
  }
  Value = static_cast<int>(negative ? -v : v);
  return true;
}

} // namespace

// Only the rate is clamped here; pitch starts at 0 and level at 100. Text and Tokens are held by
// reference and must outlive the reader.
TSpMarkupReader::TSpMarkupReader(const QString& Text, int Voice, int Rate,
                                 const std::vector<TSpVoiceToken>& Tokens)
    : FText(Text), FTokens(Tokens), FState{Voice, std::clamp(Rate, SpMinRate, SpMaxRate), 0, 100} {}

// At is the position of a "<". Any failure returns false, and that "<" is then read as text. For
// example "<Rate speed='3'/>" gives tkRate, Empty, Value "3" and End just past the ">".
bool TSpMarkupReader::ReadTag(int At, TTag& Tag) const {
  const auto n = static_cast<int>(FText.size());
  int i = At + 1;
  Tag = TTag();
  if (i < n && FText[i] == QLatin1Char('/')) {
    Tag.Closing = true;
    ++i;
  }
  const int nameStart = i;
  while (i < n && i - nameStart <= 8 && IsAsciiLetter(FText[i]))
    ++i;
  const QString name = FText.mid(nameStart, i - nameStart).toUpper();
  const char* attribute = nullptr;
  const char* alternative = nullptr;
  if (name == QLatin1String("VOICE")) {
    Tag.Kind = tkVoice;
    attribute = "REQUIRED";
  } else if (name == QLatin1String("RATE")) {
    Tag.Kind = tkRate;
    attribute = "SPEED";
    alternative = "ABSSPEED";
  } else if (name == QLatin1String("PITCH")) {
    Tag.Kind = tkPitch;
    attribute = "MIDDLE";
    alternative = "ABSMIDDLE";
  } else if (name == QLatin1String("VOLUME")) {
    Tag.Kind = tkVolume;
    attribute = "LEVEL";
  } else if (name == QLatin1String("SILENCE")) {
    Tag.Kind = tkSilence;
    attribute = "MSEC";
  } else {
    return false;
  }
  bool first = true;
  while (true) {
    const int beforeSpace = i;
    while (i < n && IsSpace(FText[i]))
      ++i;
    if (i >= n)
      return false;
    const QChar c = FText[i];
    if (c == QLatin1Char('>')) {
      Tag.End = i + 1;
      return true;
    }
    if (c == QLatin1Char('/')) {
      if (Tag.Closing || i + 1 >= n || FText[i + 1] != QLatin1Char('>'))
        return false;
      Tag.Empty = true;
      Tag.End = i + 2;
      return true;
    }
    // An attribute: closing tags have none, and a name must be set apart from what precedes it.
    if (Tag.Closing || (first && i == beforeSpace) || !IsAsciiLetter(c))
      return false;
    first = false;
    const int attrStart = i;
    while (i < n && i - attrStart <= 16 && (IsAsciiLetter(FText[i]) || FText[i] == '_'))
      ++i;
    const QString attr = FText.mid(attrStart, i - attrStart).toUpper();
    while (i < n && IsSpace(FText[i]))
      ++i;
    if (i >= n || FText[i] != QLatin1Char('='))
      return false;
    ++i;
    while (i < n && IsSpace(FText[i]))
      ++i;
    if (i >= n || (FText[i] != QLatin1Char('"') && FText[i] != QLatin1Char('\'')))
      return false;
    const QChar quote = FText[i++];
    const int valueStart = i;
    // A value stops at "<", so a tag never reads past the next "<", and a value holding one fails
    // the tag.
    while (i < n && FText[i] != quote && FText[i] != QLatin1Char('<'))
      ++i;
    if (i >= n || FText[i] != quote)
      return false;
    // Other attributes are parsed and ignored; if the element's own attribute appears twice, the
    // last one wins.
    if (attr == QLatin1String(attribute) || (alternative && attr == QLatin1String(alternative))) {
      Tag.Value = FText.mid(valueStart, i - valueStart);
      Tag.HasValue = true;
    }
    ++i;
  }
}

// SILENCE returns before FOpen is touched, so "</silence>" changes nothing. A value such as
// msec="-5" clamps to 0 and gives no segment.
bool TSpMarkupReader::Apply(const TTag& Tag, TSpSegment& Segment) {
  if (Tag.Kind == tkSilence) {
    int ms = 0;
    if (Tag.Closing || !Tag.HasValue || !ReadInt(Tag.Value, ms))
      return false;
    ms = std::clamp(ms, 0, SpMaxSilenceMs);
    if (ms == 0)
      return false;
    Segment = TSpSegment();
    Segment.SilenceMs = ms;
    Segment.Voice = FState.Voice;
    Segment.Rate = FState.Rate;
    Segment.Pitch = FState.Pitch;
    Segment.Level = FState.Level;
    return true;
  }
  if (Tag.Closing) {
    // The innermost open element of the same kind closes, along with any opened inside it and left
    // open; an unmatched closing tag is ignored.
    for (auto it = FOpen.rbegin(); it != FOpen.rend(); ++it) {
      if (it->Kind == Tag.Kind) {
        FState = it->Saved;
        FOpen.erase(std::next(it).base(), FOpen.end());
        break;
      }
    }
    return false;
  }
  // An empty element changes the state without saving it, so its effect lasts until an enclosing
  // element closes. An element without its attribute is still pushed.
  if (!Tag.Empty)
    FOpen.push_back({Tag.Kind, FState});
  if (!Tag.HasValue)
    return false;
  int v = 0;
  switch (Tag.Kind) {
  case tkVoice:
    // The first matching token wins; an unknown voice or an unreadable number leaves the state as
    // it is.
    for (size_t i = 0; i < FTokens.size(); ++i) {
      if (FTokens[i].Matches(Tag.Value)) {
        FState.Voice = static_cast<int>(i);
        break;
      }
    }
    break;
  case tkRate:
    if (ReadInt(Tag.Value, v))
      FState.Rate = std::clamp(v, SpMinRate, SpMaxRate);
    break;
  case tkPitch:
    if (ReadInt(Tag.Value, v))
      FState.Pitch = std::clamp(v, SpMinPitch, SpMaxPitch);
    break;
  case tkVolume:
    if (ReadInt(Tag.Value, v))
      FState.Level = std::clamp(v, 0, 100);
    break;
  case tkSilence:
    break;
  }
  return false;
}

bool TSpMarkupReader::Next(TSpSegment& Segment) {
  const auto n = static_cast<int>(FText.size());
  while (FPos < n) {
    // The first "<" from here that starts an element; the text before it is one segment.
    TTag tag;
    int tagAt = -1;
    for (qsizetype lt = FText.indexOf(QLatin1Char('<'), FPos); lt >= 0;
         lt = FText.indexOf(QLatin1Char('<'), lt + 1)) {
      if (ReadTag(static_cast<int>(lt), tag)) {
        tagAt = static_cast<int>(lt);
        break;
      }
    }
    const int runEnd = tagAt < 0 ? n : tagAt;
    // The same tag is found again at FPos on the next call and applied then.
    if (runEnd > FPos) {
      Segment = TSpSegment();
      Segment.Start = FPos;
      Segment.Length = runEnd - FPos;
      Segment.Voice = FState.Voice;
      Segment.Rate = FState.Rate;
      Segment.Pitch = FState.Pitch;
      Segment.Level = FState.Level;
      FPos = runEnd;
      return true;
    }
    FPos = tag.End;
    if (Apply(tag, Segment)) {
      Segment.Start = tagAt;
      return true;
    }
  }
  return false;
}

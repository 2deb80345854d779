/*
 * Maps the user preference record to and from an INI file through TIniFile, one section per group
 * of settings. LoadUserParams reads every key with the matching field of DefaultUserParams as its
 * fallback and clamps a few enumerated values. SaveUserParams writes the same keys under the same
 * names, so a key added to one function must also be added to the other. Text styles go through
 * ReadText and WriteText, colours through ColorToInt and IntToColor, and the internet switches
 * through the InternetKeys table; each is shared by both directions. The recent-file list is
 * capped at MaxRecentFiles both when read and when written.
 */
#include "OptionsFile.h"

#include "TIniFile.h"
#include "UserParams.h"

namespace {

// Section names shared by load and save; renaming one leaves values stored under the old name
// unread in existing files.
const QString SecMapObj = QStringLiteral("MapObj");
const QString SecArrow = QStringLiteral("Arrow");
const QString SecPublish = QStringLiteral("Publish");
const QString SecSpell = QStringLiteral("SpellCheck");
const QString SecMisc = QStringLiteral("Misc");
const QString SecInternet = QStringLiteral("Internet");
const QString SecRecent = QStringLiteral("Recent Files");

// The same cap applies when reading the Recent Files section and when writing it. TMapWorkspace
// keeps its own constant with the same value.
constexpr int MaxRecentFiles = 10;

// Colours are written as signed decimal integers of their 32 bits.
int ColorToInt(TColor c) {
  // A colour with all 32 bits set is written as -1, and IntToColor turns -1 back into the same
  // bits, so every value survives the round trip.
  return int(std::int32_t(c));
}
TColor IntToColor(int v) {
  return TColor(std::uint32_t(v));
}

// Fills p from section sec, each key falling back to the matching field of d. Style is rebuilt
// only from the Bold, Italic and Underline flags, so no other bit of d.Style reaches p. An
// Alignment outside taLeftJustify..taCenter is replaced by d.Alignment rather than stored.
void ReadText(const TIniFile& ini, const QString& sec, TTextParams& p, const TTextParams& d) {
  p.FontName = ini.ReadString(sec, QStringLiteral("FontName"), d.FontName);
  p.Size = ini.ReadInteger(sec, QStringLiteral("Size"), d.Size);
  const bool bold = ini.ReadBool(sec, QStringLiteral("Bold"), d.Style & fsBold);
  const bool italic = ini.ReadBool(sec, QStringLiteral("Italic"), d.Style & fsItalic);
  const bool underline = ini.ReadBool(sec, QStringLiteral("Underline"), d.Style & fsUnderline);
  p.Style =
      std::uint8_t((bold ? fsBold : 0) | (italic ? fsItalic : 0) | (underline ? fsUnderline : 0));
  p.UpperCase = ini.ReadBool(sec, QStringLiteral("UpperCase"), d.UpperCase);
  const int align = ini.ReadInteger(sec, QStringLiteral("Alignment"), d.Alignment);
  p.Alignment = std::uint8_t(align >= taLeftJustify && align <= taCenter ? align : d.Alignment);
  p.Foreground =
      IntToColor(ini.ReadInteger(sec, QStringLiteral("Foreground"), ColorToInt(d.Foreground)));
  p.Background =
      IntToColor(ini.ReadInteger(sec, QStringLiteral("Background"), ColorToInt(d.Background)));
}

// Writes the same keys ReadText reads. Style is split into three booleans, so only those three
// bits survive a save and reload.
void WriteText(TIniFile& ini, const QString& sec, const TTextParams& p) {
  ini.WriteString(sec, QStringLiteral("FontName"), p.FontName);
  ini.WriteInteger(sec, QStringLiteral("Size"), p.Size);
  ini.WriteBool(sec, QStringLiteral("Bold"), p.Style & fsBold);
  ini.WriteBool(sec, QStringLiteral("Italic"), p.Style & fsItalic);
  ini.WriteBool(sec, QStringLiteral("Underline"), p.Style & fsUnderline);
  ini.WriteBool(sec, QStringLiteral("UpperCase"), p.UpperCase);
  ini.WriteInteger(sec, QStringLiteral("Alignment"), p.Alignment);
  ini.WriteInteger(sec, QStringLiteral("Foreground"), ColorToInt(p.Foreground));
  ini.WriteInteger(sec, QStringLiteral("Background"), ColorToInt(p.Background));
}

// Publish styles are counted from one in the file: i = 0 gives section PubStyle1.
QString PubStyleSection(int i) {
  return QStringLiteral("PubStyle%1").arg(i + 1);
}

// Pairs an INI key with a pointer to a bool member of TInetSearchParams, so the load and save
// loops walk one list instead of naming each field twice.
struct TBoolKey {
  const char* Key;
  bool TInetSearchParams::*Field;
};

// Each internet search switch stored in the Internet section. A new bool field of
// TInetSearchParams is read and written only once it has an entry here.
const TBoolKey InternetKeys[] = {
    {"Flickr", &TInetSearchParams::Flickr},       {"WikiIT", &TInetSearchParams::WikiIT},
    {"WikiEN", &TInetSearchParams::WikiEN},       {"WikiFR", &TInetSearchParams::WikiFR},
    {"WikiES", &TInetSearchParams::WikiES},       {"WikiGE", &TInetSearchParams::WikiGE},
    {"GoogleImg", &TInetSearchParams::GoogleImg}, {"Google", &TInetSearchParams::Google},
    {"YouTubeIT", &TInetSearchParams::YouTubeIT},
};

} // namespace

QString OptionsFileName(const QString& UserDir) {
  return UserDir + QStringLiteral("/Options/options.ini");
}

// Only one-character values are converted. The digit '1' gives index 0 and en-US, and '3' gives
// index 2 and fr-FR, up to '8'. Any other single character, such as '0' or a letter, gives it-IT.
// Values of any other length pass through unchanged, so calling this again on its own result
// changes nothing.
QString UpgradeSpellLanguage(const QString& Value) {
  if (Value.size() != 1)
    return Value;
  static const char* const codes[] = {"en-US", "en-GB", "fr-FR", "de-DE",
                                      "es-ES", "pt-PT", "pt-BR", "la-LA"};
  const int n = Value.at(0).unicode() - '1';
  if (n >= 0 && n < 8)
    return QLatin1String(codes[n]);
  return QStringLiteral("it-IT");
}

// Fields of u that no key covers keep whatever they held before the call.
void LoadUserParams(TUserParams& u, const QString& File) {
  const TUserParams& d = DefaultUserParams;
  const TIniFile ini(File);

  u.ObjWidth = ini.ReadInteger(SecMapObj, QStringLiteral("ObjWidth"), d.ObjWidth);
  u.ObjHeight = ini.ReadInteger(SecMapObj, QStringLiteral("ObjHeight"), d.ObjHeight);
  u.ChildDist = ini.ReadInteger(SecMapObj, QStringLiteral("ChildDist"), d.ChildDist);
  u.MapObj.ObjType = ini.ReadInteger(SecMapObj, QStringLiteral("ObjType"), d.MapObj.ObjType);
  // An ObjType outside otImage..otTextOnly falls back to the default type.
  if (u.MapObj.ObjType < otImage || u.MapObj.ObjType > otTextOnly)
    u.MapObj.ObjType = d.MapObj.ObjType;
  u.MapObj.TextLayout =
      ini.ReadInteger(SecMapObj, QStringLiteral("TextLayout"), d.MapObj.TextLayout);
  // Unlike ObjType, an out-of-range TextLayout does not fall back to the default. tlHidden or
  // anything below it, and anything above tlAbove, becomes tlInside, so a hidden layout is never
  // loaded from the file.
  if (u.MapObj.TextLayout <= tlHidden || u.MapObj.TextLayout > tlAbove)
    u.MapObj.TextLayout = tlInside;
  u.MapObj.BrushColor = IntToColor(
      ini.ReadInteger(SecMapObj, QStringLiteral("BrushColor"), ColorToInt(d.MapObj.BrushColor)));
  u.MapObj.PenColor = IntToColor(
      ini.ReadInteger(SecMapObj, QStringLiteral("PenColor"), ColorToInt(d.MapObj.PenColor)));
  u.MapObj.PenWidth = ini.ReadInteger(SecMapObj, QStringLiteral("PenWidth"), d.MapObj.PenWidth);
  u.MapObj.ImageFile = ini.ReadString(SecMapObj, QStringLiteral("ImageFile"), d.MapObj.ImageFile);
  u.MapObj.CustomImg = ini.ReadBool(SecMapObj, QStringLiteral("CustomImg"), d.MapObj.CustomImg);
  u.MapObj.FrameImage = ini.ReadBool(SecMapObj, QStringLiteral("FrameImage"), d.MapObj.FrameImage);

  u.Arrow.ArrowType = ini.ReadInteger(SecArrow, QStringLiteral("ArrowType"), d.Arrow.ArrowType);
  u.Arrow.PenColor = IntToColor(
      ini.ReadInteger(SecArrow, QStringLiteral("PenColor"), ColorToInt(d.Arrow.PenColor)));
  u.Arrow.PenWidth = ini.ReadInteger(SecArrow, QStringLiteral("PenWidth"), d.Arrow.PenWidth);
  u.Arrow.DrawOver = ini.ReadBool(SecArrow, QStringLiteral("DrawOver"), d.Arrow.DrawOver);

  // Each text style has its own section; the publish styles use PubStyle1 up to PubStyle followed
  // by PubStyleCount.
  ReadText(ini, QStringLiteral("TextTitle"), u.TextTitle, d.TextTitle);
  ReadText(ini, QStringLiteral("TextDeep"), u.TextDeep, d.TextDeep);
  ReadText(ini, QStringLiteral("TextArrow"), u.TextArrow, d.TextArrow);
  for (int i = 0; i < PubStyleCount; ++i)
    ReadText(ini, PubStyleSection(i), u.PubStyles[size_t(i)], d.PubStyles[size_t(i)]);

  TPublishParams& p = u.Publish;
  const TPublishParams& dp = d.Publish;
  p.MapTitle = ini.ReadBool(SecPublish, QStringLiteral("MapTitle"), dp.MapTitle);
  p.MapImage = ini.ReadBool(SecPublish, QStringLiteral("MapImage"), dp.MapImage);
  p.MapProperties = ini.ReadBool(SecPublish, QStringLiteral("MapProperties"), dp.MapProperties);
  p.Objects = ini.ReadBool(SecPublish, QStringLiteral("Objects"), dp.Objects);
  p.Relations = ini.ReadBool(SecPublish, QStringLiteral("Relations"), dp.Relations);
  p.DeepContents = ini.ReadBool(SecPublish, QStringLiteral("DeepContents"), dp.DeepContents);
  p.ExtLinks = ini.ReadBool(SecPublish, QStringLiteral("ExtLinks"), dp.ExtLinks);
  p.SimpleStyle = ini.ReadBool(SecPublish, QStringLiteral("SimpleStyle"), dp.SimpleStyle);
  p.ShowParaNum = ini.ReadBool(SecPublish, QStringLiteral("ShowParaNum"), dp.ShowParaNum);
  p.ImageSize = ini.ReadInteger(SecPublish, QStringLiteral("ImageSize"), dp.ImageSize);
  p.RtfViewer = ini.ReadInteger(SecPublish, QStringLiteral("RTFViewer"), dp.RtfViewer);
  p.RTFOtherFileName =
      ini.ReadString(SecPublish, QStringLiteral("OtherViewer"), dp.RTFOtherFileName);

  u.SpellCheck.SpellCheck =
      ini.ReadBool(SecSpell, QStringLiteral("SpellCheck"), d.SpellCheck.SpellCheck);
  // The stored language passes through UpgradeSpellLanguage. A file holding one of the old
  // one-digit numbers therefore loads as a language code, and SaveUserParams writes that code
  // back.
  u.SpellCheck.LangCode = UpgradeSpellLanguage(
      ini.ReadString(SecSpell, QStringLiteral("Language"), d.SpellCheck.LangCode));
  u.SpellCheck.WideSearch =
      ini.ReadBool(SecSpell, QStringLiteral("WideSearch"), d.SpellCheck.WideSearch);

  u.Misc.CustomCursors =
      ini.ReadBool(SecMisc, QStringLiteral("CustomCursors"), d.Misc.CustomCursors);
  u.Misc.PreciseCapture =
      ini.ReadBool(SecMisc, QStringLiteral("PreciseCapture"), d.Misc.PreciseCapture);
  u.Misc.QuickInsert = ini.ReadBool(SecMisc, QStringLiteral("QuickInsert"), d.Misc.QuickInsert);

  // For each table entry, the member pointer selects the field to fill, with the same field of the
  // defaults as fallback.
  for (const TBoolKey& k : InternetKeys)
    u.InetSearch.*k.Field = ini.ReadBool(SecInternet, QLatin1String(k.Key), d.InetSearch.*k.Field);

  // Every line of the section in file order, whatever its key; its value is the path.
  u.LastFiles.clear();
  for (const QString& line : ini.ReadSectionValues(SecRecent)) {
    if (u.LastFiles.size() >= MaxRecentFiles)
      break;
    const int eq = line.indexOf(QLatin1Char('='));
    const QString path = eq >= 0 ? line.mid(eq + 1) : QString();
    if (!path.trimmed().isEmpty())
      u.LastFiles << path;
  }
}

// Writes the same keys LoadUserParams reads and returns what UpdateFile returns, so false means
// the values were not stored. Nothing is clamped on this side: out-of-range values in u are
// written as they are.
bool SaveUserParams(const TUserParams& u, const QString& File) {
  TIniFile ini(File);

  ini.WriteInteger(SecMapObj, QStringLiteral("ObjWidth"), u.ObjWidth);
  ini.WriteInteger(SecMapObj, QStringLiteral("ObjHeight"), u.ObjHeight);
  ini.WriteInteger(SecMapObj, QStringLiteral("ChildDist"), u.ChildDist);
  ini.WriteInteger(SecMapObj, QStringLiteral("ObjType"), u.MapObj.ObjType);
  ini.WriteInteger(SecMapObj, QStringLiteral("TextLayout"), u.MapObj.TextLayout);
  ini.WriteInteger(SecMapObj, QStringLiteral("BrushColor"), ColorToInt(u.MapObj.BrushColor));
  ini.WriteInteger(SecMapObj, QStringLiteral("PenColor"), ColorToInt(u.MapObj.PenColor));
  ini.WriteInteger(SecMapObj, QStringLiteral("PenWidth"), u.MapObj.PenWidth);
  ini.WriteString(SecMapObj, QStringLiteral("ImageFile"), u.MapObj.ImageFile);
  ini.WriteBool(SecMapObj, QStringLiteral("CustomImg"), u.MapObj.CustomImg);
  ini.WriteBool(SecMapObj, QStringLiteral("FrameImage"), u.MapObj.FrameImage);

  ini.WriteInteger(SecArrow, QStringLiteral("ArrowType"), u.Arrow.ArrowType);
  ini.WriteInteger(SecArrow, QStringLiteral("PenColor"), ColorToInt(u.Arrow.PenColor));
  ini.WriteInteger(SecArrow, QStringLiteral("PenWidth"), u.Arrow.PenWidth);
  ini.WriteBool(SecArrow, QStringLiteral("DrawOver"), u.Arrow.DrawOver);

  WriteText(ini, QStringLiteral("TextTitle"), u.TextTitle);
  WriteText(ini, QStringLiteral("TextDeep"), u.TextDeep);
  WriteText(ini, QStringLiteral("TextArrow"), u.TextArrow);
  for (int i = 0; i < PubStyleCount; ++i)
    WriteText(ini, PubStyleSection(i), u.PubStyles[size_t(i)]);

  const TPublishParams& p = u.Publish;
  ini.WriteBool(SecPublish, QStringLiteral("MapTitle"), p.MapTitle);
  ini.WriteBool(SecPublish, QStringLiteral("MapImage"), p.MapImage);
  ini.WriteBool(SecPublish, QStringLiteral("MapProperties"), p.MapProperties);
  ini.WriteBool(SecPublish, QStringLiteral("Objects"), p.Objects);
  ini.WriteBool(SecPublish, QStringLiteral("Relations"), p.Relations);
  ini.WriteBool(SecPublish, QStringLiteral("DeepContents"), p.DeepContents);
  ini.WriteBool(SecPublish, QStringLiteral("ExtLinks"), p.ExtLinks);
  ini.WriteBool(SecPublish, QStringLiteral("SimpleStyle"), p.SimpleStyle);
  ini.WriteBool(SecPublish, QStringLiteral("ShowParaNum"), p.ShowParaNum);
  ini.WriteInteger(SecPublish, QStringLiteral("ImageSize"), p.ImageSize);
  ini.WriteInteger(SecPublish, QStringLiteral("RTFViewer"), p.RtfViewer);
  ini.WriteString(SecPublish, QStringLiteral("OtherViewer"), p.RTFOtherFileName);

  ini.WriteBool(SecSpell, QStringLiteral("SpellCheck"), u.SpellCheck.SpellCheck);
  ini.WriteString(SecSpell, QStringLiteral("Language"), u.SpellCheck.LangCode);
  ini.WriteBool(SecSpell, QStringLiteral("WideSearch"), u.SpellCheck.WideSearch);

  ini.WriteBool(SecMisc, QStringLiteral("CustomCursors"), u.Misc.CustomCursors);
  ini.WriteBool(SecMisc, QStringLiteral("PreciseCapture"), u.Misc.PreciseCapture);
  ini.WriteBool(SecMisc, QStringLiteral("QuickInsert"), u.Misc.QuickInsert);

  for (const TBoolKey& k : InternetKeys)
    ini.WriteBool(SecInternet, QLatin1String(k.Key), u.InetSearch.*k.Field);

  // Erasing first means a shorter list leaves no stale entries: saving three paths after ten
  // leaves only keys 0 to 2. Keys follow list order, which LoadUserParams reads back in the same
  // order.
  ini.EraseSection(SecRecent);
  for (int i = 0; i < u.LastFiles.size() && i < MaxRecentFiles; ++i)
    ini.WriteString(SecRecent, QString::number(i), u.LastFiles[i]);
  return ini.UpdateFile();
}

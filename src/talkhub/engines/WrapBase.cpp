/*
 * Holds the request handling the speech engines share: ProcessXML reads a THRequest document into
 * the F fields, rewrites the text through TextMapper, then hands over to the engine's
 * ExecuteTHRequest. The text passes NormalizeLineBreaks and then ReplaceUniversalPrefixes, each
 * change made through TextMapper so positions can be mapped back to the client's text. Library
 * loading, voice aliases and the status and position reports with their callbacks sit beside this
 * flow and share only the logging.
 */
#include "WrapBase.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <dlfcn.h>

namespace {

// A whole number with optional sign; anything else gives the default. Surrounding white space is
// allowed, as a number typed into a document often has it.
int ToIntDef(const QString& Text, int Default) {
  bool ok = false;
  const int v = Text.trimmed().toInt(&ok, 10);
  return ok ? v : Default;
}

QString HandleText(const void* Handle) {
  return QString::number(reinterpret_cast<quintptr>(Handle));
}

} // namespace

// BasePath is InitPath with one trailing slash, "/opt/voices" giving "/opt/voices/", so file names
// can be appended; an empty path stays empty.
TSpeechEngine::TSpeechEngine(const QString& aInitPath) : InitPath(aInitPath) {
  BasePath = aInitPath;
  if (!BasePath.isEmpty() && !BasePath.endsWith(QLatin1Char('/')))
    BasePath += QLatin1Char('/');
}

TSpeechEngine::~TSpeechEngine() {
  FActive = false;
  if (LibHandle)
    dlclose(LibHandle);
}

QString TSpeechEngine::InitSession(const QString& /*Output*/) {
  SessionActive = true;
  return {};
}

void TSpeechEngine::DoneSession() {
  SessionActive = false;
}

void TSpeechEngine::PreprocessText() {
  NormalizeLineBreaks();
}

void TSpeechEngine::TranslatePrefixes() {
  ReplaceUniversalPrefixes();
}

QString TSpeechEngine::TranslatePrefixParam(TUniversalPrefix /*Id*/, const QString& Param) {
  return Param;
}

QString TSpeechEngine::ProcessXML(const QString& XML) {
  DoLog(QStringLiteral("Base: Begin ProcessXML"));
  DoLog(QStringLiteral("Base: ") + XML);
  // The previous request's output is kept before ParseRequest overwrites FOutput; this happens
  // even when the new document is rejected.
  FLastOutput = FOutput;
  QString res;
  if (!ParseRequest(XML)) {
    res = ERR_Invalid_XML;
  } else if (FText.size() > VC_MaxRequestText) {
    res = ERR_Text_Too_Long;
  } else {
    PrepareRequestText();
    res = ExecuteTHRequest();
  }
  DoLog(QStringLiteral("Base: End ProcessXML res=") + res);
  return res;
}

bool TSpeechEngine::ParseRequest(const QString& XML) {
  const TXMLDocumentPtr doc = LoadXMLFromString(XML);
  const pugi::xml_node r = doc ? doc->child("THRequest") : pugi::xml_node();
  // A document that is not a request changes nothing: keeping the fields and going on would speak
  // the previous request's text again.
  if (!r)
    return false;
  FOutput = GetChildText(r, "output", xtkText);
  // Only the exact text "1" turns scanning on; "true" or "yes" leave it off.
  FScan = GetChildText(r, "scan", xtkText) == QLatin1String("1");
  FVolume = ToIntDef(GetChildText(r, "volume", xtkText), VC_DefaultVolume);
  FPitch = ToIntDef(GetChildText(r, "pitch", xtkText), VC_DefaultPitch);
  FSpeed = ToIntDef(GetChildText(r, "speed", xtkText), VC_DefaultSpeed);
  FVoice = GetChildText(r, "voice", xtkText);
  FVoiceInt = GetChildText(r, "voice_internal", xtkText);
  FLanguage = GetChildText(r, "language", xtkText);
  FText = GetChildText(r, "text", xtkCDATA);
  return true;
}

void TSpeechEngine::PrepareRequestText() {
  // The mapper takes the text before the empty check, so an empty request still replaces the
  // previous source text.
  TextMapper.SetSourceText(FText);
  if (FText.isEmpty())
    return;
  PreprocessText();
  TranslatePrefixes();
  FText = TextMapper.RemappedText();
}

void TSpeechEngine::NormalizeLineBreaks() {
  // The order matters: CR LF first becomes LF so it is not doubled, lone CRs follow, then every LF
  // becomes CR LF; "a\r\nb\rc\n" goes to "a\nb\nc\n" and ends as "a\r\nb\r\nc\r\n".
  TextMapper.ReplaceAll(QStringLiteral("\r\n"), QStringLiteral("\n"));
  TextMapper.ReplaceAll(QStringLiteral("\r"), QStringLiteral("\n"));
  TextMapper.ReplaceAll(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

void TSpeechEngine::ReplaceUniversalPrefixes() {
  static const QString Param = QStringLiteral("%param%");
  for (const bool flag : {true, false}) {
    for (int i = 0; i < UniversalPrefixCount; ++i) {
      const auto id = static_cast<TUniversalPrefix>(i);
      const QString prefix = GetUniversalPrefix(id, flag);
      const QString tag = GetEnginePrefix(id, flag);
      // Read again for each prefix, as the edits applied for the previous prefix have changed the
      // text.
      const QString& text = TextMapper.RemappedText();
      // Each mark is replaced with the argument that follows it. (Replacing every occurrence of
      // the first mark-and-argument text at once would also cut "@(SPEED)@=50" down to a "0"
      // when an "@(SPEED)@=5" came first.)
      std::vector<TTextMapper::TEdit> edits;
      qsizetype from = 0;
      while (true) {
        const qsizetype at = text.indexOf(prefix, from);
        if (at < 0)
          break;
        const qsizetype argStart = at + prefix.size();
        // The argument runs to the next space or to the end of the text; the space itself is not
        // replaced, so the following word stays apart.
        qsizetype argEnd = text.indexOf(QLatin1Char(' '), argStart);
        if (argEnd < 0)
          argEnd = text.size();
        const QString value = TranslatePrefixParam(id, text.mid(argStart, argEnd - argStart));
        QString replacement = tag;
        replacement.replace(Param, value, Qt::CaseInsensitive);
        // The edit covers the mark and its argument, argEnd - at characters, starting one past the
        // 0-based index found here.
        edits.push_back(
            {static_cast<int>(at + 1), static_cast<int>(argEnd - at), std::move(replacement)});
        // The search goes on after the argument, so a mark inside an argument is not taken again.
        from = argEnd;
      }
      TextMapper.ApplyEdits(edits);
    }
  }
}

QString TSpeechEngine::InitLibrary() {
  DoLog(QStringLiteral("Base: Begin InitLibrary"));
  // Any library and session from an earlier call are released first, so calling InitLibrary again
  // does not leave a handle open.
  DoneLibrary();
  QString res;
  if (!LibFileName.isEmpty()) {
    if (QFileInfo::exists(LibFileName)) {
      LibHandle = dlopen(QFile::encodeName(LibFileName).constData(), RTLD_NOW | RTLD_LOCAL);
      DoLog(QStringLiteral("Base: Load library ") + LibFileName + QStringLiteral(" = ") +
            HandleText(LibHandle));
    }
    // With a file name set, a missing file and one dlopen refuses both give ERR_LibNotLoaded; an
    // empty name succeeds with nothing loaded.
    if (!LibHandle)
      res = ERR_LibNotLoaded;
  }
  DoLog(QStringLiteral("Base: End InitLibrary res=") + res);
  return res;
}

void TSpeechEngine::DoneLibrary() {
  DoLog(QStringLiteral("Base: Begin DoneLibrary"));
  if (SessionActive)
    DoneSession();
  if (LibHandle) {
    DoLog(QStringLiteral("Base: Free library ") + HandleText(LibHandle));
    dlclose(LibHandle);
    LibHandle = nullptr;
  }
  DoLog(QStringLiteral("Base: End DoneLibrary"));
}

void TSpeechEngine::ResetVoiceAliases() {
  FVoiceAliases.clear();
}

void TSpeechEngine::AddVoiceAlias(const QString& VoiceName, const QString& VoiceAlias) {
  FVoiceAliases.append(VoiceAlias + QLatin1Char('=') + VoiceName);
}

QString TSpeechEngine::GetVoiceNameFromAlias(const QString& VoiceAlias) const {
  for (const QString& line : FVoiceAliases) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Each entry is "alias=name", so the text before the first '=' is the alias:
    // AddVoiceAlias("VoiceA", "it1") stores "it1=VoiceA", and GetVoiceNameFromAlias("IT1") returns
    // "VoiceA".
    if (line.left(eq).compare(VoiceAlias, Qt::CaseInsensitive) == 0)
      return line.mid(eq + 1);
  }
  if (FVoiceAliases.isEmpty())
    return {};
  const QString& first = FVoiceAliases.first();
  return first.mid(first.indexOf(QLatin1Char('=')) + 1);
}

bool TSpeechEngine::IsUniversalPrefixAt(const QString& Text, int Index) {
  if (Index < 1)
    return false;
  // Index is 1-based, so Index 1 tests from the first character; every prefix is tried in both its
  // opening and closing form.
  const QStringView rest = QStringView(Text).mid(Index - 1);
  for (int i = 0; i < UniversalPrefixCount; ++i) {
    for (const bool flag : {true, false}) {
      if (rest.startsWith(GetUniversalPrefix(static_cast<TUniversalPrefix>(i), flag)))
        return true;
    }
  }
  return false;
}

void TSpeechEngine::SetStatus(TVoiceStatus Status) {
  if (Status == FStatus)
    return;
  FStatus = Status;
  FPosition = 0;
  if (OnStatusChange)
    OnStatusChange(Status);
}

void TSpeechEngine::SetPosition(uint32_t Position) {
  FPosition = Position;
  if (OnPositionChange)
    OnPositionChange(Position);
}

// The engines' lines, for a developer: debug lines, off unless QT_LOGGING_RULES turns them on
// ("talkhub.engines.debug=true"). The server also writes them into its log file (TH4-VOICEMGR).
Q_LOGGING_CATEGORY(lcEngines, "talkhub.engines", QtInfoMsg)

void TSpeechEngine::DoLog(const QString& Line) {
  qCDebug(lcEngines).noquote() << Line;
  if (OnLog)
    OnLog(Line);
}

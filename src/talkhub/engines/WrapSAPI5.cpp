#include "WrapSAPI5.h"

#include "mod_VoicePrefixes.h"

#include <QRegularExpression>
#include <QTimer>

#include <climits>

namespace {

constexpr int PollIntervalMs = 50;
const QString WordPause = QStringLiteral("<SILENCE MSEC =\"400\"/>");

int ToIntDef(const QString& Text, int Default) {
  bool ok = false;
  const int v = Text.trimmed().toInt(&ok, 10);
  return ok ? v : Default;
}

// The elements of the layer's markup that are open at End of Text (opening and empty forms, in
// order), so that a text resumed from there speaks as it would have.
QString OpenElementsBefore(const QString& Text, int End) {
  static const QRegularExpression tag(QStringLiteral("<(/?)(VOICE|RATE|PITCH|VOLUME)\\b[^>]*>"),
                                      QRegularExpression::CaseInsensitiveOption);
  struct TOpen {
    QString Name;
    QString Tag;
  };
  std::vector<TOpen> open;
  for (auto it = tag.globalMatch(QStringView(Text).left(End)); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString name = m.captured(2).toUpper();
    if (m.capturedLength(1) == 0) {
      open.push_back({name, m.captured(0)});
      continue;
    }
    for (size_t i = open.size(); i > 0; --i) {
      if (open[i - 1].Name == name && !open[i - 1].Tag.endsWith(QLatin1String("/>"))) {
        open.resize(i - 1);
        break;
      }
    }
  }
  QString result;
  for (const TOpen& o : open)
    result += o.Tag;
  return result;
}

} // namespace

TEngineSAPI5::TEngineSAPI5(const QString& aInitPath, const TVoiceFactory& Factory)
    : TEngineSAPI(aInitPath), TmrPollStatus(std::make_unique<QTimer>()) {
  EngineType = QStringLiteral("SAPI5");
  SpVoice = Factory ? Factory() : TSpVoice::Create();
  TmrPollStatus->setInterval(PollIntervalMs);
  QObject::connect(TmrPollStatus.get(), &QTimer::timeout, [this] { PollStatus(); });
  if (SpVoice) {
    // Word boundaries are the only events the engine listens to.
    SpVoice->OnWord = [this](uint32_t Stream, int Position, int /*Length*/) {
      WordEvent(Stream, Position);
    };
    SpVoice->OnEndStream = [this](uint32_t Stream) {
      // Texts ended by Stop were forgotten there: only a text heard to its end, with another
      // one behind it, hands the speech on.
      if (FStreamMaps.erase(Stream) > 0 && !FStreamMaps.empty() && GetStatus() == 1 && OnTextEnd)
        OnTextEnd();
    };
  }
}

TEngineSAPI5::~TEngineSAPI5() {
  TmrPollStatus->stop();
  SpVoice.reset();
}

QString TEngineSAPI5::InitSession(const QString& /*Output*/) {
  return SpVoice ? QString() : ERR_SAPI5_CannotInitEngine;
}

void TEngineSAPI5::DoneSession() {
  if (!SpVoice)
    return;
  SpVoice->SetOutputToDefaultDevice();
  Stop();
  SOVoiceToken = TSpVoiceToken();
  TmrPollStatus->stop();
}

void TEngineSAPI5::PreprocessText() {
  NormalizeLineBreaks();
  AddWordPauses();
}

void TEngineSAPI5::AddWordPauses() {
  // Scanning may be switched on and off inside the text by its marks.
  std::vector<TTextMapper::TEdit> edits;
  for (const int at : ScanPausePositions(TextMapper.RemappedText(), FScan))
    edits.push_back({at + 1, 0, WordPause});
  TextMapper.ApplyEdits(edits);
}

void TEngineSAPI5::TranslatePrefixes() {
  ReplaceUniversalPrefixes();
  QString open = GetEnginePrefix(upPitch, true);
  open.replace(QStringLiteral("%param%"), QString::number(SapiPitch(FPitch)), Qt::CaseInsensitive);
  TextMapper.SurroundText(open, GetEnginePrefix(upPitch, false));
}

QString TEngineSAPI5::GetEnginePrefix(TUniversalPrefix Id, bool Flag) {
  switch (Id) {
  case upVoice:
    return Flag ? QStringLiteral("<VOICE REQUIRED=\"NAME=%param%\">") : QStringLiteral("</VOICE>");
  case upLanguage: // the first voice of that language
    return Flag ? QStringLiteral("<VOICE REQUIRED=\"LANGUAGE=%param%\">")
                : QStringLiteral("</VOICE>");
  case upSpeed:
    return Flag ? QStringLiteral("<RATE SPEED=\"%param%\">") : QStringLiteral("</RATE>");
  case upPitch:
    return Flag ? QStringLiteral("<PITCH MIDDLE=\"%param%\">") : QStringLiteral("</PITCH>");
  case upVolume:
    return Flag ? QStringLiteral("<VOLUME LEVEL=\"%param%\">") : QStringLiteral("</VOLUME>");
  default:
    return {};
  }
}

QString TEngineSAPI5::TranslatePrefixParam(TUniversalPrefix Id, const QString& Param) {
  switch (Id) {
  case upVoice:
    return GetVoiceNameFromAlias(Param);
  case upSpeed:
    return QString::number(SapiRate(ToIntDef(Param, VC_DefaultSpeed)));
  case upPitch:
    return QString::number(SapiPitch(ToIntDef(Param, VC_DefaultPitch)));
  case upVolume:
    return QString::number(SapiVolume(ToIntDef(Param, VC_DefaultVolume)));
  case upLanguage: {
    // A language code only: nothing of the client's text reaches the markup otherwise.
    QString code = Param;
    code.removeIf([](QChar c) { return !c.isLetterOrNumber() && c != u'-' && c != u'_'; });
    return code.replace(QLatin1Char('_'), QLatin1Char('-'));
  }
  default:
    return Param;
  }
}

QString TEngineSAPI5::QueryVoices() {
  DoLog(QStringLiteral("SAPI5: QueryVoices"));
  const TXMLDocumentPtr doc = NewResultDocument();
  if (!SpVoice) {
    SetResultError(*doc, ERR_SAPI5_CannotInitEngine);
  } else {
    for (const TSpVoiceToken& t : SpVoiceTokens()) {
      const QString vendor = t.GetAttribute(QStringLiteral("vendor"));
      // Those voices belong to the engines of the second family.
      if (vendor.toLower() == QLatin1String("loquendo"))
        continue;
      AddVoiceToResult(*doc, MD5Identifier(t.Id), t.GetAttribute(QStringLiteral("name")),
                       t.GetAttribute(QStringLiteral("gender")), vendor, QStringLiteral("5"),
                       false);
    }
  }
  return SaveXMLToString(*doc, true);
}

QString TEngineSAPI5::SetAudioOutput(const QString& Output) {
  if (!SpVoice)
    return ERR_SAPI5_CannotInitEngine;
  // Completes a file being written.
  SpVoice->SetOutputToDefaultDevice();
  // The file is written beside its name and replaces an existing one only once complete.
  if (!Output.isEmpty() && !SpVoice->SetOutputToWaveFile(Output))
    return ERR_SAPI5_CannotCreateFileStream;
  return {};
}

QString TEngineSAPI5::ExecuteTHRequest() {
  DoLog(QStringLiteral("SAPI5: begin ExecuteTHRequest"));
  QString res;
  if (!SpVoice) {
    res = ERR_SAPI5_CannotInitEngine;
  } else {
    DoLog(QStringLiteral("SAPI5: Init Session"));
    res = InitSession(FOutput);
    if (res.isEmpty()) {
      DoLog(QStringLiteral("SAPI5: Session initialized"));
      const std::vector<TSpVoiceToken> tokens = SpGetVoices(QStringLiteral("name=") + FVoiceInt);
      if (tokens.empty()) {
        DoLog(QStringLiteral("SAPI5: Voice not installed=") + FVoiceInt);
        res = ERR_SAPI5_VoiceNotFound;
      } else {
        SOVoiceToken = tokens.front();
        SpVoice->SetVoice(SOVoiceToken);
        res = SetAudioOutput(FOutput);
        DoLog(QStringLiteral("SAPI5: SetAudioOutput res=") + res);
      }
    }
    if (res.isEmpty()) {
      // A speed change waiting for the next word belongs to the text being heard, not to this one.
      const std::optional<int> pending = FPendingRate;
      SetVolume(FVolume);
      SetPitch(FPitch);
      SetSpeed(FSpeed);
      FPendingRate = pending;
      DoLog(QStringLiteral("SAPI5: Speak=") + FText);
      SetStatus(VC_Status_Speaking);
      DoLog(QStringLiteral("SAPI5: begin Speak (start PollTimer)"));
      TmrPollStatus->start();
      const uint32_t stream = SpVoice->Speak(FText);
      FStreamMaps[stream] = {std::make_shared<const TTextMapper>(TextMapper),
                             std::make_shared<const QString>(FText), 0, 0};
    }
  }
  DoLog(QStringLiteral("SAPI5: ExecuteTHRequest res=") + res);
  return res;
}

QString TEngineSAPI5::SetVolume(int Volume) {
  if (SpVoice) {
    FVolume = SapiVolume(Volume);
    SpVoice->SetVolume(FVolume);
  }
  return {};
}

QString TEngineSAPI5::SetPitch(int Pitch) {
  // The layer has no pitch property: pitch acts through the markup of the next text.
  FPitch = SapiPitch(Pitch);
  return {};
}

QString TEngineSAPI5::SetSpeed(int Speed) {
  if (SpVoice) {
    FSpeed = SapiRate(Speed);
    SpVoice->SetRate(FSpeed);
    // The layer's rate acts on the next text it is given: a text being heard aloud is given
    // again from its next word (WordEvent). Queued texts and files take it with the next text.
    if (GetStatus() == 1 && FStreamMaps.size() == 1 && !SpVoice->OutputIsFile())
      FPendingRate = FSpeed;
  }
  return {};
}

QString TEngineSAPI5::Stop() {
  SetStatus(VC_Status_Idle);
  if (!SpVoice)
    return ERR_SAPI5_CannotInitEngine;
  // The text being heard and every text queued behind it: each skip ends the first text that
  // has not ended yet.
  for (size_t i = 0; i < FStreamMaps.size() + 1; ++i)
    SpVoice->Skip(INT_MAX);
  FStreamMaps.clear();
  FPendingRate.reset();
  return {};
}

void TEngineSAPI5::PollStatus() {
  if (!SpVoice->WaitUntilDone(1))
    return;
  TmrPollStatus->stop();
  DoLog(QStringLiteral("SAPI5: Stopped by PollTimer"));
  // The file is completed first, so that whoever hears of status 0 finds it whole.
  SetAudioOutput(QString());
  SetStatus(VC_Status_Idle);
}

void TEngineSAPI5::WordEvent(uint32_t Stream, int Position) {
  if (GetStatus() != VC_Status_Speaking)
    return;
  const auto it = FStreamMaps.find(Stream);
  if (it == FStreamMaps.end()) {
    SetPosition(static_cast<uint32_t>(TextMapper.GetRealPos(Position + 1)));
  } else {
    // Where the word stands in the whole rewritten text.
    const int full = it->second.Offset + std::max(0, Position - it->second.PrefixLength);
    if (FPendingRate && FStreamMaps.size() == 1) {
      // The word starts now: the text goes on from it at the new rate, and the new stream
      // reports it.
      const TStreamMap map = it->second;
      FStreamMaps.erase(it);
      SpVoice->SetRate(*FPendingRate);
      FPendingRate.reset();
      const QString prefix = OpenElementsBefore(*map.Source, full);
      SpVoice->Skip(INT_MAX);
      const uint32_t next = SpVoice->Speak(prefix + map.Source->mid(full));
      FStreamMaps[next] = {map.Map, map.Source, full, static_cast<int>(prefix.size())};
      DoLog(QStringLiteral("SAPI5: Rate changed from ") + QString::number(full));
      return;
    }
    SetPosition(static_cast<uint32_t>(it->second.Map->GetRealPos(full + 1)));
  }
  DoLog(QStringLiteral("SAPI5: Position Change=") + QString::number(Position));
}

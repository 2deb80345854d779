#include "AppSpeech.h"

#include "OptionsFile.h"
#include "SpeechSettings.h"
#include "TProgramContext.h"
#include "mod_LexiconManager.h"
#include "mod_VoiceClient.h"

#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// The language the client goes back to when the one it had is not listed.
const QString FallbackLanguageName = QStringLiteral("Italiano");

} // namespace

TAppSpeech::TAppSpeech(TProgramContext& Context, QObject* Parent)
    : QObject(Parent), Loc(Context.Loc), FContext(Context),
      FLexicons(std::make_unique<TLexiconManager>()), FClient(std::make_unique<TVoiceClient>()),
      FLangDict(std::make_unique<TLangDict>()),
      FSettings(std::make_unique<TSpeechSettings>(FLangDict.get())) {
  FClient->Automatic = true;
  // A user who writes a lexicon expects to hear it: the user's own folder, empty until then.
  FLexicons->LoadLexiconsFromFolder(TLexiconManager::UserLexiconFolder(),
                                    TLexiconManager::UserOrderFile());
  FClient->LexiconManager = FLexicons.get();
  // The window never waits for the voice server: a server being started answers as an event.
  FClient->WaitForServerStart = false;
  FClient->OnReceivedInfo = [this] { ReceivedInfo(); };
  FClient->OnError = [this](TCSP_Error) { Error(); };
  FClient->OnStatusChange = [this](TVoiceStatus Status) { StatusChanged(Status); };
  FClient->OnPositionChange = [this](std::uint32_t Position) {
    if (OnPosition && !FVoice.Speak)
      OnPosition(Position);
  };
  FClient->OnProblem = [this](TVoiceProblem Problem, const QString&) {
    // With a voice of its own the windows hear nothing of the server.
    if (FVoice.Speak)
      return;
    switch (Problem) {
    case TVoiceProblem::vpServerMissing:
    case TVoiceProblem::vpServerNotStarted:
    case TVoiceProblem::vpNoCatalogue:
      Notice(QStringLiteral("server"), Loc.GetString(u"Speech"_s, u"2"_s));
      break;
    case TVoiceProblem::vpServerLost:
      Notice(QStringLiteral("lost"), Loc.GetString(u"Speech"_s, u"3"_s));
      EndSpeech();
      break;
    case TVoiceProblem::vpNoVoice:
    case TVoiceProblem::vpRequestFailed:
      // The say was refused: nothing is coming.
      EndSpeech();
      break;
    default:
      break;
    }
  };
}

TAppSpeech::~TAppSpeech() {
  // The windows that wait for a speech are going too: their Done must not run now.
  FDone = nullptr;
  FClient->EnableCallbacks = false;
  if (FClient->IsTalking())
    FClient->Stop();
  FClient->Disconnect();
}

QString TAppSpeech::SettingsFile() const {
  return FContext.OptionsFile();
}

void TAppSpeech::Connect() {
  const QPointer<TAppSpeech> self(this);
  const bool sent = FClient->Connect();
  if (!self)
    return;
  if (!sent)
    Error();
}

void TAppSpeech::Disconnect() {
  FDone = nullptr;
  if (FClient->IsTalking())
    FClient->Stop();
  FClient->Disconnect();
  FAvailable = false;
}

void TAppSpeech::ReceivedInfo() {
  if (FVoice.Speak)
    return;
  FLangDict->Load(&Loc, QStringLiteral("Languages"), FClient.get(), TLangDict::DefaultConfigFile());
  if (FLangDict->Count() == 0) {
    // Without the languages file the catalogue's languages are still there to read in.
    for (int i = 0; i < FClient->GetNumLanguages(); ++i) {
      TLangInfo info;
      info.Code = FClient->GetLanguageCodeByIndex(i);
      info.Name = FClient->GetLanguageName(i);
      info.SpeakLang = info.Code;
      if (!info.Code.isEmpty())
        FLangDict->Add(info);
    }
  }
  FSettings->LoadLanguages(FLangDict.get());
  FSettings->LoadParams(FClient.get(), SettingsFile());
  if (const TLangInfo* first = FLangDict->GetLangInfoByIndex(0))
    FSettings->SetVoiceParams(FClient.get(), first->Code);
  FAvailable = true;
  FTold.remove(QStringLiteral("server"));
  FTold.remove(QStringLiteral("lost"));
  if (OnAvailable)
    OnAvailable();
}

void TAppSpeech::Error() {
  if (FVoice.Speak)
    return;
  const bool was = FAvailable;
  FAvailable = false;
  EndSpeech();
  if (!FClient->HasCatalogue() || was)
    Notice(QStringLiteral("server"), Loc.GetString(u"Speech"_s, u"2"_s));
  if (OnUnavailable)
    OnUnavailable();
}

void TAppSpeech::StatusChanged(TVoiceStatus Status) {
  // The voice client drops the reports of a speech that a newer say replaced: an end reported
  // here is the end of the speech in progress.
  if (Status != VC_Status_Speaking && !FVoice.Speak)
    EndSpeech();
}

void TAppSpeech::EndSpeech() {
  if (auto done = std::exchange(FDone, nullptr))
    done();
}

void TAppSpeech::Notice(const QString& Key, const QString& Text) {
  if (FTold.contains(Key))
    return;
  FTold.insert(Key);
  if (OnNotice)
    OnNotice(Text);
}

QString TAppSpeech::LanguageName(const QString& Code) const {
  if (const TLangInfo* info = FLangDict->GetLangInfoByCode(Code); info && !info->Name.isEmpty())
    return info->Name;
  return Code;
}

QStringList TAppSpeech::SpokenLanguageNames() const {
  QStringList names;
  for (int i = 0; i < FLangDict->Count(); ++i) {
    const TLangInfo* info = FLangDict->GetLangInfoByIndex(i);
    if (FSettings->CanSpeak(info->Code))
      names << (info->Name.isEmpty() ? info->Code : info->Name);
  }
  return names;
}

void TAppSpeech::Speak(const QString& Text, const QString& LangCode, std::function<void()> Done) {
  if (Text.trimmed().isEmpty()) {
    if (Done)
      Done();
    return;
  }
  StopSpeaking();
  if (FVoice.Speak) {
    FDone = std::move(Done);
    const QPointer<TAppSpeech> self(this);
    // An end for a speech that another replaced meanwhile is not this one's.
    const std::uint64_t speech = ++FVoiceSpeech;
    FVoice.Speak(Text, LangCode, [self, speech] {
      if (self && self->FVoiceSpeech == speech)
        self->EndSpeech();
    });
    return;
  }
  if (!FAvailable) {
    Notice(QStringLiteral("server"), Loc.GetString(u"Speech"_s, u"2"_s));
    if (Done)
      Done();
    return;
  }
  const TLangInfo* before = FLangDict->GetLangInfoByCode(FClient->GetCurrentLanguageName());
  const QString beforeName = before ? before->Name : QString();
  if (!FSettings->PrepareToSpeak(FClient.get(), LangCode)) {
    const QStringList names = SpokenLanguageNames();
    QString text = Loc.GetString(u"Speech"_s, u"4"_s).replace(u"%s"_s, LanguageName(LangCode));
    text += QLatin1Char(' ');
    text +=
        names.isEmpty()
            ? Loc.GetString(u"Speech"_s, u"6"_s)
            : Loc.GetString(u"Speech"_s, u"5"_s).replace(u"%s"_s, names.join(QStringLiteral(", ")));
    Notice(QStringLiteral("voice:") + LangCode, text);
    if (Done)
      Done();
    return;
  }
  FDone = std::move(Done);
  const QPointer<TAppSpeech> self(this);
  FClient->Say(Text, false);
  if (!self)
    return;
  // The client speaks its own language again for whatever comes next without a language.
  if (!beforeName.isEmpty()) {
    FClient->SelectLanguageByName(beforeName);
    if (FClient->GetCurrentLanguageName() != before->Code)
      FClient->SelectLanguageByName(FallbackLanguageName);
  }
  // A text that was not sent (the lexicon emptied it) has nothing to wait for.
  if (!FClient->IsTalking())
    EndSpeech();
}

void TAppSpeech::StopSpeaking() {
  if (FVoice.Stop && FDone)
    FVoice.Stop();
  else if (FClient->IsTalking())
    FClient->Stop();
  EndSpeech();
}

bool TAppSpeech::IsSpeaking() const {
  return FVoice.Speak ? bool(FDone) : FClient->IsTalking();
}

int TAppSpeech::Pause() const {
  if (FVoice.Pause)
    return FVoice.Pause();
  return FSettings->Pause();
}

void TAppSpeech::SetVoice(TReaderVoice Voice) {
  StopSpeaking();
  FVoice = std::move(Voice);
  FAvailable = bool(FVoice.Speak);
  if (FAvailable ? OnAvailable : OnUnavailable)
    (FAvailable ? OnAvailable : OnUnavailable)();
}

bool TAppSpeech::SaveSettings() const {
  // Without a catalogue no language was loaded: the file keeps what it holds.
  if (FSettings->Count() == 0)
    return true;
  return FSettings->SaveParams(SettingsFile());
}

TReaderVoice TAppSpeech::ReaderVoice() {
  TReaderVoice voice;
  const QPointer<TAppSpeech> self(this);
  voice.Speak = [self](const QString& Text, const QString& LangCode, std::function<void()> Done) {
    if (self)
      self->Speak(Text, LangCode, std::move(Done));
    else if (Done)
      Done();
  };
  voice.Stop = [self] {
    if (self)
      self->StopSpeaking();
  };
  voice.Pause = [self] { return self ? self->Pause() : 500; };
  return voice;
}

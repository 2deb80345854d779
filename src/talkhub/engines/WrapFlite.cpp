#include "WrapFlite.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <cmath>
#include <functional>

// What the engine calls of the library, looked up by name; the layout of the two structures it
// reads is the library's public one.
struct TEngineFlite::TApi {
  struct cst_wave {
    const char* type;
    int sample_rate;
    int num_samples;
    int num_channels;
    short* samples;
  };
  struct cst_voice {
    const char* name;
    void* features;
  };
  struct cst_audio_streaming_info {
    int min_buffsize;
    int (*asc)(const cst_wave*, int, int, int, cst_audio_streaming_info*);
    const void* utt;
    const void* item;
    void* userdata;
  };
  int (*flite_init)() = nullptr;
  void* (*flite_synth_text)(const char*, void*) = nullptr;
  cst_wave* (*utt_wave)(void*) = nullptr;
  void* (*utt_relation)(const void*, const char*) = nullptr;
  void* (*relation_head)(void*) = nullptr;
  void* (*item_next)(const void*) = nullptr;
  float (*ffeature_float)(const void*, const char*) = nullptr;
  const char* (*ffeature_string)(const void*, const char*) = nullptr;
  void (*delete_utterance)(void*) = nullptr;
  void (*feat_set_float)(void*, const char*, float) = nullptr;
  void (*feat_set)(void*, const char*, const void*) = nullptr;
  cst_audio_streaming_info* (*new_audio_streaming_info)() = nullptr;
  const void* (*audio_streaming_info_val)(const cst_audio_streaming_info*) = nullptr;
  bool Initialised = false;
};

namespace {

const QString ERR_FLITE_LibNotLoaded = QStringLiteral("ERR_FLITE_LibNotLoaded");

template <typename T> bool Resolve(void* Handle, const char* Name, T& Out) {
  Out = reinterpret_cast<T>(dlsym(Handle, Name));
  return Out != nullptr;
}

} // namespace

const std::vector<TEngineFlite::TVoiceDef>& TEngineFlite::Voices() {
  static const std::vector<TVoiceDef> voices = {
      {"Flite US English slt Female", "libflite_cmu_us_slt.so.1", "register_cmu_us_slt", "Female"},
      {"Flite US English rms Male", "libflite_cmu_us_rms.so.1", "register_cmu_us_rms", "Male"},
      {"Flite Scottish English awb Male", "libflite_cmu_us_awb.so.1", "register_cmu_us_awb",
       "Male"},
      // A diphone voice: plainer, and quick to start speaking (no parameter generation first).
      {"Flite US English kal16 Male", "libflite_cmu_us_kal16.so.1", "register_cmu_us_kal16",
       "Male"},
  };
  return voices;
}

TEngineFlite::TEngineFlite(const QString& aInitPath)
    : TEngineLib(aInitPath), FApi(std::make_unique<TApi>()) {
  EngineType = QStringLiteral("FLITE");
  ERR_LibNotLoaded = ERR_FLITE_LibNotLoaded;
  ERR_VoiceNotFound = QStringLiteral("ERR_FLITE_VoiceNotFound");
  ERR_CannotCreateFile = QStringLiteral("ERR_FLITE_CannotCreateFile");
}

TEngineFlite::~TEngineFlite() {
  // No synthesis may run while the libraries go.
  StopWorker();
  // The libraries stay loaded: voices registered with the library hold pointers into them, and
  // the process keeps one copy of each however often engines come and go.
}

void* TEngineFlite::Open(const QString& FileName) {
  QString path = FileName;
  if (!InitPath.isEmpty()) {
    // Only from the configured folder, and only when nobody else may put a library there.
    const QFileInfo folder(InitPath);
    if (!folder.isAbsolute() || !folder.isDir() ||
        (folder.permissions() & QFileDevice::WriteOther)) {
      FFolderError = QStringLiteral("FLITE: folder refused: ") + InitPath;
      return nullptr;
    }
    path = QDir(InitPath).filePath(QFileInfo(FileName).fileName());
  }
  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    DoLog(QStringLiteral("FLITE: cannot load ") + path + QStringLiteral(": ") +
          QString::fromLocal8Bit(dlerror()));
  return handle;
}

bool TEngineFlite::LoadMain() {
  if (FTried)
    return FMain != nullptr;
  FTried = true;
  const QString name = qEnvironmentVariableIsSet("NW_FLITE_LIBRARY")
                           ? qEnvironmentVariable("NW_FLITE_LIBRARY")
                           : QStringLiteral("libflite.so.1");
  void* main = Open(name);
  if (!FFolderError.isEmpty())
    DoLog(FFolderError);
  if (!main)
    return false;
  TApi& a = *FApi;
  const bool ok =
      Resolve(main, "flite_init", a.flite_init) &&
      Resolve(main, "flite_synth_text", a.flite_synth_text) &&
      Resolve(main, "utt_wave", a.utt_wave) && Resolve(main, "utt_relation", a.utt_relation) &&
      Resolve(main, "relation_head", a.relation_head) && Resolve(main, "item_next", a.item_next) &&
      Resolve(main, "ffeature_float", a.ffeature_float) &&
      Resolve(main, "ffeature_string", a.ffeature_string) &&
      Resolve(main, "delete_utterance", a.delete_utterance) &&
      Resolve(main, "feat_set_float", a.feat_set_float) && Resolve(main, "feat_set", a.feat_set) &&
      Resolve(main, "new_audio_streaming_info", a.new_audio_streaming_info) &&
      Resolve(main, "audio_streaming_info_val", a.audio_streaming_info_val);
  if (!ok) {
    // A library of that name that is not the one we know: the engine withdraws.
    DoLog(QStringLiteral("FLITE: ") + name + QStringLiteral(" lacks a function: ") +
          QString::fromLocal8Bit(dlerror()));
    dlclose(main);
    return false;
  }
  FMain = main;
  RunOnWorker([this] {
    FApi->flite_init();
    FApi->Initialised = true;
  });
  return true;
}

bool TEngineFlite::Available() {
  return LoadMain();
}

QString TEngineFlite::QueryVoices() {
  DoLog(QStringLiteral("FLITE: QueryVoices"));
  const TXMLDocumentPtr doc = NewResultDocument();
  if (!LoadMain()) {
    SetResultError(*doc, ERR_LibNotLoaded);
    return SaveXMLToString(*doc, true);
  }
  for (const TVoiceDef& v : Voices()) {
    const QString file = QString::fromLatin1(v.Library);
    if (!FVoiceLibs.count(file)) {
      void* handle = Open(file);
      if (!handle)
        continue;
      if (!dlsym(handle, v.Register)) {
        dlclose(handle);
        continue;
      }
      FVoiceLibs[file] = handle;
    }
    const QString name = QString::fromLatin1(v.Name);
    AddVoiceToResult(*doc, MD5Identifier(EngineType + name), name, QString::fromLatin1(v.Gender),
                     QStringLiteral("Flite"), QStringLiteral("2"), false);
  }
  return SaveXMLToString(*doc, true);
}

void* TEngineFlite::VoiceOf(const QString& Name) {
  const auto known = FCstVoices.find(Name);
  if (known != FCstVoices.end())
    return known->second;
  for (const TVoiceDef& v : Voices()) {
    if (Name != QLatin1String(v.Name))
      continue;
    // The voice libraries were opened on the main thread when the voices were listed.
    const auto lib = FVoiceLibs.find(QString::fromLatin1(v.Library));
    if (lib == FVoiceLibs.end())
      return nullptr;
    using TRegister = void* (*)(const char*);
    auto reg = reinterpret_cast<TRegister>(dlsym(lib->second, v.Register));
    void* voice = reg ? reg(nullptr) : nullptr;
    FCstVoices[Name] = voice;
    return voice;
  }
  return nullptr;
}

namespace {

// What the streaming callback works with, for one piece.
struct TStream {
  const TEngineLib::TEmit* Emit;
  std::function<std::vector<TLibWord>(const void* Utt, int Rate)> Words;
  std::function<bool()> Cancelled;
  bool Started = false;
  int Emitted = 0;
};

} // namespace

TLibAudio TEngineFlite::Synthesize(const QString& Piece, const TLibSettings& Settings,
                                   const TEmit& Emit) {
  TLibAudio audio;
  TApi& a = *FApi;
  if (!a.Initialised) {
    audio.Error = ERR_LibNotLoaded;
    return audio;
  }
  void* voice = VoiceOf(Settings.Voice);
  if (!voice) {
    audio.Error = ERR_VoiceNotFound;
    return audio;
  }
  void* features = static_cast<TApi::cst_voice*>(voice)->features;
  a.feat_set_float(features, "duration_stretch",
                   static_cast<float>(std::pow(2.0, (50 - Settings.Speed) / 50.0)));
  // The words of an utterance from its word relation: each word's start and its token.
  const auto wordsOf = [&a, &Piece](const void* Utt, int Rate) {
    std::vector<std::pair<double, QString>> tokens;
    for (void* word = a.relation_head(a.utt_relation(Utt, "Word")); word;
         word = a.item_next(word)) {
      const float start =
          a.ffeature_float(word, "R:SylStructure.daughter1.daughter1.R:Segment.p.end");
      tokens.emplace_back(start, QString::fromUtf8(a.ffeature_string(word, "R:Token.parent.name")));
    }
    return PlaceTokens(Piece, tokens, Rate);
  };
  TStream stream{&Emit, wordsOf, [this] { return Cancelled(); }};
  // The record belongs to the voice's features from now on; the library frees it with them.
  TApi::cst_audio_streaming_info* asi = a.new_audio_streaming_info();
  asi->min_buffsize = 1024;
  asi->userdata = &stream;
  asi->asc = [](const TApi::cst_wave* W, int Start, int Size, int /*Last*/,
                TApi::cst_audio_streaming_info* Info) -> int {
    auto* s = static_cast<TStream*>(Info->userdata);
    TLibAudio part;
    part.Rate = W->sample_rate;
    // Durations are known before the audio is made: the words go with the first part.
    if (!s->Started && Info->utt)
      part.Words = s->Words(Info->utt, part.Rate);
    s->Started = true;
    part.Samples.assign(W->samples + Start, W->samples + Start + Size);
    s->Emitted = Start + Size;
    (*s->Emit)(std::move(part));
    return s->Cancelled() ? -1 : 0;
  };
  a.feat_set(features, "streaming_info", a.audio_streaming_info_val(asi));
  const QByteArray bytes = Piece.toUtf8();
  void* utt = a.flite_synth_text(bytes.constData(), voice);
  if (!utt) {
    audio.Error = QStringLiteral("ERR_FLITE_SynthesisFailed");
    return audio;
  }
  // What was not streamed (a voice that does not stream gives it all here).
  if (const TApi::cst_wave* w = a.utt_wave(utt); w && w->num_samples > stream.Emitted) {
    audio.Rate = w->sample_rate;
    audio.Samples.assign(w->samples + stream.Emitted, w->samples + w->num_samples);
  }
  if (!stream.Started)
    audio.Words = wordsOf(utt, audio.Rate);
  a.delete_utterance(utt);
  return audio;
}

#pragma once

// A voice manager over fake engines in a folder of the test's own: the engines report the voices
// the test gives them and record every request they are handed.

#include "TestSupport.h"

#include <TVoiceManager.h>
#include <WrapBase.h>

#include <QDir>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace thtest {

struct TFakeVoice {
  QString Name;
  QString Alias;        // empty: no module file
  QString MotherTongue; // "it-IT"
  bool MultiLanguage = false;
};

// What the fake engines saw.
struct TEngineJournal {
  struct TRequest {
    QString EngineType;
    QString VoiceInt;
    QString Text;
    QString Output;
  };
  std::vector<TRequest> Requests;
  QStringList Calls; // "LAPI7:Stop", "SAPI5:SetVolume 75", ...
  int StopsOf(const QString& Type) const;
};

class TFakeEngine : public TSpeechEngine {
public:
  TFakeEngine(const QString& Type, const QString& Path, std::vector<TFakeVoice> Voices,
              TEngineJournal* Journal);
  QString ExecuteTHRequest() override;
  QString QueryVoices() override;
  QString SetAudioOutput(const QString&) override { return {}; }
  QString SetVolume(int Volume) override;
  QString SetPitch(int Pitch) override;
  QString SetSpeed(int Speed) override;
  QString Stop() override;
  QString GetEnginePrefix(TUniversalPrefix, bool) override { return {}; }

  // Lets a test end the speech as the engine would.
  void Finish() { SetStatus(VC_Status_Idle); }
  void Word(uint32_t Position) { SetPosition(Position); }
  // Runs inside QueryVoices, as an engine that pumps messages meanwhile.
  std::function<void()> OnQuery;
  // What ExecuteTHRequest answers.
  QString Result;

private:
  std::vector<TFakeVoice> FVoices;
  TEngineJournal* FJournal;
};

// A server folder with languages.xml, locale.xml and the module files of the fake voices.
class TManagerFixture {
public:
  TManagerFixture();

  // Voices of an engine type, known before the manager is made.
  void SetVoices(const QString& Type, std::vector<TFakeVoice> Voices);
  void WriteLanguages(const QString& Xml);
  void WriteLocale(const QString& Code);
  // A manager over the fake engines; Init with the engine configuration.
  TVoiceManager& Make();
  bool Init(const QString& EnginesXml);
  TFakeEngine* EngineOf(const QString& Type) const;

  // A say request.
  static QString Say(const QString& Language, const QString& Voice, const QString& Text,
                     const QString& Command = QStringLiteral("say"),
                     const QString& Output = QString());
  // The error code of a reply ("" on success).
  static QString ErrorOf(const QString& Reply);
  // The aliases of a pair's voice list, in order.
  QStringList ListedAliases(const QString& Language, const QString& Country) const;

  nwtest::TTempDir Dir;
  TEngineJournal Journal;
  std::unique_ptr<TVoiceManager> Manager;
  QStringList Log;

private:
  std::map<QString, std::vector<TFakeVoice>> FVoices;
  std::vector<TFakeEngine*> FEngines;
};

// Two engines and three languages: the second engine family's engine ("LAPI7", loquendo="1")
// with an Italian voice and a multilingual English one, and the first family ("SAPI5") with an
// Italian and an English voice and one voice without a module file.
QString TwoEnginesXml(int SapiPriority = 1, int LapiPriority = 2);
QString StandardLanguagesXml();
void UseStandardVoices(TManagerFixture& F);

} // namespace thtest

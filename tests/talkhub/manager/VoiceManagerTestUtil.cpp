/*
 * Supplies the fakes and fixture for the voice manager tests. TFakeEngine answers the manager as a
 * speech engine and writes every request and settings call into a shared TEngineJournal.
 * TManagerFixture writes locale.xml, languages.xml and one module file per aliased voice into its
 * temporary folder. It then builds a TVoiceManager whose engine factory makes fakes only for the
 * types given to SetVoices, and it collects the manager's log lines. Helpers build requests and
 * read back error codes and listed aliases.
 */
#include "VoiceManagerTestUtil.h"

#include <mod_VoiceCommon.h>

#include <QFile>

namespace thtest {

int TEngineJournal::StopsOf(const QString& Type) const {
  // Counts entries exactly equal to "<Type>:Stop"; other calls of that engine are not counted.
  return static_cast<int>(Calls.count(Type + QStringLiteral(":Stop")));
}

TFakeEngine::TFakeEngine(const QString& Type, const QString& Path, std::vector<TFakeVoice> Voices,
                         TEngineJournal* Journal)
    : TSpeechEngine(Path), FVoices(std::move(Voices)), FJournal(Journal) {
  EngineType = Type;
}

// Records the engine type, resolved internal voice, text and output. A non-empty Result is
// returned as the engine's answer and the status is left unchanged; otherwise the status becomes
// speaking, which the manager shows as PlayStatus 1.
QString TFakeEngine::ExecuteTHRequest() {
  FJournal->Requests.push_back({EngineType, FVoiceInt, FText, FOutput});
  if (!Result.isEmpty())
    return Result;
  SetStatus(VC_Status_Speaking);
  return {};
}

// OnQuery runs before the answer is built, so a test can act while the manager is querying voices.
// Each voice's id is the MD5 identifier of type plus name.
QString TFakeEngine::QueryVoices() {
  if (OnQuery)
    OnQuery();
  const TXMLDocumentPtr reply = NewResultDocument();
  for (const TFakeVoice& v : FVoices)
    AddVoiceToResult(*reply, MD5Identifier(EngineType + v.Name), v.Name, QStringLiteral("Female"),
                     QStringLiteral("Fake"), QStringLiteral("5"), false);
  return SaveXMLToString(*reply, true);
}

QString TFakeEngine::SetVolume(int Volume) {
  FJournal->Calls << EngineType + QStringLiteral(":SetVolume ") + QString::number(Volume);
  return {};
}

QString TFakeEngine::SetPitch(int Pitch) {
  FJournal->Calls << EngineType + QStringLiteral(":SetPitch ") + QString::number(Pitch);
  return {};
}

QString TFakeEngine::SetSpeed(int Speed) {
  FJournal->Calls << EngineType + QStringLiteral(":SetSpeed ") + QString::number(Speed);
  return {};
}

QString TFakeEngine::Stop() {
  // The fake journals the stop and goes back to idle, as the stop tests expect.
  FJournal->Calls << EngineType + QStringLiteral(":Stop");
  SetStatus(VC_Status_Idle);
  return {};
}

// Writing an it-IT locale and the standard languages here lets Init succeed without further setup.
TManagerFixture::TManagerFixture() {
  WriteLocale(QStringLiteral("it-IT"));
  WriteLanguages(StandardLanguagesXml());
}

void TManagerFixture::SetVoices(const QString& Type, std::vector<TFakeVoice> Voices) {
  QDir().mkpath(Dir.File(QStringLiteral("modules/") + Type));
  // The module folder is created even when no voice has an alias. A voice without an alias gets no
  // module file but stays in FVoices, so the engine still reports it.
  for (const TFakeVoice& v : Voices) {
    if (v.Alias.isEmpty())
      continue;
    Dir.Write(QStringLiteral("modules/%1/%2.xml").arg(Type, v.Name),
              QStringLiteral("<voices><voice><alias>%1</alias><mother_tongue>%2</mother_tongue>"
                             "<multilanguage>%3</multilanguage><emotional>0</emotional></voice>"
                             "</voices>")
                  .arg(v.Alias, v.MotherTongue,
                       v.MultiLanguage ? QStringLiteral("1") : QStringLiteral("0"))
                  .toUtf8());
  }
  // Voices replace any earlier ones of the same type.
  FVoices[Type] = std::move(Voices);
}

void TManagerFixture::WriteLanguages(const QString& Xml) {
  Dir.Write(QStringLiteral("languages.xml"), Xml.toUtf8());
}

void TManagerFixture::WriteLocale(const QString& Code) {
  Dir.Write(QStringLiteral("locale.xml"), (QStringLiteral("<localization><locale>") + Code +
                                           QStringLiteral("</locale></localization>"))
                                              .toUtf8());
}

TVoiceManager& TManagerFixture::Make() {
  Manager = std::make_unique<TVoiceManager>(
      Dir.Path(),
      [this](const QString& Type, const QString& Path) -> std::unique_ptr<TSpeechEngine> {
        // A type not registered with SetVoices gets no engine. FEngines keeps plain pointers; the
        // manager owns the engines.
        const auto it = FVoices.find(Type);
        if (it == FVoices.end())
          return nullptr;
        auto engine = std::make_unique<TFakeEngine>(Type, Path, it->second, &Journal);
        FEngines.push_back(engine.get());
        return engine;
      });
  Manager->OnLog = [this](const QString& Line) { Log << Line; };
  return *Manager;
}

bool TManagerFixture::Init(const QString& EnginesXml) {
  // The manager is made on the first Init, so SetVoices and file changes made before it are seen.
  if (!Manager)
    Make();
  return Manager->Init(EnginesXml);
}

TFakeEngine* TManagerFixture::EngineOf(const QString& Type) const {
  for (int i = 0; i < Manager->EngineCount(); ++i)
    if (Manager->Engine(i)->EngineType == Type)
      return static_cast<TFakeEngine*>(Manager->Engine(i));
  return nullptr;
}

QString TManagerFixture::Say(const QString& Language, const QString& Voice, const QString& Text,
                             const QString& Command, const QString& Output) {
  // Fixed settings 50, 50 and 75 go into every request built here.
  return BuildRequestXML(Command, Output, false, 50, 50, 75, Language, Voice, Text);
}

QString TManagerFixture::ErrorOf(const QString& Reply) {
  const TXMLDocumentPtr doc = LoadXMLFromString(Reply);
  if (!doc)
    return QStringLiteral("<unparsable reply>");
  const pugi::xml_node root = doc->child("Talkhub");
  const QString result = GetChildText(root, "result", xtkText);
  const QString code = GetChildText(root.child("error"), "code", xtkText);
  // A result of "1" must come with no code, and any other result must come with one. For example,
  // result 0 with an empty code returns a "<result 0 with code >" marker, which matches no
  // expected code.
  if ((result == QLatin1String("1")) != code.isEmpty())
    return QStringLiteral("<result ") + result + QStringLiteral(" with code ") + code +
           QLatin1Char('>');
  return code;
}

QStringList TManagerFixture::ListedAliases(const QString& Language, const QString& Country) const {
  std::unique_ptr<TVoicesList> list;
  Manager->GetVoicesList(list, Language, Country);
  QStringList aliases;
  for (int i = 0; i < list->Count(); ++i)
    aliases << list->GetVoiceInfo(i)->Alias;
  return aliases;
}

QString TwoEnginesXml(int SapiPriority, int LapiPriority) {
  return QStringLiteral("<Talkhub><engines>"
                        "<engine type=\"SAPI5\" path=\"\" priority=\"%1\" loquendo=\"0\"/>"
                        "<engine type=\"LAPI7\" path=\"\" priority=\"%2\" loquendo=\"1\"/>"
                        "</engines><service>0</service></Talkhub>")
      .arg(SapiPriority)
      .arg(LapiPriority);
}

QString StandardLanguagesXml() {
  // Each country's test message is "Prova " followed by its id, for example "Prova GB".
  const auto country = [](const char* id, bool dflt, const char* it, const char* en) {
    return QStringLiteral("<country id=\"%1\"%2 enabled=\"1\"><description lang=\"it\">%3"
                          "</description><description lang=\"en\" default=\"1\">%4</description>"
                          "<test_message>Prova %1</test_message></country>")
        .arg(QLatin1String(id), dflt ? QStringLiteral(" default=\"1\"") : QString(),
             QString::fromUtf8(it), QString::fromUtf8(en));
  };
  // en is listed first, but it carries default="1", and GB is en's default country.
  return QStringLiteral("<languages>") + QStringLiteral("<language id=\"en\">") +
         country("GB", true, "Inglese (Regno Unito)", "English (United Kingdom)") +
         country("US", false, "Inglese (Stati Uniti)", "English (United States)") +
         QStringLiteral("</language><language id=\"it\" default=\"1\">") +
         country("IT", true, "Italiano", "Italian") +
         QStringLiteral("</language><language id=\"fr\">") +
         country("FR", true, "Francese", "French") + QStringLiteral("</language></languages>");
}

void UseStandardVoices(TManagerFixture& F) {
  F.SetVoices(QStringLiteral("LAPI7"),
              {{QStringLiteral("Paola"), QStringLiteral("Paola"), QStringLiteral("it-IT"), false},
               {QStringLiteral("Kate"), QStringLiteral("Kate"), QStringLiteral("en-GB"), true}});
  // "eSpeak Unknown" has no alias, so it gets no module file.
  F.SetVoices(
      QStringLiteral("SAPI5"),
      {{QStringLiteral("eSpeak Italian"), QStringLiteral("Marco"), QStringLiteral("it-IT"), false},
       {QStringLiteral("eSpeak English"), QStringLiteral("Oliver"), QStringLiteral("en-GB"), false},
       {QStringLiteral("eSpeak Unknown"), QString(), QString(), false}});
}

} // namespace thtest

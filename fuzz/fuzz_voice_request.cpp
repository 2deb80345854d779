// Feeds arbitrary bytes, as the text of a voice request, to everything the voice server does with
// a request before synthesis: the document reader, the engine's reading of the request and its
// rewrite of the text (line breaks, universal prefixes, word pauses, the pitch wrapper) through
// the position map, the speech layer's markup reader over the rewritten text, the reply that
// echoes the request, and the catalogue queries (as if the document were a catalogue).
//
// The engine has no voice object, so nothing is synthesised; every rewrite and position map is
// checked to stay consistent.
#include "SpMarkup.h"
#include "WrapSAPI5.h"
#include "mod_VoiceCommon.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

class TFuzzEngine : public TEngineSAPI5 {
public:
  TFuzzEngine() : TEngineSAPI5(QString(), [] { return std::unique_ptr<TSpVoice>(); }) {
    AddVoiceAlias("Voce Uno", "uno");
    AddVoiceAlias("Voce Due", "due");
  }
  const TTextMapper& Mapper() const { return TextMapper; }
};

std::vector<TSpVoiceToken> Tokens() {
  TSpVoiceToken a;
  a.Id = "a";
  a.Name = "Voce Uno";
  a.Gender = "Female";
  TSpVoiceToken b;
  b.Id = "b";
  b.Name = "Voce Due";
  b.Gender = "Male";
  return {a, b};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool quiet = (qInstallMessageHandler(Quiet), true);
  (void)quiet;
  static TFuzzEngine engine;
  static const std::vector<TSpVoiceToken> tokens = Tokens();

  const QString xml =
      QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  const QString result = engine.ProcessXML(xml);
  if (result != ERR_Invalid_XML && result != ERR_SAPI5_CannotInitEngine &&
      result != ERR_Text_Too_Long)
    std::abort();

  // The map fits the rewritten text, and every position leads back into the request's text.
  const TTextMapper& m = engine.Mapper();
  const QString& spoken = engine.SpokenText();
  if (result == ERR_SAPI5_CannotInitEngine) {
    if (m.TextMap().size() != static_cast<size_t>(m.RemappedText().size()))
      std::abort();
    if (!m.SourceText().isEmpty() && spoken != m.RemappedText())
      std::abort();
    for (int p = 0; p <= spoken.size() + 1; p += 1 + spoken.size() / 64) {
      const int real = m.GetRealPos(p);
      if (real < 0 || real > m.SourceText().size())
        std::abort();
    }
  }

  TSpMarkupReader reader(spoken, 1, 0, tokens);
  TSpSegment s;
  int last = 0;
  while (reader.Next(s)) {
    if (s.Start < last || s.Start + s.Length > spoken.size() || s.Length < 0 || s.SilenceMs < 0 ||
        s.SilenceMs > SpMaxSilenceMs || s.Voice < 0 || s.Voice > 1 || s.Rate < SpMinRate ||
        s.Rate > SpMaxRate || s.Pitch < SpMinPitch || s.Pitch > SpMaxPitch || s.Level < 0 ||
        s.Level > 100)
      std::abort();
    last = s.Start + s.Length;
  }

  // The server's reply to it, and what a reader of the reply gets back.
  const TXMLDocumentPtr request = LoadXMLFromString(xml);
  TXMLDocumentPtr reply = NewResultDocument();
  if (request) {
    EchoRequest(*reply, *request);
    FindVoiceIdByAlias(*request, "it", "IT", "uno");
    ResolveVoiceName(*request, "uno", "it", "IT", "en", "GB");
    ReadTestMessage(*request, "", "");
    GetLanguageCodeByDescription(*request, "Italiano");
  } else {
    SetResultError(*reply, ERR_Invalid_XML);
  }
  const QString replyText = SaveXMLToString(*reply, true);
  const TXMLDocumentPtr again = LoadXMLFromString(replyText);
  if (!again)
    std::abort();
  // The engine refuses exactly the documents that are not requests.
  if ((result == ERR_Invalid_XML) != (!request || !request->child("THRequest")))
    std::abort();
  const pugi::xml_node echoed = again->child("Talkhub").child("data").first_child();
  if (request) {
    // The echo is the request read, all of it, and the THRequest element the engine obeys is that
    // one root; a text sent in CDATA comes back whole from it, however it was split.
    const pugi::xml_node root = request->document_element();
    const pugi::xml_node obeyed = request->child("THRequest");
    if (SaveXMLToString(echoed, false) != SaveXMLToString(root, false) ||
        (obeyed && obeyed != root))
      std::abort();
    if (GetChildText(root, "text", xtkCDATA) != GetChildText(echoed, "text", xtkCDATA))
      std::abort();
  } else if (echoed) {
    std::abort(); // a refused document is not echoed
  }
  return 0;
}

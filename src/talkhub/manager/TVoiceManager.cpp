/*
 * Builds the voice catalogue and routes client requests to speech engines. Init reads the locale,
 * rebuilds one configuration document (configDOM) from the engines XML, asks each engine for its
 * voices and merges them with languages.xml into per-country voice lists; every other method reads
 * or trims that one document. ProcessXML parses a request, resolves a voice and its engine, and
 * switches the loaded engine library when the engine differs from lastEngineID. Engine callbacks
 * are forwarded through the manager's own handlers, and the status they report (PlayStatus)
 * decides whether a plain say first stops the speech in progress.
 */
#include "TVoiceManager.h"

#include <WrapFestival.h>
#include <WrapFlite.h>
#include <WrapSAPI5.h>
#include <mod_VoiceCommon.h>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <pugixml.hpp>

#include <climits>

namespace {

// Stop and Init feed this to ProcessXML, so an internal stop takes the same route as a client's:
// the updating guard, the echo and the last engine.
const QString StopRequest = QStringLiteral("<THRequest><command>stop</command></THRequest>");

QString Attr(const pugi::xml_node& Node, const char* Name) {
  return GetAttribute(Node, Name);
}

// Character data of the child elements (text nodes only, as every setting is read).
QString ChildText(const pugi::xml_node& Node, const char* Name) {
  return GetChildText(Node, Name, xtkText);
}

// Missing or unparsable text gives Default; the text is trimmed first, so " 80 " gives 80 and
// "80%" gives Default.
int ChildInteger(const pugi::xml_node& Node, const char* Name, int Default) {
  bool ok = false;
  const int value = ChildText(Node, Name).trimmed().toInt(&ok);
  return ok ? value : Default;
}

// The first child element of that name whose "id" is Id.
pugi::xml_node FindById(const pugi::xml_node& Parent, const char* Name, const QString& Id) {
  // Gives a null node when nothing matches, and a null Parent has no children, so lookups can be
  // chained through missing levels without checks.
  for (pugi::xml_node child : Parent.children(Name))
    if (GetAttribute(child, "id") == Id)
      return child;
  return {};
}

// The voice module file of a voice, or empty when the name cannot name a file of the folder.
QString ModuleFile(const QString& Folder, const QString& Name) {
  // Rejects a slash, backslash, leading dot or NUL, so "../x" and ".hidden" give empty. Folder
  // must already end with a separator, because the name is appended directly.
  if (Name.isEmpty() || Name.contains(QLatin1Char('/')) || Name.contains(QLatin1Char('\\')) ||
      Name.startsWith(QLatin1Char('.')) || Name.contains(QChar(0)))
    return QString();
  return Folder + Name + QStringLiteral(".xml");
}

} // namespace

TVoiceManager::TVoiceManager(const QString& aTHBaseDir, TEngineFactory Factory)
    : THBaseDir(aTHBaseDir), FFactory(std::move(Factory)) {
  // An empty factory falls back to DefaultEngine, which knows SAPI5, FESTIVAL and FLITE and gives
  // null for any other type.
  if (!FFactory)
    FFactory = &TVoiceManager::DefaultEngine;
  FUpdatingVoices = false;
  // Starts with an empty VoiceMgr root, so the catalogue views work even before Init.
  ResetConfig();
}

TVoiceManager::~TVoiceManager() {
  // A dying engine may still report its status; nobody listens any more.
  for (auto& engine : engines) {
    engine->OnStatusChange = nullptr;
    engine->OnPositionChange = nullptr;
    engine->OnLog = nullptr;
    engine->OnTextEnd = nullptr;
  }
  engines.clear();
}

// The voice manager's lines, for a developer: debug lines, off unless QT_LOGGING_RULES turns them
// on ("talkhub.voices.debug=true"). The server also writes them into its log file (TH4-VOICEMGR),
// together with the engines' lines, which the manager passes on and which have a category of
// their own.
Q_LOGGING_CATEGORY(lcVoiceManager, "talkhub.voices", QtInfoMsg)

void TVoiceManager::DoLog(const QString& Line) const {
  // Every line goes both to the category and to OnLog, so OnLog receives lines even while the
  // debug category is off.
  qCDebug(lcVoiceManager).noquote() << Line;
  if (OnLog)
    OnLog(Line);
}

QString TVoiceManager::FilePath(const QString& Name) const {
  // Relative to THBaseDir; QDir::filePath returns Name unchanged when it is absolute.
  return QDir(THBaseDir).filePath(Name);
}

void TVoiceManager::SetUpdatingVoices(bool Value) {
  // While this is true, ProcessXML refuses every request, stop included.
  FUpdatingVoices = Value;
  DoLog(QStringLiteral("UpdatingVoices=") +
        (Value ? QStringLiteral("True") : QStringLiteral("False")));
}

// A linear search by the MD5 identifier of type plus path; null when no engine matches.
TSpeechEngine* TVoiceManager::FindEngine(const QString& Identifier) const {
  for (const auto& engine : engines)
    if (engine->ID == Identifier)
      return engine.get();
  return nullptr;
}

// ---- Init ----

bool TVoiceManager::ReadLocale() {
  const QString file = FilePath(QStringLiteral("locale.xml"));
  // Copies are passed in, so the stored locale changes only when ReadLocaleFile reports success.
  QString lang = loc_language, country = loc_country;
  if (ReadLocaleFile(file, lang, country)) {
    loc_language = lang;
    loc_country = country;
    return true;
  }
  // A locale file that leaves the code empty asks for the desktop's language.
  const TXMLDocumentPtr doc = LoadXMLFromFile(file);
  // A missing or unparsable file, or one without localization/locale, is the only case that fails
  // here.
  if (!doc || !doc->child("localization").child("locale"))
    return false;
  loc_language = DefaultUiLanguage.Lang;
  loc_country = DefaultUiLanguage.Country;
  return true;
}

bool TVoiceManager::Init(const QString& enginesXML) {
  // Returning before Stop and ResetConfig leaves the previous catalogue and engines in place, but
  // FConfigError now refuses every say request.
  if (!ReadLocale()) {
    // Recorded like the other files, so that clients hear of it instead of an unknown voice.
    FConfigError = QStringLiteral("locale.xml");
    DoLog(QStringLiteral("ERROR: cannot read ") + FilePath(FConfigError) +
          QStringLiteral("; spoken requests are refused until it is mended"));
    return false;
  }
  // Stop goes through ProcessXML while FUpdatingVoices is still false; if the flag were set first,
  // the guard would refuse the stop.
  Stop(currentGUID);
  SetUpdatingVoices(true);
  // ResetConfig keeps the engines element, so engines from an earlier Init keep their catalogue
  // entries and InitEngines skips recreating them.
  ResetConfig();
  bool result = false;
  QString error;
  if (!InitEngines(enginesXML)) {
    error = QStringLiteral("engines.xml");
  } else {
    // DoneLibrary is called on each engine once all exist; ProcessXML calls InitLibrary on an
    // engine when it switches to it.
    for (auto& engine : engines)
      engine->DoneLibrary();
    if (GetInfoFromEngines())
      result = true;
    else
      error = QStringLiteral("languages.xml");
  }
  // Empty on success, so a later successful Init clears an earlier error and say requests are
  // accepted again.
  FConfigError = error;
  if (!result)
    DoLog(QStringLiteral("ERROR: cannot read ") + FilePath(error) +
          QStringLiteral("; spoken requests are refused until it is mended"));
  // Cleared also after a failure, so that the manager goes on answering.
  SetUpdatingVoices(false);
  return result;
}

void TVoiceManager::ResetConfig() {
  auto doc = std::make_unique<pugi::xml_document>();
  pugi::xml_node root = doc->append_child("VoiceMgr");
  if (configDOM) {
    if (pugi::xml_node old = configDOM->child("VoiceMgr").child("engines"))
      root.append_copy(old);
  }
  configDOM = std::move(doc);
}

bool TVoiceManager::InitEngines(const QString& enginesXML) {
  const TXMLDocumentPtr config = LoadXMLFromString(enginesXML);
  if (!config)
    return false;
  // Each engine element is copied into the catalogue with an added id attribute, which CheckVoices
  // reads to remove the engine with its voices.
  pugi::xml_node catalogueEngines = EnsurePath(configDOM->document_element(), "/VoiceMgr/engines");
  for (pugi::xml_node element : config->child("Talkhub").child("engines").children("engine")) {
    const QString type = Attr(element, "type");
    const QString path = Attr(element, "path");
    // The id depends only on type and path, so the same pair listed twice gives one engine; the
    // duplicate is skipped before the factory is called.
    const QString id = MD5Identifier(type + path);
    if (FindEngine(id))
      continue;
    std::unique_ptr<TSpeechEngine> engine = FFactory(type, path);
    // A type the factory does not know is dropped without a catalogue entry, so its element never
    // reaches BuildEngineInfos.
    if (!engine)
      continue;
    engine->InitPath = path;
    engine->ID = id;
    // The callbacks capture this; the destructor clears them before the engines are destroyed.
    engine->OnStatusChange = [this](TVoiceStatus Status) { EngineStatusChanged(Status); };
    engine->OnPositionChange = [this](uint32_t Position) {
      if (OnPositionChange)
        OnPositionChange(Position);
    };
    engine->OnLog = [this](const QString& Line) { DoLog(Line); };
    engine->OnTextEnd = [this] {
      if (OnTextEnd)
        OnTextEnd();
    };
    engines.push_back(std::move(engine));
    pugi::xml_node copy = catalogueEngines.append_copy(element);
    SetAttribute(copy, "id", id);
  }
  // Reads the catalogue's engines element, which by now also holds engines kept from earlier
  // Inits.
  BuildEngineInfos();
  return true;
}

bool TVoiceManager::BuildEngineInfos() {
  engineInfos.clear();
  const pugi::xml_node list = configDOM->child("VoiceMgr").child("engines");
  // One pass per engine element, each taking the highest priority below the one taken before:
  // equal priorities and priorities that are not positive get no record, so their voices never
  // reach the catalogue. An element whose priority is not a number is left out with a line in
  // the log, where it once stopped the whole initialisation.
  std::vector<std::pair<pugi::xml_node, int>> candidates;
  for (pugi::xml_node element : list.children("engine")) {
    bool ok = false;
    const int priority = Attr(element, "priority").trimmed().toInt(&ok);
    if (!ok) {
      DoLog(QStringLiteral("Engine ") + Attr(element, "type") + QStringLiteral(" ") +
            Attr(element, "path") + QStringLiteral(" left out: priority \"") +
            Attr(element, "priority") + QStringLiteral("\" is not a number"));
      continue;
    }
    candidates.emplace_back(element, priority);
  }
  // LLONG_MAX lets the first pass take any int, and previous then falls strictly. For priorities
  // 5, 2, 5 and -1, pass one takes the first 5 and pass two takes 2; pass three finds nothing
  // positive below 2 and stops, so two records are built.
  long long previous = LLONG_MAX;
  for (size_t pass = 0; pass < candidates.size(); ++pass) {
    const std::pair<pugi::xml_node, int>* best = nullptr;
    for (const auto& c : candidates)
      if (c.second > 0 && c.second < previous && (!best || c.second > best->second))
        best = &c;
    if (!best)
      break;
    previous = best->second;
    TEngineInfo info;
    info.engtype = Attr(best->first, "type");
    info.path = Attr(best->first, "path");
    // Computed exactly as in InitEngines, so FindEngine finds the engine object from this record.
    info.engID = MD5Identifier(info.engtype + info.path);
    info.loquendo = Attr(best->first, "loquendo") == QLatin1String("1");
    info.priority = best->second;
    engineInfos.push_back(info);
  }
  return true;
}

bool TVoiceManager::GetInfoFromEngines() {
  EnsurePath(configDOM->document_element(), "/VoiceMgr/voices");
  EnsurePath(configDOM->document_element(), "/VoiceMgr/languages");
  // Engines are queried in priority order, and QueryEngineVoices skips an id already catalogued,
  // so a voice reported by two engines stays with the higher-priority one. An engine without a
  // record is never queried.
  for (const TEngineInfo& info : engineInfos)
    if (TSpeechEngine* engine = FindEngine(info.engID))
      QueryEngineVoices(engine);
  // Failing here makes Init report languages.xml, although the voices are already in the
  // catalogue.
  if (!LoadLanguages())
    return false;
  BuildLanguageVoiceLists();
  return true;
}

void TVoiceManager::QueryEngineVoices(TSpeechEngine* Engine) {
  // Module files live under THBaseDir/modules/<EngineType>/; the trailing slash is needed because
  // ModuleFile appends the name directly.
  const QString moduleDir =
      QDir(THBaseDir).filePath(QStringLiteral("modules/") + Engine->EngineType) + QLatin1Char('/');
  // ResetVoiceAliases is called before the reply is checked, so an unparsable reply leaves the
  // engine with no aliases.
  const TXMLDocumentPtr reply = LoadXMLFromString(Engine->QueryVoices());
  Engine->ResetVoiceAliases();
  // Clearing lastEngineID makes the next say call InitLibrary on its engine again.
  lastEngineID.clear();
  if (!reply)
    return;
  pugi::xml_node voices = configDOM->child("VoiceMgr").child("voices");
  for (pugi::xml_node voice :
       reply->child("Talkhub").child("data").child("voices").children("voice")) {
    const QString id = Attr(voice, "id");
    // A voice without a name child is dropped, and an id that is already catalogued is skipped.
    if (!FindById(voices, "voice", id).empty() || !voice.child("name"))
      continue;
    pugi::xml_node entry = voices.append_child("voice");
    SetAttribute(entry, "id", id);
    AddChildWithText(entry, "engine_type", Engine->EngineType);
    AddChildWithText(entry, "engine_path", Engine->InitPath);
    // engine_id is what CheckVoices matches when it removes an engine and its voices.
    AddChildWithText(entry, "engine_id", MD5Identifier(Engine->EngineType + Engine->InitPath));
    for (const char* child : {"name", "gender", "vendor", "version"})
      if (pugi::xml_node reported = voice.child(child))
        entry.append_copy(reported);
    const QString name = ChildText(voice, "name");
    QString alias;
    const QString moduleFile = ModuleFile(moduleDir, name);
    // A name rejected by ModuleFile, or a module that does not load, leaves the entry without
    // alias, mother tongue or multilanguage, so such a voice enters no country list.
    const TXMLDocumentPtr module = moduleFile.isEmpty() ? nullptr : LoadXMLFromFile(moduleFile);
    if (module) {
      const pugi::xml_node info = module->child("voices").child("voice");
      for (const char* child : {"alias", "mother_tongue", "multilanguage", "emotional"})
        if (pugi::xml_node value = info.child(child))
          entry.append_copy(value);
      alias = ChildText(info, "alias");
    }
    // Called for every voice kept here, with an empty alias when no module gave one.
    Engine->AddVoiceAlias(name, alias);
  }
  lastEngineID.clear();
}

bool TVoiceManager::LoadLanguages() {
  const TXMLDocumentPtr file = LoadXMLFromFile(FilePath(QStringLiteral("languages.xml")));
  if (!file)
    return false;
  const pugi::xml_node languages = file->child("languages");
  if (!languages)
    return false;
  pugi::xml_node target = configDOM->child("VoiceMgr").child("languages");
  // The interface's language first, with its own country first.
  if (pugi::xml_node ui = FindById(languages, "language", loc_language)) {
    // When the interface's country is listed, only the language's attributes and that one country
    // are copied now; its other countries are added by the loop below, after it.
    if (pugi::xml_node country = FindById(ui, "country", loc_country)) {
      pugi::xml_node copy = target.append_child("language");
      for (pugi::xml_attribute a : ui.attributes())
        copy.append_copy(a);
      copy.append_copy(country);
    } else {
      target.append_copy(ui);
    }
  }
  // Merges the rest in file order: a language already present gets only the countries it lacks, so
  // each language id and each of its country ids appear once.
  for (pugi::xml_node language : languages.children("language")) {
    const QString id = Attr(language, "id");
    pugi::xml_node entry = FindById(target, "language", id);
    if (!entry) {
      entry = target.append_child("language");
      SetAttribute(entry, "id", id);
    }
    for (pugi::xml_node country : language.children("country"))
      if (!FindById(entry, "country", Attr(country, "id")))
        entry.append_copy(country);
  }
  return true;
}

void TVoiceManager::BuildLanguageVoiceLists() {
  for (pugi::xml_node language :
       configDOM->child("VoiceMgr").child("languages").children("language")) {
    const QString L = Attr(language, "id");
    for (pugi::xml_node country : language.children("country")) {
      const QString C = Attr(country, "id");
      pugi::xml_node list = country.child("voices");
      if (!list)
        list = country.append_child("voices");
      // Seven passes in order. Passes 1 to 4 take engines marked loquendo and 5 to 7 the others,
      // each going through engines by priority. Passes 1 and 5 match language and country, 2 and 6
      // the language only, 3 the interface locale, and 4 and 7 take multilanguage voices. A voice
      // keeps the first place it gets.
      for (int pass = 1; pass <= 7; ++pass)
        AddMatchingVoices(list, L, C, pass <= 4, pass);
    }
  }
}

void TVoiceManager::AddMatchingVoices(pugi::xml_node CountryVoices, const QString& L,
                                      const QString& C, bool Loquendo, int Pass) {
  const pugi::xml_node voices = configDOM->child("VoiceMgr").child("voices");
  for (const TEngineInfo& info : engineInfos) {
    if (info.loquendo != Loquendo)
      continue;
    for (pugi::xml_node voice : voices.children("voice")) {
      // Voices are matched to the engine record by engine_type, not by engine_id.
      if (ChildText(voice, "engine_type") != info.engtype)
        continue;
      const TLangCountry tongue = SplitLocaleCode(ChildText(voice, "mother_tongue"));
      const bool multi = ChildText(voice, "multilanguage") == QLatin1String("1");
      bool take = false;
      switch (Pass) {
      case 1:
      case 5:
        take = tongue.Lang == L && tongue.Country == C;
        break;
      case 2:
      case 6:
        take = tongue.Lang == L;
        break;
      case 3:
        take = tongue.Lang == loc_language && tongue.Country == loc_country;
        break;
      default:
        take = multi;
        break;
      }
      // A voice without a module file has no mother tongue: it matches no pass.
      if (!take || (ChildText(voice, "mother_tongue").isEmpty() && !multi))
        continue;
      const QString id = Attr(voice, "id");
      // A voice already in this country's list, from an earlier pass or engine, is not added
      // again.
      if (FindById(CountryVoices, "voice", id))
        continue;
      pugi::xml_node entry = CountryVoices.append_child("voice");
      SetAttribute(entry, "id", id);
      SetAttribute(entry, "name", ChildText(voice, "name"));
      SetAttribute(entry, "vendor", ChildText(voice, "vendor"));
      SetAttribute(entry, "version", ChildText(voice, "version"));
    }
  }
}

// ---- Catalogue views ----

QString TVoiceManager::GetConfigText(bool Indent) const {
  return SaveXMLToString(*configDOM, Indent);
}

std::unique_ptr<pugi::xml_document>
TVoiceManager::GetFilteredConfigXML(const TLanguagesList* LangList) const {
  auto copy = std::make_unique<pugi::xml_document>();
  // reset copies the whole document, so removing countries below never touches configDOM.
  copy->reset(*configDOM);
  if (!LangList)
    return copy;
  const pugi::xml_node languages = copy->document_element().child("languages");
  for (int i = 0; i < LangList->Count(); ++i) {
    // A disabled item removes its country from the copy. An unknown language gives a null node,
    // and FindById and remove_child on it do nothing.
    const TLanguageInfo* item = LangList->GetLanguageInfo(i);
    if (item->Enabled)
      continue;
    pugi::xml_node language = FindById(languages, "language", item->Language);
    if (pugi::xml_node country = FindById(language, "country", item->Country))
      language.remove_child(country);
  }
  return copy;
}

QString TVoiceManager::GetFilteredConfigText(const TLanguagesList* LangList) const {
  const std::unique_ptr<pugi::xml_document> copy = GetFilteredConfigXML(LangList);
  // A catalogue without voices because a file could not be read says so, so that a client
  // reports the fault rather than a missing voice.
  if (!FConfigError.isEmpty()) {
    // The error element is appended to the copy only, after the filtering.
    pugi::xml_node error = copy->document_element().append_child("error");
    AddChildWithText(error, "code", ERR_Invalid_Configuration);
    AddChildWithText(error, "file", FConfigError);
  }
  return SaveXMLToString(*copy, false);
}

void TVoiceManager::GetLanguagesList(std::unique_ptr<TLanguagesList>& LangList) const {
  // Fills a new list from the description elements under each country and uses the first selection
  // that yields anything: the interface's language and country, then that language with no
  // country, then the descriptions marked default. Enabled comes from the country's own attribute.
  LangList = std::make_unique<TLanguagesList>();
  const pugi::xml_node languages = configDOM->child("VoiceMgr").child("languages");
  const auto scan = [&](const std::function<bool(pugi::xml_node)>& Matches) {
    for (pugi::xml_node language : languages.children("language"))
      for (pugi::xml_node country : language.children("country"))
        for (pugi::xml_node description : country.children("description"))
          if (Matches(description))
            LangList->AddLanguageInfo(Attr(language, "id"), Attr(country, "id"),
                                      GetNodeText(description, xtkText),
                                      Attr(country, "enabled") == QLatin1String("1"));
  };
  // With no interface language, only the descriptions marked default are used.
  if (!loc_language.isEmpty()) {
    scan([&](pugi::xml_node d) {
      return Attr(d, "lang") == loc_language && Attr(d, "country") == loc_country;
    });
    if (LangList->Count() > 0)
      return;
    scan([&](pugi::xml_node d) {
      return Attr(d, "lang") == loc_language && Attr(d, "country").isEmpty();
    });
    if (LangList->Count() > 0)
      return;
  }
  scan([&](pugi::xml_node d) { return Attr(d, "default") == QLatin1String("1"); });
}

void TVoiceManager::GetVoicesList(std::unique_ptr<TVoicesList>& VoicesList, const QString& Language,
                                  const QString& Country) const {
  VoicesList = std::make_unique<TVoicesList>();
  const pugi::xml_node root = configDOM->child("VoiceMgr");
  // An unknown language or country gives a null node, and the loop then yields no voices.
  const pugi::xml_node country =
      FindById(FindById(root.child("languages"), "language", Language), "country", Country);
  for (pugi::xml_node listed : country.child("voices").children("voice")) {
    const pugi::xml_node voice = FindById(root.child("voices"), "voice", Attr(listed, "id"));
    // A listed id whose voice entry has gone is skipped.
    if (!voice)
      continue;
    // ID and EngID stay empty in these records.
    auto info = std::make_unique<TVoiceInfo>();
    info->EngType = ChildText(voice, "engine_type");
    info->EngPath = ChildText(voice, "engine_path");
    info->Name = ChildText(voice, "name");
    info->Gender = ChildText(voice, "gender");
    info->Vendor = ChildText(voice, "vendor");
    info->Version = ChildText(voice, "version");
    info->Alias = ChildText(voice, "alias");
    info->MotherTongue = ChildText(voice, "mother_tongue");
    info->MultiLanguage = ChildText(voice, "multilanguage") == QLatin1String("1");
    info->Emotional = ChildText(voice, "emotional") == QLatin1String("1");
    VoicesList->AddVoiceInfo(std::move(info));
  }
}

// ---- Requests ----

QString TVoiceManager::FindVoiceId(const QString& L, const QString& C, const QString& N) const {
  const pugi::xml_node root = configDOM->child("VoiceMgr");
  QString id = FindVoiceIdByAlias(*configDOM, L, C, N);
  if (id.isEmpty())
    id = FindVoiceIdByAlias(*configDOM, L, QString(), N);
  if (id.isEmpty())
    id = FindVoiceIdByAlias(*configDOM, QString(), QString(), N);
  // The search above looks the voice name up among aliases; when a voice's alias differs from
  // its name it lands on the last voice of the list, which may belong to another engine than
  // the voice that was resolved. The engine must be the one that owns the voice named N: take
  // the voice of that name, from the pair's list first, then from the whole catalogue.
  if (ChildText(FindById(root.child("voices"), "voice", id), "name") == N)
    return id;
  const pugi::xml_node languages = root.child("languages");
  // Searches one language, by id or, for an empty Lang, the first one marked default; within it,
  // every matching country (by id or marked default) is searched for the first voice whose name
  // attribute is N.
  const auto listed = [&](const QString& Lang, const QString& Country) -> QString {
    pugi::xml_node language;
    for (pugi::xml_node l : languages.children("language"))
      if (Lang.isEmpty() ? Attr(l, "default") == QLatin1String("1") : Attr(l, "id") == Lang) {
        language = l;
        break;
      }
    for (pugi::xml_node c : language.children("country"))
      if (Country.isEmpty() ? Attr(c, "default") == QLatin1String("1") : Attr(c, "id") == Country)
        for (pugi::xml_node v : c.child("voices").children("voice"))
          if (Attr(v, "name") == N)
            return Attr(v, "id");
    return QString();
  };
  // Tried from the exact pair down to the default language's default country; the first hit wins.
  for (const auto& [lang, country] :
       {std::pair(L, C), std::pair(L, QString()), std::pair(QString(), QString())}) {
    const QString found = listed(lang, country);
    if (!found.isEmpty())
      return found;
  }
  // Last, any catalogue voice with that name; failing that, the alias search's id is returned
  // unchanged, possibly empty.
  for (pugi::xml_node voice : root.child("voices").children("voice"))
    if (ChildText(voice, "name") == N)
      return Attr(voice, "id");
  return id;
}

QString TVoiceManager::ProcessXML(const QString& GUID, const QString& XML) {
  const TXMLDocumentPtr reply = NewResultDocument();
  QString error;
  TXMLDocumentPtr request;
  // The checks run in order (updating, size, forbidden characters, parse), and each gives an error
  // reply without reaching an engine.
  if (FUpdatingVoices) {
    error = Err_Event_Ignored_Updating_Voices;
    DoLog(error);
  } else if (XML.size() > MaxRequestLength) {
    // Refused before parsing, so that a flood of huge texts costs no memory.
    error = ERR_Text_Too_Long;
  } else if (HasForbiddenXmlCharacter(XML) || !(request = LoadXMLFromString(XML))) {
    // The reply echoes the request: a character XML forbids would make the reply unreadable for
    // a conforming parser too.
    error = ERR_Invalid_XML;
  } else {
    // Runs before every accepted request, so an engine whose folder has gone loses its voices
    // before a voice is chosen.
    CheckVoices();
    // The echo is made before voice_internal is removed and added again.
    EchoRequest(*reply, *request);
    pugi::xml_node root = request->document_element();
    // The engine's voice name is the server's to give: a client's own would be joined with it.
    while (pugi::xml_node own = root.child("voice_internal"))
      root.remove_child(own);
    const QString command = ChildText(root, "command");
    // last is the engine of the previous say. Stop and the value commands go only to it, and with
    // no such engine they answer without error and do nothing.
    TSpeechEngine* last = lastEngineID.isEmpty() ? nullptr : FindEngine(lastEngineID);
    if (!root.child("command")) {
      error = ERR_Invalid_Command;
    } else if (command == QLatin1String("stop")) {
      if (last)
        error = last->Stop();
      // Cleared even when no engine was stopped; after this, only an empty GUID matches in Stop
      // and FreeLibrary.
      currentGUID.clear();
    } else if (command == QLatin1String("volume") || command == QLatin1String("pitch") ||
               command == QLatin1String("speed")) {
      const bool volume = command == QLatin1String("volume");
      // The value is read from the child named like the command, for example <speed>. A missing or
      // non-numeric value gives 75 for volume and 50 for pitch and speed.
      const int value = ChildInteger(root, command.toUtf8().constData(), volume ? 75 : 50);
      if (last)
        error = volume                              ? last->SetVolume(value)
                : command == QLatin1String("pitch") ? last->SetPitch(value)
                                                    : last->SetSpeed(value);
    } else if (command == QLatin1String("say") || command == QLatin1String("say_queue")) {
      // Any configuration file that failed to load refuses every say, whatever voice is asked for.
      if (!FConfigError.isEmpty()) {
        error = ERR_Invalid_Configuration;
      } else {
        QString language = ChildText(root, "language");
        // Without a language the interface locale is used, so "de" with country "AT" gives
        // "de-AT", and an empty country gives "de".
        if (language.isEmpty()) {
          language = loc_language;
          if (!loc_country.isEmpty())
            language += QLatin1Char('-') + loc_country;
        }
        const TLangCountry lc = SplitLocaleCode(language);
        const QString alias = ChildText(root, "voice");
        // A language the catalogue does not list is refused, not spoken in another one.
        const QString name = LanguageListed(language)
                                 ? ResolveVoiceName(*configDOM, alias, lc.Lang, lc.Country,
                                                    loc_language, loc_country)
                                 : QString();
        // Computed even for an empty name; the id is used only when the name is not empty.
        const QString voiceId = FindVoiceId(lc.Lang, lc.Country, name);
        TSpeechEngine* engine = nullptr;
        if (name.isEmpty()) {
          error = ERR_Invalid_Voice;
        } else {
          // The client's own voice_internal children were removed above, so the engine finds
          // exactly this one.
          AddChildWithText(root, "voice_internal", name);
          // The engine is the one whose id the voice entry records; a voice whose engine object
          // does not exist gives Err_Engine_Not_Found.
          engine = FindEngine(GetVoiceEngineId(*configDOM, voiceId));
          if (!engine)
            error = Err_Engine_Not_Found;
        }
        if (engine) {
          if (!OutputAllowed(root)) {
            error = ERR_Invalid_Output;
          } else {
            // A plain say stops speech in progress first, while say_queue lets it go on.
            // PlayStatus holds the status the engines last reported through EngineStatusChanged.
            if (command == QLatin1String("say") && PlayStatus == VC_Status_Speaking) {
              DoLog(QStringLiteral("Stop called to stop queue"));
              engine->Stop();
            }
            // One engine library is held at a time: switching engines releases the previous
            // library and loads the new one, and the same engine keeps its library between
            // requests.
            if (engine->ID != lastEngineID) {
              if (last)
                last->DoneLibrary();
              engine->InitLibrary();
              lastEngineID = engine->ID;
            }
            // Set before the engine runs, so this client's Stop can reach the speech it starts.
            currentGUID = GUID;
            // The engine receives the edited request as text, and any non-empty result becomes the
            // reply's error.
            error = engine->ProcessXML(SaveXMLToString(*request, false));
          }
        }
      }
    } else {
      error = ERR_Invalid_Command;
    }
  }
  if (!error.isEmpty())
    SetResultError(*reply, error);
  // Every path, with an error or without, ends in an indented reply document.
  return SaveXMLToString(*reply, true);
}

// Looks for UTF-16 code units that XML 1.0 forbids: controls below 0x20 other than tab, line feed
// and carriage return, and U+FFFE and U+FFFF. For example, a text containing U+0001 is refused.
bool TVoiceManager::HasForbiddenXmlCharacter(const QString& XML) {
  for (const QChar c : XML) {
    const char16_t u = c.unicode();
    if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
      return true;
  }
  return false;
}

bool TVoiceManager::LanguageListed(const QString& Code) const {
  // "ll" or "ll-CC" (also "ll_CC"); a country the language does not list falls back to the
  // language's default country.
  static const QRegularExpression form(QStringLiteral("^[a-z]{2}([-_][A-Za-z]{2})?$"));
  if (!form.match(Code).hasMatch())
    return false;
  return !FindById(configDOM->child("VoiceMgr").child("languages"), "language", Code.left(2))
              .empty();
}

bool TVoiceManager::OutputAllowed(const pugi::xml_node& Request) {
  const QString output = ChildText(Request, "output");
  // No output means the sound device, which is always allowed.
  if (output.isEmpty())
    return true;
  const QFileInfo target(output);
  // folder is the file's parent: "/tmp/a.wav" needs /tmp to be an existing writable folder, and
  // a.wav must be absent or a regular file.
  const QFileInfo folder(target.absolutePath());
  // The server runs as the user who asked, so the system already keeps it where that user may
  // write. A relative path would land in the server's own folder, and a folder, device or pipe
  // is no place for a WAV file.
  return QDir::isAbsolutePath(output) && !target.fileName().isEmpty() && folder.isDir() &&
         folder.isWritable() && !target.isDir() && (!target.exists() || target.isFile());
}

void TVoiceManager::EngineStatusChanged(TVoiceStatus Status) {
  // Stored before the handler runs, so a handler that calls ProcessXML sees the new status.
  PlayStatus = Status;
  if (OnStatusChange)
    OnStatusChange(Status);
}

void TVoiceManager::SayHello(const QString& language, const QString& country,
                             const QString& voice) {
  const QString test = ReadTestMessage(*configDOM, language, country);
  // A say request with fixed pitch 50, speed 50 and volume 75, no output and scan 0. The voice is
  // HTML-escaped, and the test text goes into a CDATA section that is left out when the text is
  // empty.
  QString request = QStringLiteral("<THRequest><command>say</command><output></output><scan>0</"
                                   "scan><language>") +
                    language + QLatin1Char('-') + country +
                    QStringLiteral("</language><pitch>50</pitch><speed>50</speed><volume>75</"
                                   "volume><voice>") +
                    voice.toHtmlEscaped() + QStringLiteral("</voice><text>");
  if (!test.isEmpty())
    request += QStringLiteral("<![CDATA[") + test + QStringLiteral("]]>");
  request += QStringLiteral("</text><allvoices>1</allvoices></THRequest>");
  // Sent as client "Talkhub", so a Stop with that GUID ends it; the reply is not used.
  ProcessXML(QStringLiteral("Talkhub"), request);
}

void TVoiceManager::Stop(const QString& GUID) {
  // Only the client whose request holds the speech can stop it; an empty GUID matches once
  // currentGUID has been cleared.
  if (GUID == currentGUID)
    ProcessXML(QString(), StopRequest);
}

void TVoiceManager::FreeLibrary(const QString& GUID) {
  // An empty GUID releases the library in every case; another client's GUID is ignored.
  if (!GUID.isEmpty() && GUID != currentGUID)
    return;
  if (TSpeechEngine* engine = lastEngineID.isEmpty() ? nullptr : FindEngine(lastEngineID))
    engine->DoneLibrary();
  // Cleared so that the next say calls InitLibrary again; until then, stop and the value commands
  // have no engine.
  lastEngineID.clear();
}

void TVoiceManager::CheckVoices() {
  pugi::xml_node root = configDOM->child("VoiceMgr");
  if (!root)
    return;
  bool removed = false;
  pugi::xml_node list = root.child("engines");
  // Walks backwards and takes the previous sibling before any removal, so removing the current
  // node does not break the walk.
  for (pugi::xml_node engine = list.last_child(); engine;) {
    pugi::xml_node previous = engine.previous_sibling();
    const QString path = Attr(engine, "path");
    // An engine element with an empty path is kept; one whose path is not a folder (gone, or a
    // file) is removed together with its voices.
    if (QLatin1String(engine.name()) == QLatin1String("engine") && !path.isEmpty() &&
        !QFileInfo(path).isDir()) {
      const QString id = Attr(engine, "id");
      list.remove_child(engine);
      removed = true;
      pugi::xml_node voices = root.child("voices");
      for (pugi::xml_node voice = voices.first_child(); voice;) {
        pugi::xml_node next = voice.next_sibling();
        if (ChildText(voice, "engine_id") == id) {
          const QString voiceId = Attr(voice, "id");
          for (pugi::xml_node language : root.child("languages").children("language"))
            for (pugi::xml_node country : language.children("country"))
              while (pugi::xml_node listed = FindById(country.child("voices"), "voice", voiceId))
                country.child("voices").remove_child(listed);
          voices.remove_child(voice);
        }
        voice = next;
      }
      DoLog(QStringLiteral("Engine folder gone: ") + path);
    }
    engine = previous;
  }
  // The engine objects stay: a folder that comes back is found again by the next Init.
  if (removed)
    DoLog(QStringLiteral("Catalogue updated"));
}

// Type must match exactly, so "sapi5" gives null; the configured path goes to the engine's
// constructor.
std::unique_ptr<TSpeechEngine> TVoiceManager::DefaultEngine(const QString& Type,
                                                            const QString& Path) {
  if (Type == QLatin1String("SAPI5"))
    return std::make_unique<TEngineSAPI5>(Path);
  if (Type == QLatin1String("FESTIVAL"))
    return std::make_unique<TEngineFestival>(Path);
  if (Type == QLatin1String("FLITE"))
    return std::make_unique<TEngineFlite>(Path);
  return nullptr;
}

/*
 * Reads the suite configuration XML with pugixml into a list of owned TSuiteComponent entries, and
 * finds which configuration file to read by walking a fixed search path. Load reads the given file
 * through LoadFile, then reads the component.xml of each sub-folder of the "components" folder
 * beside it, in sorted path order. LoadFile only appends, so loading twice without Clear repeats
 * entries, and the component bound counts entries from all files together. Lookups go by index, by
 * name (case ignored or exact) and by ClientGUID, and each returns the first match.
 */
#include "mod_SuiteList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <pugixml.hpp>

#include <algorithm>

namespace {

// Joins the text and CDATA children of the first child element named Name, then trims. A missing
// element gives an empty string, because pugixml's null node has no children: " a<![CDATA[b]]> "
// yields "ab".
QString ChildText(const pugi::xml_node& Node, const char* Name) {
  QByteArray text;
  for (pugi::xml_node n = Node.child(Name).first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
      text += n.value();
  return QString::fromUtf8(text).trimmed();
}

bool IsRegistryGUID(const QString& Text) {
  static const QRegularExpression form(QStringLiteral(
      "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
  return form.match(Text).hasMatch();
}

// Without a QCoreApplication the program's folder cannot be asked for, so the current directory
// stands in.
QString ProgramFolder() {
  return QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                      : QDir::currentPath();
}

} // namespace

// Each Locales entry is split at its first "=", so a name may itself hold "=". Entries without "="
// are skipped. With "it-IT=Mappe", asking for "IT-it" gives "Mappe".
QString TSuiteComponent::GetLocaleName(const QString& aLocale) const {
  for (const QString& line : Locales) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq >= 0 && line.left(eq).compare(aLocale, Qt::CaseInsensitive) == 0)
      return line.mid(eq + 1);
  }
  return Name;
}

QString ExpandProgramPath(const QString& Path, const QString& Folder) {
  // An empty path stays empty, which means no program to start.
  if (Path.isEmpty())
    return Path;
  QString p = Path;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (QDir::isAbsolutePath(p))
    return QDir::cleanPath(p);
  // "bin\tool" under "/opt/nw" becomes "/opt/nw/bin/tool", and "../x" becomes "/opt/x".
  return QDir::cleanPath(QDir(Folder).filePath(p));
}

QStringList SuiteConfigSearchPath() {
  QStringList files;
  QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
  // An empty or relative XDG_CONFIG_HOME is ignored, as the XDG rules ask.
  if (!QDir::isAbsolutePath(home))
    home = QDir::homePath() + QStringLiteral("/.config");
  files << QDir(home).filePath(QStringLiteral("nodewise/component.xml"));
  QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
  if (dirs.trimmed().isEmpty())
    dirs = QStringLiteral("/etc/xdg");
  for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(dir)) // a relative entry would depend on where the program started
      files << QDir(dir).filePath(QStringLiteral("nodewise/component.xml"));
  // The program's own folder comes last, so any user or system file wins over it.
  files << QDir(ProgramFolder()).filePath(QStringLiteral("component.xml"));
  return files;
}

QString FindSuiteConfigFile() {
  for (const QString& file : SuiteConfigSearchPath())
    if (QFileInfo(file).isFile())
      return file;
  return {};
}

void TSuiteList::Clear() {
  FItems.clear();
}

void TSuiteList::Load(const QString& aFileName) {
  if (aFileName.isEmpty() || !QFileInfo(aFileName).isFile())
    return;
  // Made absolute so that the "components" folder is found beside the file whatever the current
  // directory is.
  const QString file = QFileInfo(aFileName).absoluteFilePath();
  LoadFile(file);
  const QDir components(QFileInfo(file).absoluteDir().filePath(QStringLiteral("components")));
  if (!components.exists())
    return;
  QStringList found;
  for (const QString& sub : components.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString inner = components.filePath(sub + QStringLiteral("/component.xml"));
    if (QFileInfo(inner).isFile())
      found << inner;
  }
  // All paths share the folder prefix, so this orders them by sub-folder name and keeps the load
  // order the same on every run.
  found.sort();
  for (const QString& inner : found)
    LoadFile(inner);
}

void TSuiteList::LoadFile(const QString& aFileName) {
  QFile f(aFileName);
  if (!f.open(QIODevice::ReadOnly))
    return;
  // Only the first SuiteMaxConfigFileSize bytes reach the parser. A file that cannot be opened or
  // parsed adds nothing.
  const QByteArray bytes = f.read(SuiteMaxConfigFileSize);
  pugi::xml_document doc;
  if (!doc.load_buffer(bytes.constData(), size_t(bytes.size())))
    return;
  const QString folder = QFileInfo(aFileName).absolutePath();
  // The root element's name is not checked; only its "component" children are read.
  for (pugi::xml_node node : doc.document_element().children("component")) {
    // FItems already holds the components of earlier files, so the bound applies to the whole
    // suite.
    if (int(FItems.size()) >= SuiteMaxComponents)
      return;
    auto c = std::make_unique<TSuiteComponent>();
    c->Name = ChildText(node, "name");
    // Upper-cased so that stored GUIDs share one case.
    c->GUID = ChildText(node, "guid").toUpper();
    if (c->Name.isEmpty() || !IsRegistryGUID(c->GUID))
      continue;
    c->Exe = ExpandProgramPath(ChildText(node, "exe"), ProgramFolder());
    const QString icon = ChildText(node, "icon");
    // An absolute icon path stays as given; a relative one is taken from this file's folder, not
    // the program's.
    if (!icon.isEmpty())
      c->Icon = QDir::cleanPath(QDir(folder).filePath(icon));
    c->HasRecents = ChildText(node, "hasrecents") == QLatin1String("1");
    c->RecentsFlt = ChildText(node, "recentsflt");
    bool ok = false;
    // The text is trimmed first, so " 3 " gives 3, while "" or "x" gives 1.
    const int show = ChildText(node, "showmode").toInt(&ok);
    c->ShowMode = ok ? show : 1;
    c->AutoStart = ChildText(node, "autostart") == QLatin1String("1");
    for (pugi::xml_node lang : node.child("locales").children("language")) {
      QByteArray text;
      for (pugi::xml_node n = lang.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
          text += n.value();
      // A language without an id attribute still adds an entry of the form "=name".
      c->Locales << QString::fromUtf8(lang.attribute("id").value()) + QLatin1Char('=') +
                        QString::fromUtf8(text).trimmed();
    }
    FItems.push_back(std::move(c));
  }
}

TSuiteComponent* TSuiteList::GetSuiteComponent(const QString& aName) const {
  for (const auto& c : FItems)
    if (c->Name.compare(aName, Qt::CaseInsensitive) == 0)
      return c.get();
  return nullptr;
}

TSuiteComponent* TSuiteList::GetSuiteComponent(int aIndex) const {
  if (aIndex < 0 || size_t(aIndex) >= FItems.size())
    return nullptr;
  return FItems[size_t(aIndex)].get();
}

// An empty ClientGUID never matches, not even an empty aGUID.
TSuiteComponent* TSuiteList::GetSuiteComponentFromClientGUID(const QString& aGUID) const {
  for (const auto& c : FItems)
    if (!c->ClientGUID.isEmpty() && c->ClientGUID == aGUID)
      return c.get();
  return nullptr;
}

int TSuiteList::GetSuiteComponentPos(const QString& aName) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->Name == aName)
      return int(i);
  return -1;
}

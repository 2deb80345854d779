/*
 * Answers read-only lookups of key paths and value names across ini files that are loaded once, at
 * construction, in search order. Every lookup goes through Find, which compares section names by
 * their KeyPath form and returns the first file and section spelling that match. The readers then
 * read the value from that file under the section's own spelling, because TIniFile knows only that
 * spelling.
 */
#include "mod_MachineSettings.h"

#include "TIniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

const QString SettingsFileName = QStringLiteral("machine-settings.ini");

// A key path in one spelling: parts separated by "\", no separator at either end, compared
// without case.
QString KeyPath(const QString& Key) {
  // " Software/Quillon/Talkhub/ " becomes "software\quillon\talkhub"; a doubled separator inside
  // the path is not merged.
  QString key = Key.trimmed().toCaseFolded();
  key.replace(QLatin1Char('/'), QLatin1Char('\\'));
  while (key.endsWith(QLatin1Char('\\')))
    key.chop(1);
  while (key.startsWith(QLatin1Char('\\')))
    key.remove(0, 1);
  return key;
}

} // namespace

QStringList TMachineSettings::DefaultFiles() {
  QStringList files;
  // Without an application object there is no program folder, so the current folder takes its
  // place.
  const QString programDir =
      QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
  files << QDir(programDir).filePath(SettingsFileName);
  QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
  if (dirs.trimmed().isEmpty())
    dirs = QStringLiteral("/etc/xdg");
  for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    // Only absolute folders: a relative entry would make the settings depend on where the
    // program happens to be started.
    if (QDir::isAbsolutePath(dir))
      files << QDir(dir).filePath(QStringLiteral("nodewise/") + SettingsFileName);
  }
  return files;
}

TMachineSettings::TMachineSettings() : TMachineSettings(DefaultFiles()) {}

TMachineSettings::TMachineSettings(const QStringList& Files) {
  for (const QString& file : Files) {
    // Only regular files are read, and a Damaged one is dropped, so a broken file beside the
    // program cannot hide values held in later files.
    if (!QFileInfo(file).isFile())
      continue;
    auto ini = std::make_shared<const TIniFile>(file);
    if (ini->LoadState() == TIniFile::TLoadState::Loaded)
      FFiles.push_back(std::move(ini));
  }
}

TMachineSettings::THolder TMachineSettings::Find(const QString& Key, const QString& Name) const {
  const QString wanted = KeyPath(Key);
  for (const auto& file : FFiles) {
    // One file may hold several sections that differ only in separator or case, and each is
    // checked in turn. An empty Name accepts the first section whose path matches.
    for (const QString& section : file->ReadSections()) {
      if (KeyPath(section) != wanted)
        continue;
      if (Name.isEmpty() || file->ValueExists(section, Name))
        return {file.get(), section};
    }
  }
  return {};
}

bool TMachineSettings::KeyExists(const QString& Key) const {
  return Find(Key, QString()).File != nullptr;
}

bool TMachineSettings::ValueExists(const QString& Key, const QString& Name) const {
  return !Name.isEmpty() && Find(Key, Name).File != nullptr;
}

QString TMachineSettings::ReadString(const QString& Key, const QString& Name) const {
  if (Name.isEmpty())
    return QString();
  const THolder h = Find(Key, Name);
  return h.File ? h.File->ReadString(h.Section, Name, QString()) : QString();
}

std::optional<int> TMachineSettings::ReadInteger(const QString& Key, const QString& Name) const {
  if (Name.isEmpty())
    return std::nullopt;
  const THolder h = Find(Key, Name);
  if (!h.File)
    return std::nullopt;
  bool ok = false;
  // Decimal only: "$10" or "0x10" gives nothing here, unlike TIniFile::ReadInteger.
  const int value = h.File->ReadString(h.Section, Name, QString()).trimmed().toInt(&ok, 10);
  if (!ok)
    return std::nullopt;
  return value;
}

QString TMachineSettings::ReadPath(const QString& Key, const QString& Name) const {
  if (Name.isEmpty())
    return QString();
  const THolder h = Find(Key, Name);
  if (!h.File)
    return QString();
  const QString value = h.File->ReadString(h.Section, Name, QString());
  if (value.isEmpty())
    return value;
  if (QDir::isAbsolutePath(value))
    return QDir::cleanPath(value);
  // For the value "voices" in /etc/xdg/nodewise/machine-settings.ini, the result is
  // /etc/xdg/nodewise/voices.
  return QDir::cleanPath(QFileInfo(h.File->FileName()).absoluteDir().filePath(value));
}

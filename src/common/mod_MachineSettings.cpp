/*
 * Reads ini-style machine settings from an ordered list of files and answers every lookup from the
 * first file that holds the value. TIniValues loads one file, capped at 1 MiB, and parses it into
 * sections and names that are case-folded. It then answers exists and read queries against them.
 * TMachineSettings builds one TIniValues per readable file, in search order. Holder picks the
 * first file that has a given section and name, and ReadString, ReadInteger and ReadPath read only
 * from that file.
 */
#include "mod_MachineSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>

namespace {

// Larger files are refused. The read below asks for one byte more than this, so a file that grew
// after the size check is caught too.
constexpr qint64 MaxSettingsFileSize = 1024 * 1024;

const QString SettingsFileName = QStringLiteral("machine-settings.ini");

} // namespace

// ---- TIniValues ----

QString TIniValues::SectionKey(const QString& Section) {
  // Normalises a section name: trimmed, case-folded, "/" turned into "\", and outer separators
  // removed. So "[/Software/Foo/]" and "[software\foo]" give the same key "software\foo";
  // separators inside the name are kept as they are.
  QString key = Section.trimmed().toCaseFolded();
  key.replace(QLatin1Char('/'), QLatin1Char('\\'));
  while (key.endsWith(QLatin1Char('\\')))
    key.chop(1);
  while (key.startsWith(QLatin1Char('\\')))
    key.remove(0, 1);
  return key;
}

bool TIniValues::Load(const QString& FileName) {
  FFileName = FileName;
  FSections.clear();
  QFile f(FileName);
  // A missing or unreadable file fails here. FFileName has already been set and the sections
  // cleared, so a failed Load leaves no values.
  if (!f.open(QIODevice::ReadOnly) || f.size() > MaxSettingsFileSize)
    return false;
  const QByteArray bytes = f.read(MaxSettingsFileSize + 1);
  if (bytes.size() > MaxSettingsFileSize)
    return false;
  // Settings files are written by hand: UTF-8, with or without a byte-order mark.
  auto decode = QStringDecoder(QStringDecoder::Utf8);
  // Parse also removes a U+FEFF at the start of any line, whatever the decoder leaves of a
  // byte-order mark.
  Parse(decode(bytes));
  return true;
}

void TIniValues::Parse(const QString& Text) {
  FSections.clear();
  QHash<QString, QString>* current = nullptr;
  // Only LF splits the lines; the trim below removes the CR of a CR LF line end.
  const QStringList lines = Text.split(QLatin1Char('\n'));
  for (QString line : lines) {
    if (line.startsWith(QChar(0xFEFF)))
      line.remove(0, 1);
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
      continue;
    // A header must start and end with its brackets once the line is trimmed; anything else is
    // read as a value line.
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      // A repeated header returns to the same hash, so the values of both parts merge and earlier
      // names keep priority.
      current = &FSections[SectionKey(line.mid(1, line.size() - 2))];
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Value lines before the first header are skipped. So are lines without "=" (eq is -1) and
    // lines with nothing before it (eq is 0).
    if (!current || eq <= 0)
      continue;
    const QString name = line.left(eq).trimmed().toCaseFolded();
    // The first occurrence of a name within a section wins; later duplicates are ignored.
    if (!current->contains(name))
      current->insert(name, line.mid(eq + 1).trimmed());
  }
}

bool TIniValues::SectionExists(const QString& Section) const {
  return FSections.contains(SectionKey(Section));
}

bool TIniValues::ValueExists(const QString& Section, const QString& Name) const {
  const auto it = FSections.constFind(SectionKey(Section));
  return it != FSections.constEnd() && it->contains(Name.trimmed().toCaseFolded());
}

QString TIniValues::ReadString(const QString& Section, const QString& Name,
                               const QString& Default) const {
  const auto it = FSections.constFind(SectionKey(Section));
  if (it == FSections.constEnd())
    return Default;
  const auto v = it->constFind(Name.trimmed().toCaseFolded());
  return v == it->constEnd() ? Default : *v;
}

int TIniValues::ReadInteger(const QString& Section, const QString& Name, int Default) const {
  if (!ValueExists(Section, Name))
    return Default;
  bool ok = false;
  // toInt accepts only a whole decimal number: " 7 " gives 7, while "12abc" or "0x10" fail and
  // give Default.
  const int value = ReadString(Section, Name).trimmed().toInt(&ok, 10);
  return ok ? value : Default;
}

// ---- TMachineSettings ----

QStringList TMachineSettings::DefaultFiles() {
  QStringList files;
  // Without an application object, the current folder stands in for the program's folder.
  const QString programDir = QCoreApplication::instance()
                                 ? QCoreApplication::applicationDirPath()
                                 : QDir::currentPath();
  files << QDir(programDir).filePath(SettingsFileName);
  QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
  // An unset variable, or one holding only blanks, falls back to /etc/xdg.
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
    TIniValues values;
    // Unreadable files are skipped. The order of FFiles is the search order that Holder relies on.
    if (values.Load(file))
      FFiles.push_back(std::move(values));
  }
}

// Returns the first file in search order holding this section and name, or null when none does.
const TIniValues* TMachineSettings::Holder(const QString& Key, const QString& Name) const {
  for (const TIniValues& f : FFiles)
    if (f.ValueExists(Key, Name))
      return &f;
  return nullptr;
}

bool TMachineSettings::KeyExists(const QString& Key) const {
  for (const TIniValues& f : FFiles)
    if (f.SectionExists(Key))
      return true;
  return false;
}

bool TMachineSettings::ValueExists(const QString& Key, const QString& Name) const {
  return Holder(Key, Name) != nullptr;
}

QString TMachineSettings::ReadString(const QString& Key, const QString& Name) const {
  const TIniValues* f = Holder(Key, Name);
  return f ? f->ReadString(Key, Name) : QString();
}

std::optional<int> TMachineSettings::ReadInteger(const QString& Key, const QString& Name) const {
  const TIniValues* f = Holder(Key, Name);
  if (!f)
    return std::nullopt;
  bool ok = false;
  // A value that is present but not a number gives nothing; later files are not consulted.
  const int value = f->ReadString(Key, Name).trimmed().toInt(&ok, 10);
  if (!ok)
    return std::nullopt;
  return value;
}

QString TMachineSettings::ReadPath(const QString& Key, const QString& Name) const {
  const TIniValues* f = Holder(Key, Name);
  if (!f)
    return QString();
  const QString value = f->ReadString(Key, Name);
  // An empty value stays empty rather than resolving to the folder of the file.
  if (value.isEmpty())
    return value;
  if (QDir::isAbsolutePath(value))
    return QDir::cleanPath(value);
  // A value "../bin/x" in /etc/xdg/nodewise/machine-settings.ini resolves to
  // /etc/xdg/nodewise/../bin/x, which cleanPath turns into /etc/xdg/bin/x.
  return QDir::cleanPath(QFileInfo(f->FileName()).absoluteDir().filePath(value));
}

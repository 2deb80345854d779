/*
 * Keeps an ini file in memory as a preamble and an ordered list of sections, each an ordered list
 * of lines, with a hash from folded section name to position for lookups. The constructor calls
 * Load, which reads the file once; DecodeText turns the bytes into text, and SetText parses that
 * text into a fresh TData that replaces the old one only when parsing succeeds. The Read and Write
 * methods work on that data alone, and every real change sets FModified. UpdateFile serialises the
 * data with Text and replaces the file through QSaveFile, and the destructor calls it when changes
 * are pending.
 */
#include "TIniFile.h"

#include "Cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>

#include <limits>
#include <optional>
#include <vector>

namespace {

// One line of a section: a key with its value, or any other line kept as it was.
struct TLine {
  // With IsEntry set, Key and Value hold the trimmed parts of a "key=value" line; otherwise Raw
  // holds the trimmed line, which Text writes back as it stands.
  bool IsEntry = false;
  QString Key;
  QString Value;
  QString Raw;
};

struct TSection {
  QString Name;
  std::vector<TLine> Lines;
};

// The lookup form of a section name: " Main " and "MAIN" fold to the same string, so they index
// the same section.
QString Fold(const QString& name) {
  return name.trimmed().toCaseFolded();
}

bool SameKey(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The text of an ini file, or nothing when the bytes are not text.
std::optional<QString> DecodeText(const QByteArray& bytes) {
  // A stateless decoder over the whole input, so hasError reports any invalid sequence anywhere in
  // it.
  const auto decode = [](QStringConverter::Encoding encoding, QByteArrayView data, bool* ok) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(data);
    *ok = !decoder.hasError();
    return text;
  };
  bool ok = false;
  // UTF-16 is recognised only by its byte order mark, which is dropped before decoding; a NUL
  // character in the decoded text refuses the file, as a NUL byte does for the other encodings.
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    const auto encoding =
        bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
    QString text = decode(encoding, QByteArrayView(bytes).sliced(2), &ok);
    if (!ok || text.contains(QChar(0)))
      return std::nullopt;
    return text;
  }
  // Apart from bad UTF-16, this is the only way DecodeText returns nothing, because the
  // Windows-1252 fallback below accepts any byte.
  if (bytes.contains('\0'))
    return std::nullopt;
  QByteArrayView data(bytes);
  if (data.startsWith("\xEF\xBB\xBF"))
    data = data.sliced(3);
  QString text = decode(QStringConverter::Utf8, data, &ok);
  if (ok)
    return text;
  // Bytes that are not valid UTF-8 are read as Windows-1252; every byte maps to a character there,
  // so this step cannot fail.
  return DecodeCp1252(data.data(), data.size());
}

// A "\n" in a written value would start a new line when the file is read again; "\r" and NUL are
// refused for the same reason.
bool HasLineBreakOrNul(const QString& s) {
  return s.contains(u'\n') || s.contains(u'\r') || s.contains(QChar(0));
}

// Delphi-style integer text: optional sign, decimal digits, or hexadecimal after "$" or "0x";
// hexadecimal is taken as 32 bits, so "$FFFFFFFF" is -1.
bool ParseInteger(const QString& text, int* value) {
  // The sign comes before the prefix, so "-$10" is -16, while "$-10" is refused because '-' is not
  // a hexadecimal digit.
  QStringView s(text);
  bool negative = false;
  if (s.startsWith(u'-') || s.startsWith(u'+')) {
    negative = s.front() == u'-';
    s = s.sliced(1);
  }
  int base = 10;
  if (s.startsWith(u'$')) {
    base = 16;
    s = s.sliced(1);
  } else if (s.startsWith(u"0x", Qt::CaseInsensitive)) {
    base = 16;
    s = s.sliced(2);
  }
  // The length limits keep v well inside qint64: at most 8 hexadecimal digits (32 bits) or 10
  // decimal digits, so even "9999999999" accumulates without overflow before the range check.
  if (s.isEmpty() || (base == 16 && s.size() > 8) || (base == 10 && s.size() > 10))
    return false;
  qint64 v = 0;
  for (QChar c : s) {
    const int digit = c.isDigit() ? c.digitValue()
                      : (base == 16 && c.toLower() >= u'a' && c.toLower() <= u'f')
                          ? c.toLower().unicode() - u'a' + 10
                          : -1;
    if (digit < 0 || digit >= base)
      return false;
    v = v * base + digit;
  }
  // Hexadecimal wraps to 32 bits before the sign is applied: "$FFFFFFFF" is 4294967295, which
  // becomes -1, and "-$FFFFFFFF" becomes 1. Decimal allows one more for a negative sign:
  // "-2147483648" is accepted, "2147483648" is refused.
  if (base == 16)
    v = qint32(quint32(v));
  else if (v > qint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0))
    return false;
  *value = int(negative ? -v : v);
  return true;
}

} // namespace

// Sections stay in file order. Index holds positions in Sections, so anything that shifts those
// positions must call Reindex; FindOrAdd only appends, which leaves existing positions valid.
struct TIniFile::TData {
  // Lines before the first section: kept, but they belong to no section.
  std::vector<QString> Preamble;
  std::vector<TSection> Sections;
  // Folded section name -> index into Sections.
  QHash<QString, size_t> Index;

  TSection* Find(const QString& name) {
    const auto it = Index.constFind(Fold(name));
    return it == Index.constEnd() ? nullptr : &Sections[*it];
  }
  // The const Find shares the one lookup through const_cast; the lookup itself changes nothing.
  const TSection* Find(const QString& name) const { return const_cast<TData*>(this)->Find(name); }
  // A new section keeps the trimmed spelling it was first given; later spellings that differ only
  // in case reuse it.
  TSection& FindOrAdd(const QString& name) {
    if (TSection* s = Find(name))
      return *s;
    Index.insert(Fold(name), Sections.size());
    Sections.push_back({name.trimmed(), {}});
    return Sections.back();
  }
  void Reindex() {
    Index.clear();
    for (size_t i = 0; i < Sections.size(); ++i)
      Index.insert(Fold(Sections[i].Name), i);
  }
  // A linear scan where the first matching entry wins: a repeated key's later lines are never
  // read, but they are kept and written back.
  static const TLine* FindKey(const TSection* section, const QString& key) {
    if (!section)
      return nullptr;
    const QString k = key.trimmed();
    for (const TLine& line : section->Lines) {
      if (line.IsEntry && SameKey(line.Key, k))
        return &line;
    }
    return nullptr;
  }
};

// Loading never throws; the outcome is reported only through LoadState and ErrorString.
TIniFile::TIniFile(const QString& FileName)
    : FFileName(FileName), FData(std::make_unique<TData>()) {
  Load();
}

// A failure here cannot be reported, so callers that need to know call UpdateFile before the
// object dies.
TIniFile::~TIniFile() {
  if (FModified)
    UpdateFile();
}

void TIniFile::Load() {
  QFile file(FFileName);
  // A missing file gives an empty object with no error, and FModified stays false, so nothing is
  // created on disk unless something is written.
  if (!file.exists()) {
    FLoadState = TLoadState::Missing;
    return;
  }
  // Set before the checks so that every early return leaves the state Damaged; only the full
  // success below sets Loaded.
  FLoadState = TLoadState::Damaged;
  if (!file.open(QIODevice::ReadOnly)) {
    FError = QStringLiteral("%1 cannot be read: %2").arg(FFileName, file.errorString());
    return;
  }
  // The size is checked before reading and again on the bytes read. The read is capped at
  // MaxFileSize + 1, so a file that grew after the first check still shows up as too long.
  if (file.size() > MaxFileSize) {
    FError = QStringLiteral("%1 is too large for a settings file").arg(FFileName);
    return;
  }
  const QByteArray bytes = file.read(MaxFileSize + 1);
  if (file.error() != QFileDevice::NoError || bytes.size() > MaxFileSize) {
    FError = QStringLiteral("%1 cannot be read: %2").arg(FFileName, file.errorString());
    return;
  }
  // On any failure FData stays the empty TData made by the constructor.
  if (!SetText(bytes)) {
    FError = QStringLiteral("%1 is damaged: it is not a text file").arg(FFileName);
    return;
  }
  // SetText marks the object modified, but loading the file is not a change, so the flag is
  // cleared here.
  FModified = false;
  FLoadState = TLoadState::Loaded;
}

bool TIniFile::SetText(const QByteArray& bytes) {
  const std::optional<QString> text = DecodeText(bytes);
  if (!text)
    return false;
  // Parsed into a new TData that replaces FData only at the end, so text that cannot be decoded
  // leaves the object as it was.
  auto data = std::make_unique<TData>();
  TSection* current = nullptr;
  // Lines are split on "\n" only; trimming removes the "\r" of CRLF line ends and surrounding
  // blanks, and empty lines are dropped, so they are not written back.
  for (QStringView rawLine : QStringView(*text).split(u'\n')) {
    const QString line = rawLine.trimmed().toString();
    if (line.isEmpty())
      continue;
    if (line.startsWith(u'[')) {
      // The name ends at the last ']', so "[Main]" gives "Main". Without a ']', the rest of the
      // line is the name, and "[]" gives an empty name.
      const qsizetype close = line.lastIndexOf(u']');
      const QString name = (close > 0 ? line.mid(1, close - 1) : line.mid(1)).trimmed();
      // A section that appears twice is one section.
      current = &data->FindOrAdd(name);
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    // Every line before the first section goes to the preamble, key lines included, and no
    // ReadString can reach it.
    if (!current) {
      data->Preamble.push_back(line);
      continue;
    }
    // eq <= 0 covers a line with no '=' and one that starts with '='. Neither has a key, so the
    // line is kept raw.
    if (line.startsWith(u';') || eq <= 0) {
      current->Lines.push_back({false, {}, {}, line});
      continue;
    }
    // The split is at the first '=', so "Path=a=b" has the key "Path" and the value "a=b".
    current->Lines.push_back(
        {true, line.left(eq).trimmed(), line.mid(eq + 1).trimmed(), QString()});
  }
  FData = std::move(data);
  FModified = true;
  return true;
}

// Serialises the preamble, then each section. A blank line goes before every section header except
// when nothing has been output yet. Entries are rebuilt as "Key=Value", and the output is UTF-8
// without a byte order mark, whatever encoding was read.
QByteArray TIniFile::Text() const {
  QString out;
  for (const QString& line : FData->Preamble)
    out += line + u'\n';
  for (const TSection& section : FData->Sections) {
    if (!out.isEmpty())
      out += u'\n';
    out += u'[' + section.Name + QStringLiteral("]\n");
    for (const TLine& line : section.Lines)
      out += (line.IsEntry ? line.Key + u'=' + line.Value : line.Raw) + u'\n';
  }
  return out.toUtf8();
}

QString TIniFile::ReadString(const QString& Section, const QString& Ident,
                             const QString& Default) const {
  // Default is returned only when the section or key is absent; a key with an empty value returns
  // the empty string.
  const TLine* line = TData::FindKey(FData->Find(Section), Ident);
  return line ? line->Value : Default;
}

bool TIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
  const QString section = Section.trimmed();
  const QString key = Ident.trimmed();
  // A key starting with '[' would read back as a section header, one starting with ';' as a
  // comment, and one holding '=' would move the split point. Each of these is refused before
  // anything changes.
  if (section.isEmpty() || HasLineBreakOrNul(section) || key.isEmpty() || HasLineBreakOrNul(key) ||
      key.contains(u'=') || key.startsWith(u'[') || key.startsWith(u';') ||
      HasLineBreakOrNul(Value))
    return false;
  // Value is checked for line breaks before trimming; the blanks around it are dropped, as reading
  // would drop them.
  const QString value = Value.trimmed();
  TSection& s = FData->FindOrAdd(section);
  if (auto* line = const_cast<TLine*>(TData::FindKey(&s, key))) {
    // Writing the value a key already holds is not a change, so it does not make UpdateFile
    // rewrite the file.
    if (line->Value != value) {
      line->Value = value;
      FModified = true;
    }
    return true;
  }
  // After the section's last key, so that comments at its end stay there.
  auto at = s.Lines.end();
  // The loop walks back over the trailing non-key lines. With lines [a=1, ;note], at stops before
  // ";note", so the new key goes between them. With only [;note], it reaches the beginning and the
  // key is appended after the comment.
  while (at != s.Lines.begin() && !std::prev(at)->IsEntry)
    --at;
  if (at == s.Lines.begin())
    at = s.Lines.end();
  s.Lines.insert(at, {true, key, value, QString()});
  FModified = true;
  return true;
}

// A missing key reads as an empty string, which ParseInteger refuses, so both a missing key and a
// value like "abc" give Default.
int TIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const {
  int value = Default;
  return ParseInteger(ReadString(Section, Ident, QString()), &value) ? value : Default;
}

bool TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value) {
  return WriteString(Section, Ident, QString::number(Value));
}

// Any non-zero integer is true, so "2" and "-1" read as true, while "yes" reads as Default.
bool TIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

bool TIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value) {
  return WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

// A section that holds only comments or other raw lines does not exist here, although ReadSections
// lists it.
bool TIniFile::SectionExists(const QString& Section) const {
  return !ReadSection(Section).isEmpty();
}

bool TIniFile::ValueExists(const QString& Section, const QString& Ident) const {
  return TData::FindKey(FData->Find(Section), Ident) != nullptr;
}

QStringList TIniFile::ReadSection(const QString& Section) const {
  QStringList keys;
  if (const TSection* s = FData->Find(Section)) {
    for (const TLine& line : s->Lines) {
      if (line.IsEntry)
        keys.append(line.Key);
    }
  }
  return keys;
}

QStringList TIniFile::ReadSections() const {
  QStringList names;
  for (const TSection& s : FData->Sections)
    names.append(s.Name);
  return names;
}

QStringList TIniFile::ReadSectionValues(const QString& Section) const {
  QStringList lines;
  if (const TSection* s = FData->Find(Section)) {
    for (const TLine& line : s->Lines) {
      if (line.IsEntry)
        lines.append(line.Key + u'=' + line.Value);
    }
  }
  return lines;
}

void TIniFile::EraseSection(const QString& Section) {
  const TSection* s = FData->Find(Section);
  if (!s)
    return;
  // The pointer's distance from data() gives the index; erasing shifts every later section, so
  // Index is rebuilt.
  FData->Sections.erase(FData->Sections.begin() + (s - FData->Sections.data()));
  FData->Reindex();
  FModified = true;
}

void TIniFile::DeleteKey(const QString& Section, const QString& Ident) {
  TSection* s = FData->Find(Section);
  if (!s)
    return;
  const QString key = Ident.trimmed();
  // Every entry with the key is removed, repeats included; comments and other raw lines stay.
  const auto removed = std::erase_if(
      s->Lines, [&](const TLine& line) { return line.IsEntry && SameKey(line.Key, key); });
  if (removed > 0)
    FModified = true;
}

// With nothing changed, it reports success without touching the disk.
bool TIniFile::UpdateFile() {
  if (!FModified)
    return true;
  FError.clear();
  if (FFileName.isEmpty()) {
    FError = QStringLiteral("No file name to write to");
    return false;
  }
  const QFileInfo info(FFileName);
  if (!QDir().mkpath(info.absolutePath())) {
    FError = QStringLiteral("The folder %1 cannot be created").arg(info.absolutePath());
    return false;
  }
  // The state stays Damaged only until the first successful write sets it to Loaded, so the copy
  // is taken once per damaged load. Any older ".damaged" copy is replaced, and the outcome of the
  // copy does not stop the write.
  if (FLoadState == TLoadState::Damaged && info.exists()) {
    // What could not be read may still be worth something to the user: keep it beside.
    const QString aside = FFileName + QStringLiteral(".damaged");
    QFile::remove(aside);
    QFile::copy(FFileName, aside);
  }
  // QSaveFile writes a temporary file beside the target and renames it over the target on commit;
  // cancelWriting discards the temporary file, leaving the old file whole.
  QSaveFile file(FFileName);
  if (!file.open(QIODevice::WriteOnly)) {
    FError = QStringLiteral("%1 cannot be written: %2").arg(FFileName, file.errorString());
    return false;
  }
  const QByteArray text = Text();
  if (file.write(text) != text.size() || !file.commit()) {
    FError = QStringLiteral("%1 cannot be written: %2").arg(FFileName, file.errorString());
    file.cancelWriting();
    return false;
  }
  FModified = false;
  FLoadState = TLoadState::Loaded;
  return true;
}

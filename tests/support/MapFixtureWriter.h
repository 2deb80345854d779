/*
 * Builds a map file in memory from plain structs. Write emits a 4-byte signature and a version
 * byte, then the metadata, counts, each node, arrow and table, and the structure list, adding or
 * leaving out each field by the version given at construction. Most per-object fields go out
 * size-prefixed, so the Bytes members can give a field a size other than the usual one. Integers
 * are copied in host byte order. The public pieces append to the same buffer, for damaged files
 * made by hand.
 */
#pragma once

// Writes map files of any format version byte by byte, independently of the program's own
// writer, so that the reader can be checked against files as older programs wrote them.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>

namespace nwfixture {

// Encodes text as Windows-1252 for the few characters the fixtures use beyond Latin-1.
inline QByteArray Ansi(const QString& text) {
  // Characters below U+0100 become the same byte, the three listed ones their single byte, and
  // anything else '?'; e.g. "€5" gives 0x80 0x35.
  QByteArray out;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x100)
      out.append(char(u));
    else if (u == 0x20AC)
      out.append(char(0x80)); // euro sign
    else if (u == 0x2019)
      out.append(char(0x92)); // right single quotation mark
    else if (u == 0x0153)
      out.append(char(0x9C)); // oe ligature
    else
      out.append('?');
  }
  return out;
}

struct TFixtureLink {
  std::int32_t Icon = -1;
  QString lType, name, URI;
};

struct TFixtureTitleStyle {
  QString FontName = QStringLiteral("Arial");
  std::int32_t Size = 12;
  std::uint8_t Style = 0;
  bool UpperCase = false;
  std::uint8_t Alignment = 0;
  std::uint32_t Foreground = 0;
  std::uint32_t Background = 0x1FFFFFFF;
};

struct TFixtureNode {
  // Eight int32 values, 32 bytes in all.
  std::int32_t Area[8] = {0, 0, 12000, 8000, 12000, 8000, 0, 0};
  int AreaBytes = 32; // fewer: a record of an older program
  QString ImageExt;   // with its dot, as stored; "" without a picture
  QByteArray Image;
  std::int32_t ObjType = 1, TextLayout = 1;
  std::uint32_t BrushColor = 0xFFFFFF, PenColor = 0;
  std::int32_t PenWidth = 1;
  QString ImageFile;
  bool Transparent = false, CustomImg = false, FrameImage = false;
  TFixtureTitleStyle TitleStyle;
  QString Title;
  QByteArray TitleText; // rich-text blob, versions >= 12
  bool HasTitle = false;
  std::int32_t ChildCnt = 0;
  QByteArray DeepText;
  bool HasDeep = false;
  std::int32_t LangNumber = 0; // versions 9..14
  QString LangCode;            // version 15
  QList<TFixtureLink> Links;
  std::int32_t TableID = -1, TableRow = -1, TableCol = -1;
  int ObjTypeBytes = 4; // more than 4: a damaged field with excess bytes
};

struct TFixtureArrow {
  std::int32_t Obj1 = 0, Obj2 = 1;
  std::int32_t Point[4] = {0, 0, 0, 0};
  std::int32_t ArrowType = 1;
  std::uint32_t PenColor = 0;
  std::int32_t PenWidth = 1;
  bool DrawOver = false;
  // Length of the size-prefixed parameter block of an arrow; below 16 it is cut short.
  int ParamsBytes = 16;
  TFixtureTitleStyle TitleStyle;
  QString Title;
  QByteArray TitleText;
  bool HasTitle = false;
  std::int32_t LangNumber = 0;
  QString LangCode;
};

struct TFixtureTable {
  std::int32_t ID = 0, nRows = 1, nCols = 1, Top = 0, Left = 0, Width = 0, Height = 0, DispX = 0,
               DispY = 0;
  QList<std::int32_t> RowHeight, ColWidth;
};

struct TFixtureEntry {
  // Level is only written from version 6.
  std::int32_t Item, Type, Level;
};

struct TFixtureMap {
  QString MapName, Author, ClassName, Date;
  QStringList Comments;
  QList<TFixtureNode> Nodes;
  QList<TFixtureArrow> Arrows;
  QList<TFixtureTable> Tables;
  bool HasStructure = false, Edited = false;
  QList<TFixtureEntry> Entries;
};

class TFixtureWriter {
public:
  // Only the low byte of version goes into the header, while every version test compares the full
  // value.
  explicit TFixtureWriter(int version) : FVersion(version) {}

  QByteArray Write(const TFixtureMap& m) {
    // Write starts from an empty buffer, so bytes added with the public pieces beforehand are
    // lost.
    FOut.clear();
    Int(0x1A4D574E);
    FOut.append(char(FVersion));
    if (FVersion >= 1) {
      Str(m.MapName);
      Str(m.Author);
      Str(m.ClassName);
      Str(m.Date);
      Int(std::int32_t(m.Comments.size()));
      for (const QString& c : m.Comments)
        Str(c);
    }
    Int(std::int32_t(m.Nodes.size()));
    Int(std::int32_t(m.Arrows.size()));
    // Before version 13 there is no table count and the tables in m are not written.
    if (FVersion >= 13)
      Int(std::int32_t(m.Tables.size()));
    for (const TFixtureNode& n : m.Nodes)
      Node(n);
    for (const TFixtureArrow& a : m.Arrows)
      Arrow(a);
    if (FVersion >= 13) {
      for (const TFixtureTable& t : m.Tables)
        Table(t);
    }
    // The structure flag and the Edited flag are bare bytes without a size prefix, and Edited only
    // exists from version 10.
    if (FVersion >= 5) {
      FOut.append(char(m.HasStructure ? 1 : 0));
      if (FVersion >= 10)
        FOut.append(char(m.Edited ? 1 : 0));
      Int(std::int32_t(m.Entries.size()));
      for (const TFixtureEntry& e : m.Entries) {
        Int(e.Item);
        Int(e.Type);
        if (FVersion >= 6)
          Int(e.Level);
      }
    }
    return FOut;
  }

  // Pieces for hand-made damaged files.
  void Int(std::int32_t v) {
    char b[4];
    std::memcpy(b, &v, 4);
    FOut.append(b, 4);
  }
  // Prefix n, then n bytes from p; the caller picks n, which is how fields of an unexpected size
  // are made.
  void Sized(const void* p, int n) {
    Int(n);
    FOut.append(static_cast<const char*>(p), n);
  }
  void SizedInt(std::int32_t v) { Sized(&v, 4); }
  void SizedBool(bool v) {
    const char b = v ? 1 : 0;
    Sized(&b, 1);
  }
  void SizedByte(std::uint8_t v) { Sized(&v, 1); }
  // Text is UTF-8 from version 14 and goes through Ansi before that, with a byte count in front
  // either way.
  void Str(const QString& s) { Blob(FVersion >= 14 ? s.toUtf8() : Ansi(s)); }
  void Blob(const QByteArray& b) {
    Int(std::int32_t(b.size()));
    FOut.append(b);
  }
  // Lets a test append or patch raw bytes after Write.
  QByteArray& Out() { return FOut; }

private:
  // Font name as text, then six sized fields in this order; the colours are written as signed
  // int32 of the same bits.
  void Title(const TFixtureTitleStyle& s) {
    Str(s.FontName);
    SizedInt(s.Size);
    SizedByte(s.Style);
    SizedBool(s.UpperCase);
    SizedByte(s.Alignment);
    SizedInt(std::int32_t(s.Foreground));
    SizedInt(std::int32_t(s.Background));
  }

  // Version 15 and later store the code as text, 9 to 14 the number as a sized int, older versions
  // nothing; e.g. version 12 with LangNumber 7 writes prefix 4 and then 7.
  void Lang(std::int32_t number, const QString& code) {
    if (FVersion >= 15)
      Str(code);
    else if (FVersion >= 9)
      SizedInt(number);
  }

  void Node(const TFixtureNode& n) {
    // The prefix is AreaBytes, so e.g. 16 writes a prefix of 16 and the first four values only.
    Sized(n.Area, n.AreaBytes);
    // The picture's byte count comes first; an empty Image writes 0 and neither extension nor
    // bytes.
    Int(std::int32_t(n.Image.size()));
    if (!n.Image.isEmpty()) {
      if (FVersion >= 14)
        Str(n.ImageExt);
      else
        FOut.append(Ansi(n.ImageExt).leftJustified(4, '\0', true));
      FOut.append(n.Image);
    }
    if (n.ObjTypeBytes > 4) {
      // ObjType fills the first four bytes and 0x7F the rest; e.g. ObjTypeBytes 6 writes prefix 6,
      // ObjType, then 7F 7F.
      QByteArray wide(n.ObjTypeBytes, '\x7F');
      std::memcpy(wide.data(), &n.ObjType, 4);
      Sized(wide.constData(), n.ObjTypeBytes);
    } else {
      SizedInt(n.ObjType);
    }
    SizedInt(n.TextLayout);
    SizedInt(std::int32_t(n.BrushColor));
    SizedInt(std::int32_t(n.PenColor));
    SizedInt(n.PenWidth);
    Str(n.ImageFile);
    if (FVersion >= 8)
      SizedBool(n.Transparent);
    if (FVersion >= 1)
      SizedBool(n.CustomImg);
    if (FVersion >= 11)
      SizedBool(n.FrameImage);
    Title(n.TitleStyle);
    Str(n.Title);
    if (FVersion >= 12) {
      Blob(n.TitleText);
      SizedBool(n.HasTitle);
    }
    SizedInt(n.ChildCnt);
    if (FVersion >= 3)
      Blob(n.DeepText);
    if (FVersion >= 7)
      SizedBool(n.HasDeep);
    Lang(n.LangNumber, n.LangCode);
    if (FVersion >= 4) {
      SizedInt(std::int32_t(n.Links.size()));
      for (const TFixtureLink& l : n.Links) {
        SizedInt(l.Icon);
        Str(l.lType);
        Str(l.name);
        Str(l.URI);
      }
    }
    if (FVersion >= 13) {
      SizedInt(n.TableID);
      SizedInt(n.TableRow);
      SizedInt(n.TableCol);
    }
  }

  void Arrow(const TFixtureArrow& a) {
    Int(a.Obj1);
    Int(a.Obj2);
    Sized(a.Point, 16);
    // Zero-filled, so DrawOver sits at byte 12 and bytes 13 to 15 stay 0 unless ParamsBytes cuts
    // them off.
    char params[16] = {};
    std::memcpy(params, &a.ArrowType, 4);
    std::memcpy(params + 4, &a.PenColor, 4);
    std::memcpy(params + 8, &a.PenWidth, 4);
    params[12] = a.DrawOver ? 1 : 0;
    Sized(params, a.ParamsBytes);
    Title(a.TitleStyle);
    Str(a.Title);
    if (FVersion >= 12) {
      Blob(a.TitleText);
      SizedBool(a.HasTitle);
    }
    // From version 2 DrawOver is written a second time, as its own sized bool after the title.
    if (FVersion >= 2)
      SizedBool(a.DrawOver);
    Lang(a.LangNumber, a.LangCode);
  }

  void Table(const TFixtureTable& t) {
    // Nine sized ints in this fixed order, then row heights and column widths, each list led by a
    // sized count.
    for (std::int32_t v :
         {t.ID, t.nRows, t.nCols, t.Top, t.Left, t.Width, t.Height, t.DispX, t.DispY})
      SizedInt(v);
    SizedInt(std::int32_t(t.RowHeight.size()));
    for (std::int32_t h : t.RowHeight)
      SizedInt(h);
    SizedInt(std::int32_t(t.ColWidth.size()));
    for (std::int32_t w : t.ColWidth)
      SizedInt(w);
  }

  int FVersion;
  QByteArray FOut;
};

} // namespace nwfixture

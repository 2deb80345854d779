// Windows-1252, the code page of old map files, INI files and the picture library's names.

#include <Cp1252.h>

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

TEST(Cp1252, CoversTheWholeCodePage) {
  QByteArray all;
  for (int b = 0; b < 256; ++b)
    all.append(char(b));
  const QString text = DecodeCp1252(all);
  EXPECT_EQ(text.at(0x80), QChar(0x20AC));
  EXPECT_EQ(text.at(0x9F), QChar(0x0178));
  EXPECT_EQ(text.at(0xE8), QChar(0x00E8));
  EXPECT_EQ(EncodeCp1252(text), all) << "every byte survives a decode and encode";
  EXPECT_EQ(EncodeCp1252(QStringLiteral("ж😀")), QByteArray("??"));
}

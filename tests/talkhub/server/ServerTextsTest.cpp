// Every text the voice server shows comes from Talkhub.db, in Italian and in English.

#include "TestSupport.h"

#include <TSQLocale.h>

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(ServerTexts, EveryTextAskedForIsThereInItalianAndEnglish) {
  // The texts the server's code asks for: GetString(QStringLiteral("Group"), QStringLiteral("Id")).
  const QRegularExpression call(QStringLiteral(
      R"re(GetString\(\s*QStringLiteral\("([^"]+)"\)\s*,\s*QStringLiteral\("([^"]+)"\)\s*\))re"));
  QStringList keys;
  QDirIterator files(nwtest::SourceDir() + QStringLiteral("/src/talkhub"),
                     {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString text = QString::fromUtf8(nwtest::ReadAll(files.next()));
    for (auto it = call.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      keys << m.captured(1) + QLatin1Char('/') + m.captured(2);
    }
  }
  keys.removeDuplicates();
  ASSERT_GE(keys.size(), 6) << "the server's texts were not found in its code";
  for (const char* lang : {"it", "en"}) {
    TSQLocale loc;
    ASSERT_TRUE(
        loc.InitLocalize2(QStringLiteral(NW_BIN_DIR "/Talkhub.db"), QString::fromLatin1(lang)));
    // No fallback to another language: a missing text must show.
    loc.SetLocaleLang(QStringLiteral("xx"));
    for (const QString& key : keys) {
      const QString text = loc.GetString(QString::fromLatin1(lang), QString(),
                                         key.section(u'/', 0, 0), key.section(u'/', 1));
      EXPECT_FALSE(text.contains(QStringLiteral("#NOT_FOUND#")) || text.trimmed().isEmpty())
          << lang << ": " << key.toStdString();
    }
  }
}

} // namespace

// The data files the server ships, read by the real engine: every language on offer has its own
// voices, and every voice of the engine has its module file.

#include <TVoiceManager.h>
#include <mod_VoiceCommon.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QString BinDir() {
  return QStringLiteral(NW_BIN_DIR);
}

// The manager reads the shipped engines.xml and the files beside it from the build's NW_BIN_DIR.
// Init takes the file's text, and on failure the log lines gathered so far are printed.
TEST(ShippedData, EveryOfferedPairSpeaksWithItsOwnVoicesFirst) {
  TVoiceManager manager(BinDir());
  QStringList log;
  manager.OnLog = [&](const QString& Line) { log << Line; };
  QFile engines(QDir(BinDir()).filePath(QStringLiteral("engines.xml")));
  ASSERT_TRUE(engines.open(QIODevice::ReadOnly));
  ASSERT_TRUE(manager.Init(QString::fromUtf8(engines.readAll()))) << log.join('\n').toStdString();

  const pugi::xml_node root = manager.GetConfigXML().child("VoiceMgr");
  QSet<QString> aliases;
  int voices = 0;
  // Every voice in the catalogue needs a non-empty alias, and no alias may appear twice; the set
  // collects the aliases seen so far.
  for (pugi::xml_node v : root.child("voices").children("voice")) {
    ++voices;
    const QString name = GetChildText(v, "name", xtkText);
    const QString alias = GetChildText(v, "alias", xtkText);
    EXPECT_FALSE(alias.isEmpty()) << "no module file for " << name.toStdString();
    EXPECT_FALSE(aliases.contains(alias)) << "alias given twice: " << alias.toStdString();
    aliases.insert(alias);
  }
  EXPECT_GE(voices, 9);

  QStringList pairs;
  for (pugi::xml_node l : root.child("languages").children("language")) {
    for (pugi::xml_node c : l.children("country")) {
      const QString pair = GetAttribute(l, "id") + QLatin1Char('-') + GetAttribute(c, "id");
      pairs << pair;
      SCOPED_TRACE(pair.toStdString());
      EXPECT_EQ(GetAttribute(c, "enabled"), QStringLiteral("1"));
      EXPECT_FALSE(GetLanguageDescription(c, QStringLiteral("it"), QStringLiteral("IT")).isEmpty());
      EXPECT_FALSE(GetLanguageDescription(c, QStringLiteral("en"), QStringLiteral("GB")).isEmpty());
      EXPECT_FALSE(GetChildText(c, "test_message", xtkText).isEmpty());
      // The pair's first listed voice is looked up among the catalogue's voices by its id
      // attribute. Its mother_tongue must be the pair itself.
      const pugi::xml_node first = c.child("voices").child("voice");
      ASSERT_TRUE(first) << "no voice";
      pugi::xml_node voice;
      for (pugi::xml_node v : root.child("voices").children("voice"))
        if (GetAttribute(v, "id") == GetAttribute(first, "id"))
          voice = v;
      EXPECT_EQ(GetChildText(voice, "mother_tongue", xtkText), pair);
    }
  }
  // These pairs must all be offered; further pairs may exist alongside them.
  for (const char* wanted :
       {"it-IT", "en-GB", "en-US", "fr-FR", "de-DE", "es-ES", "pt-PT", "pt-BR", "la-LA"})
    EXPECT_TRUE(pairs.contains(QString::fromLatin1(wanted))) << wanted;
}

} // namespace

/*
 * Checks how an init text is split into a client GUID and a configuration, and that joining then
 * splitting gives back both parts. The GUID is taken up to the first "-@@@-" and everything after
 * it is configuration. Text without a separator is all configuration. The GUID is overwritten even
 * when empty, as "old" shows.
 */
#include <TTalkhubModule.h>

#include <gtest/gtest.h>

namespace {

TEST(InitText, ClientGUIDAndConfigurationTravelTogether) {
  struct Row {
    const char* name;
    const char* init;
    const char* guid;
    const char* text;
  };
  const Row rows[] = {
      {"both", "{G}-@@@-<Talkhub/>", "{G}", "<Talkhub/>"},
      {"no client", "-@@@-<Talkhub/>", "", "<Talkhub/>"},
      {"no separator", "<Talkhub/>", "", "<Talkhub/>"},
      {"cut at the first separator", "{G}-@@@-a-@@@-b", "{G}", "a-@@@-b"},
      {"empty", "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QString guid = QStringLiteral("old"), text;
    SplitInitText(QString::fromUtf8(row.init), guid, text);
    EXPECT_EQ(guid, QString::fromUtf8(row.guid));
    EXPECT_EQ(text, QString::fromUtf8(row.text));
  }
  QString guid, text;
  SplitInitText(JoinInitText(QStringLiteral("{X}"), QStringLiteral("cfg")), guid, text);
  EXPECT_EQ(guid, QStringLiteral("{X}"));
  EXPECT_EQ(text, QStringLiteral("cfg"));
}

} // namespace

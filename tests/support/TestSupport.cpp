/*
 * File helpers for tests: a self-removing temporary folder whose failures show up as gtest
 * expectations, and whole-file reading.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace nwtest {

TTempDir::TTempDir() : FDir(QDir::tempPath() + QStringLiteral("/nwtest-XXXXXX")) {
  EXPECT_TRUE(FDir.isValid());
}

QString TTempDir::Write(const QString& name, const QByteArray& bytes) const {
  const QString path = File(name);
  QFile f(path);
  // A failed open is a non-fatal failure naming the path, and the path is still returned.
  EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
  return path;
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // An unreadable file yields an empty array, the same as an empty file.
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return f.readAll();
}

QString SourceDir() {
  return QStringLiteral(NW_SOURCE_DIR);
}

} // namespace nwtest

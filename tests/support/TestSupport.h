#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace nwtest {

// A private folder for one test, removed when the object goes.
class TTempDir {
public:
  TTempDir();
  QString Path() const { return FDir.path(); }
  // Full path of a file inside the folder.
  QString File(const QString& name) const { return FDir.filePath(name); }
  // Writes bytes into a file of the folder and returns its full path.
  QString Write(const QString& name, const QByteArray& bytes) const;

private:
  QTemporaryDir FDir;
};

QByteArray ReadAll(const QString& path);

// The top of the source tree, for files the project ships (data/, fuzz/seeds/).
QString SourceDir();

} // namespace nwtest

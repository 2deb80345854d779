/*
 * Holds the user name and the image library in function-local statics, made on first use and
 * shared by the whole process; the setters replace them and the getters read them.
 */
#include "DocumentServices.h"

namespace {

QString& UserName() {
  static QString name;
  return name;
}

TImageLibrary& Library() {
  static TImageLibrary library;
  return library;
}

} // namespace

QString CurrentUserName() {
  return UserName();
}

void SetCurrentUserName(const QString& Name) {
  UserName() = Name;
}

void SetImageLibrary(TImageLibrary Library_) {
  Library() = std::move(Library_);
}

const TImageLibrary& ImageLibrary() {
  return Library();
}

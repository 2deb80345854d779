// Tests of layers that use QtGui (rich text, drawing, the document, the tool): fonts, pictures and
// the clipboard want a QGuiApplication.
#include "TestMain.h"

#include <QGuiApplication>

int main(int argc, char* argv[]) {
  return nwtest::RunAllTests<QGuiApplication>(argc, argv);
}

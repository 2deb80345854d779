// Tests of windows: widgets want a QApplication.
#include "TestMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  return nwtest::RunAllTests<QApplication>(argc, argv);
}

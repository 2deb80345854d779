// Tests of layers that use QtCore only (platform, common).
#include "TestMain.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
  return nwtest::RunAllTests<QCoreApplication>(argc, argv);
}

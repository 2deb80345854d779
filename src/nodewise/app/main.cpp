// The map editor. Everything lives in the nw_app library; see AppMain.h.
#include "AppMain.h"

int main(int argc, char** argv) {
  return NodewiseMain(argc, argv);
}

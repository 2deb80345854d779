// The editor as a child of the tests:
//
//   nodewise_test_helper <role> <user> <locale.db> [editor parameters...]
//
// runs the editor's whole start-up with the user logged in, and once the main window is shown
// and idle plays the role:
//   modify    adds a node to the current map, prints "modified" and keeps running
//   autosave  the same, then autosaves every map and prints "autosaved"
//   ready     prints "ready"
// each followed by the number of open maps; the editor then runs until it is closed or killed.
// Every line is flushed at once: the tests wait for them.

#include "AppMain.h"
#include "FormMaps.h"
#include "TMap.h"
#include "TMapObj.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: nodewise_test_helper <role> <user> <locale.db> [params...]\n", stderr);
    return 2;
  }
  const QByteArray role = argv[1];
  TSessionOptions options;
  options.PresetUser = QString::fromLocal8Bit(argv[2]);
  options.LocaleDb = QString::fromLocal8Bit(argv[3]);
  options.OnStarted = [role](TFormMaps* window) {
    if (role == "modify" || role == "autosave") {
      TMap* map = window->GetCurrentMap();
      map->SetPointer(0, 0);
      TMapObj* obj = map->AddNewObject();
      obj->Title = QStringLiteral("unsaved work");
      obj->UpdateTitleStreamFromText();
      obj->HasTitle = true;
      obj->UpdateTextArea(true);
      map->SaveUndoSituation();
      if (role == "autosave") {
        window->AutoSaveMaps();
        std::printf("autosaved %d\n", window->OpenedMaps());
      } else {
        std::printf("modified %d\n", window->OpenedMaps());
      }
    } else {
      std::printf("ready %d\n", window->OpenedMaps());
    }
    std::fflush(stdout);
  };
  // The editor sees only its own parameters.
  argv[3] = argv[0];
  return NodewiseMain(argc - 3, argv + 3, options);
}

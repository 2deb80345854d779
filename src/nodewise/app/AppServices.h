#pragma once

// What the map editor gives the document: the user name, the image library, the reports of
// files and pictures that cannot be read, the clipboard and the copy buffer that all maps share.
// This is the one place that wires them; every map of the program is made with
// ProgramServices().

#include "DocumentServices.h"

class QWidget;

// Fills the program's services; Window is the parent of the messages they show. Also tells the
// document when the fonts of the system change.
void InstallDocumentServices(QWidget* Window);

// Gives the maps the program's picture library (AppImageLibrary.h); InstallDocumentServices does
// it too.
void InstallImageLibrary();

// The services every map of the program is given.
const TDocumentServices& ProgramServices();

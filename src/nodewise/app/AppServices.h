#pragma once

// What the map editor gives the document: the user name, the image library, the reports of
// files and pictures that cannot be read, and the clipboard. This is the one place that wires
// them.

class QWidget;

// Gives the document the program's services; Window is the parent of the messages it shows.
void InstallDocumentServices(QWidget* Window);

#pragma once

// A map printed on a QPrinter: a system printer, or a PDF file when the printer's output file
// name is set. The window's print dialog fills the printer (printer, copies, orientation) and
// the job (poster, sheets, margins) and calls PrintMapOnPrinter.

#include "TPrintJob.h"

#include <QString>

class QPrinter;
class TMap;

// Prints the job; Job.Copies and Job.Landscape are set on the printer first. The printer makes
// the copies where it can; otherwise (a PDF file) the pages are repeated. A PDF file is written
// beside its name and put in place only when complete. False with Error when printing failed;
// the map is left as it was (zoom and view restored).
bool PrintMapOnPrinter(TMap& Map, QPrinter& Printer, const TPrintJob& Job, QString& Error);

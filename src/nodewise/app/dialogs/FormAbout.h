#pragma once

// The about window: the program's name and version, and the authors and licences of the
// pictures of the library, as their licences ask.

#include <QDialog>

class TSQLocale;
class QPlainTextEdit;

class TFormAbout : public QDialog {
  Q_OBJECT
public:
  // Credits is the text of the credits file beside the program (empty when it is missing).
  TFormAbout(const TSQLocale& Loc, const QString& Credits, QWidget* Parent = nullptr);
  QPlainTextEdit* TextCredits;
};

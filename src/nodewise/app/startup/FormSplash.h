#pragma once

// The splash window of start-up: shown about one second while the shared data is loaded.

#include <QDialog>

class QLabel;
class QTimer;

class TProgramContext;

class TFormSplash : public QDialog {
  Q_OBJECT
public:
  static constexpr int Width = 292;
  static constexpr int Height = 73;
  // How long the splash stays up at least, in milliseconds.
  static constexpr int ShowTime = 1000;

  // ShowTimeMs below 0 is ShowTime; programs that measure start-up pass 0.
  // The splash loads the shared keyword list of Context's picture library.
  explicit TFormSplash(TProgramContext& Context, QWidget* Parent = nullptr, int ShowTimeMs = -1);

  // Shows the window until its time is up and the loading is done.
  void Run();

  bool Done = false;

private:
  void StartTimerTimer();
  void SplashTimerTimer();
  void Close();

  TProgramContext& FContext;
  bool FTimeUp = false;
  bool FClosed = false;
  QLabel* PanelMsg;
  QTimer* StartTimer;
  QTimer* SplashTimer;
};

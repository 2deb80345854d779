#pragma once

// TTalkhubForm, the voice server's control panel: one window, hidden at start and opened from the
// tray icon's menu (or by "talkhub --settings"); closing it hides it, the server goes on.
//
// What the window is given: the server module (TTalkhubModule), which it shows and drives; it
// holds no state of the server's own. Pages:
//   Voices       the language-country pairs with a check box each (unchecking withdraws the pair
//                from the catalogue that clients receive from then on), the voices of the chosen
//                pair and the chosen voice's details; "Test Voice" speaks the pair's test message
//   Diagnostics  audio test (a short tone on the sound device), connected programs with their
//                queue monitors, the catalogue as XML with export, the log with its detail level
//   About        the program, its version and the engines found
//   Exit         stop any voice, exit and stop the server
// Texts come from the server's localisation (groups "GUI", "TRAY", "Gender"); icons from the
// desktop's icon theme with Qt's own as fallback.

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSystemTrayIcon;
class QTabWidget;
class QTreeWidget;
class QAudioSink;
class QBuffer;
class TTalkhubModule;
struct TCSP_Load;

class TTalkhubForm : public QWidget {
  Q_OBJECT
public:
  explicit TTalkhubForm(TTalkhubModule& Module, QWidget* Parent = nullptr);
  ~TTalkhubForm() override;

  // Shows the window on a page (0 Voices, 1 Diagnostics, 2 About, 3 Exit) and raises it.
  void ShowPage(int Page);
  // Set when the session ends or the user exits: closing then really closes.
  bool CanCloseTH = false;

  // The parts a test drives.
  QTabWidget* Pages = nullptr;
  QTabWidget* DiagPages = nullptr;
  QListWidget* ListLanguages = nullptr;
  QListWidget* ListVoices = nullptr;
  QPushButton* ButtonTestVoice = nullptr;
  QTreeWidget* ClientListView = nullptr;
  QPlainTextEdit* LogView = nullptr;
  QPlainTextEdit* RawXMLView = nullptr;
  QSlider* LogDetail = nullptr;
  QSystemTrayIcon* Tray = nullptr;

  void UpdateLanguages();
  void UpdateClients();
  void UpdateQueueMonitors(const TCSP_Load& In, int AliveIn, const TCSP_Load& Out, int AliveOut);
  QString GetSelectedGUID() const;

protected:
  void closeEvent(QCloseEvent* Event) override;

private:
  QString T(const char* Group, const char* Key) const;
  QWidget* MakeVoicesPage();
  QWidget* MakeDiagnosticsPage();
  QWidget* MakeAboutPage();
  QWidget* MakeExitPage();
  void MakeTray();
  void ShowVoices();
  void ShowVoiceDetails();
  void TestVoice();
  void StopVoice();
  void ExitServer();
  void CheckVoices();
  void SaveText(const QString& Text, const QString& Name, const char* FilterKey);
  void PlayTestSound(bool On);

  TTalkhubModule& FModule;
  bool FFilling = false;
  // Voice details.
  QLabel* FName = nullptr;
  QLabel* FAlias = nullptr;
  QLabel* FTongue = nullptr;
  QLabel* FGender = nullptr;
  QCheckBox* FMulti = nullptr;
  QCheckBox* FEmotional = nullptr;
  QLabel* FVendor = nullptr;
  QLabel* FVersion = nullptr;
  QLabel* FEngineType = nullptr;
  QLabel* FEnginePath = nullptr;
  QLabel* FLogDetailValue = nullptr;
  QProgressBar* FQueueIn = nullptr;
  QProgressBar* FQueueOut = nullptr;
  QLabel* FAliveIn = nullptr;
  QLabel* FAliveOut = nullptr;
  QPushButton* FTestAudio = nullptr;
  std::unique_ptr<QAudioSink> FSink;
  std::unique_ptr<QBuffer> FTone;
};

/*
 * Builds the voice server's control panel around the module it is given, and keeps the widgets in
 * step with the module's state. The constructor builds four tab pages and the tray icon. It then
 * installs callbacks on the module and its logger, so that language, client, queue and log events
 * refresh the widgets; the destructor clears each of these callbacks. Choosing a language refills
 * the module's voice list through ShowVoices, which then fills the detail fields through
 * ShowVoiceDetails, and FFilling keeps the refilling of check boxes from being taken as user
 * clicks. The test tone lives in two owned members, FSink and FTone, which are created and
 * destroyed together. Closing the window only hides it until CanCloseTH is set.
 */
#include "TTalkhubForm.h"

#include <NwVersion.h>
#include <TTalkhubModule.h>
#include <WrapBase.h>
#include <mod_VoiceCommon.h>

#include <QAction>
#include <QApplication>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMediaDevices>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A theme icon with Qt's own as fallback, so that a desktop without the theme still shows one.
QIcon Icon(const char* Name, QStyle::StandardPixmap Fallback) {
  // QIcon::fromTheme returns the fallback icon whole when the current theme and its fallback theme
  // have no icon of that name.
  return QIcon::fromTheme(QString::fromLatin1(Name), qApp->style()->standardIcon(Fallback));
}

// Lines the log view keeps: the file keeps them all.
constexpr int MaxLogLines = 5000;

} // namespace

TTalkhubForm::TTalkhubForm(TTalkhubModule& Module, QWidget* Parent)
    : QWidget(Parent), FModule(Module) {
  // A desktop without a theme of its own (or a bare X server) gets the free theme installed with
  // the programs.
  const QString theme = QIcon::themeName();
  if (theme.isEmpty() || theme == QLatin1String("hicolor"))
    QIcon::setThemeName(QStringLiteral("breeze"));
  // The fallback theme is checked on its own, so an icon missing from the chosen theme is still
  // looked up in breeze before Qt's standard pixmap is used.
  if (QIcon::fallbackThemeName().isEmpty() ||
      QIcon::fallbackThemeName() == QLatin1String("hicolor"))
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
  setWindowTitle(T("GUI", "FormCaption"));
  setWindowIcon(Icon("text-speak", QStyle::SP_MediaVolume));
  resize(760, 520);

  Pages = new QTabWidget(this);
  Pages->setTabPosition(QTabWidget::West);
  Pages->setIconSize(QSize(32, 32));
  // The order of these addTab calls fixes the page indexes that ShowPage and the tray menu use: 0
  // Voices, 1 Diagnostics, 2 About, 3 Exit. MakeAboutPage reads windowIcon(), so the icon must
  // already be set when it runs.
  Pages->addTab(MakeVoicesPage(),
                Icon("preferences-desktop-text-to-speech", QStyle::SP_MediaVolume),
                T("GUI", "LabelVoices"));
  Pages->addTab(MakeDiagnosticsPage(), Icon("utilities-system-monitor", QStyle::SP_ComputerIcon),
                T("GUI", "LabelDiags"));
  Pages->addTab(MakeAboutPage(), Icon("help-about", QStyle::SP_MessageBoxInformation),
                T("GUI", "LabelInfo"));
  Pages->addTab(MakeExitPage(), Icon("application-exit", QStyle::SP_DialogCloseButton),
                T("GUI", "LabelExit"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Pages);
  // Any change of page stops the test tone and unchecks its button, so the tone never goes on
  // playing from a page that is no longer shown.
  connect(Pages, &QTabWidget::currentChanged, this, [this] { PlayTestSound(false); });

  MakeTray();

  // The module calls back into the form through these members; the destructor sets each back to
  // null, so the module cannot call a destroyed form.
  FModule.OnLanguagesChanged = [this] { UpdateLanguages(); };
  FModule.OnClientsChanged = [this] { UpdateClients(); };
  FModule.OnQueueLoad = [this](const TCSP_Load& In, int AliveIn, const TCSP_Load& Out,
                               int AliveOut) { UpdateQueueMonitors(In, AliveIn, Out, AliveOut); };
  FModule.OnShowWindow = [this] { ShowPage(0); };
  // Without a logger no line ever reaches the view, and the detail slider is fixed at the range 0
  // to 0.
  if (FModule.Logger)
    FModule.Logger->OnLog = [this](const QString& Line) {
      LogView->appendPlainText(Line);
      // When the 5001st line arrives, the first block is selected and removed. deleteChar then
      // removes the paragraph separator left behind, so the count falls back to 5000.
      if (LogView->blockCount() > MaxLogLines) {
        QTextCursor c(LogView->document());
        c.movePosition(QTextCursor::Start);
        c.select(QTextCursor::BlockUnderCursor);
        c.removeSelectedText();
        c.deleteChar();
      }
    };
  // The first fill needs RawXMLView and the lists, which exist by now. Selecting row 0 inside
  // UpdateLanguages fills the voices through currentRowChanged.
  UpdateLanguages();
  UpdateClients();
}

TTalkhubForm::~TTalkhubForm() {
  FModule.OnLanguagesChanged = nullptr;
  FModule.OnClientsChanged = nullptr;
  FModule.OnQueueLoad = nullptr;
  FModule.OnShowWindow = nullptr;
  if (FModule.Logger)
    FModule.Logger->OnLog = nullptr;
  // Stops any queue monitoring that the Diagnostics check box may have turned on.
  FModule.SetQueueMonitor(false);
}

QString TTalkhubForm::T(const char* Group, const char* Key) const {
  // Group and Key are plain Latin-1 literals; the module's locale does the lookup.
  return FModule.Locale.GetString(QString::fromLatin1(Group), QString::fromLatin1(Key));
}

QWidget* TTalkhubForm::MakeVoicesPage() {
  auto* page = new QWidget;
  auto* languages = new QGroupBox(T("GUI", "Languages"));
  ListLanguages = new QListWidget;
  (new QVBoxLayout(languages))->addWidget(ListLanguages);
  auto* voices = new QGroupBox(T("GUI", "Voices"));
  ListVoices = new QListWidget;
  ListVoices->setContextMenuPolicy(Qt::CustomContextMenu);
  ButtonTestVoice =
      new QPushButton(Icon("media-playback-start", QStyle::SP_MediaPlay), T("GUI", "TestVoice"));
  auto* vl = new QVBoxLayout(voices);
  vl->addWidget(ListVoices);
  vl->addWidget(ButtonTestVoice);

  auto* details = new QGroupBox(T("GUI", "VoiceDetails"));
  auto* info = new QGroupBox(T("GUI", "LabelGroupInfo"));
  auto* infoForm = new QFormLayout(info);
  infoForm->addRow(T("GUI", "LabelInfoNome"), FName = new QLabel);
  infoForm->addRow(T("GUI", "LabelInfoAlias"), FAlias = new QLabel);
  auto* features = new QGroupBox(T("GUI", "LabelGroupFeatures"));
  auto* featForm = new QFormLayout(features);
  featForm->addRow(T("GUI", "LabelMotherTongue"), FTongue = new QLabel);
  featForm->addRow(T("GUI", "LabelGender"), FGender = new QLabel);
  featForm->addRow(FMulti = new QCheckBox(T("GUI", "LabelMultiLanguage")));
  featForm->addRow(FEmotional = new QCheckBox(T("GUI", "LabelEmotional")));
  // Read-only: they show what the voice can do.
  FMulti->setAttribute(Qt::WA_TransparentForMouseEvents);
  FMulti->setFocusPolicy(Qt::NoFocus);
  FEmotional->setAttribute(Qt::WA_TransparentForMouseEvents);
  FEmotional->setFocusPolicy(Qt::NoFocus);
  auto* engine = new QGroupBox(T("GUI", "LabelGroupSpeechEngine"));
  auto* engForm = new QFormLayout(engine);
  engForm->addRow(T("GUI", "LabelVendor"), FVendor = new QLabel);
  engForm->addRow(T("GUI", "LabelVersion"), FVersion = new QLabel);
  engForm->addRow(T("GUI", "LabelEngineType"), FEngineType = new QLabel);
  engForm->addRow(T("GUI", "LabelEnginePath"), FEnginePath = new QLabel);
  auto* dl = new QVBoxLayout(details);
  dl->addWidget(info);
  dl->addWidget(features);
  dl->addWidget(engine);
  dl->addStretch();

  auto* layout = new QHBoxLayout(page);
  // The stretch factors 3, 3 and 4 give the details column four tenths of the spare width.
  layout->addWidget(languages, 3);
  layout->addWidget(voices, 3);
  layout->addWidget(details, 4);

  connect(ListLanguages, &QListWidget::currentRowChanged, this, [this] { ShowVoices(); });
  // itemChanged also fires when UpdateLanguages sets check states. FFilling makes those signals
  // return early, so only a user's click reaches SetLanguageEnabled. The row equals the module's
  // language index because the list is filled in LangList order.
  connect(ListLanguages, &QListWidget::itemChanged, this, [this](QListWidgetItem* Item) {
    if (FFilling)
      return;
    const int row = ListLanguages->row(Item);
    FModule.SetLanguageEnabled(row, Item->checkState() == Qt::Checked);
    // The warning balloon needs a visible tray icon; without one the change is made silently.
    if (Tray && Tray->isVisible())
      Tray->showMessage(T("TRAY", "WARNING"), T("TRAY", "LANG_ALERT"));
  });
  connect(ListVoices, &QListWidget::currentRowChanged, this, [this] { ShowVoiceDetails(); });
  connect(ListVoices, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    // A right click on empty space opens no menu. The menu is modal in exec and is destroyed when
    // the lambda returns.
    if (!ListVoices->itemAt(At))
      return;
    QMenu menu;
    menu.addAction(ButtonTestVoice->icon(), T("GUI", "TestVoice"), this, [this] { TestVoice(); });
    menu.exec(ListVoices->viewport()->mapToGlobal(At));
  });
  connect(ButtonTestVoice, &QPushButton::clicked, this, [this] { TestVoice(); });
  return page;
}

QWidget* TTalkhubForm::MakeDiagnosticsPage() {
  DiagPages = new QTabWidget;

  auto* audio = new QWidget;
  auto* al = new QVBoxLayout(audio);
  auto* audioText = new QLabel(T("GUI", "LabelTestAudio"));
  audioText->setWordWrap(true);
  FTestAudio = new QPushButton(Icon("audio-volume-high", QStyle::SP_MediaVolume),
                               T("GUI", "ButtonTestAudio"));
  // Checked means the tone is playing. PlayTestSound unchecks the button, under a signal blocker,
  // when the tone ends or is stopped.
  FTestAudio->setCheckable(true);
  al->addWidget(audioText);
  al->addWidget(FTestAudio, 0, Qt::AlignLeft);
  al->addStretch();
  connect(FTestAudio, &QPushButton::toggled, this, [this](bool On) { PlayTestSound(On); });
  DiagPages->addTab(audio, T("GUI", "TestAudio"));

  auto* clients = new QWidget;
  auto* cl = new QVBoxLayout(clients);
  ClientListView = new QTreeWidget;
  ClientListView->setHeaderLabels({T("GUI", "ColGUID"), T("GUI", "ColDescription")});
  ClientListView->setRootIsDecorated(false);
  // Makes the first column 300 pixels wide for the GUID.
  ClientListView->header()->resizeSection(0, 300);
  cl->addWidget(ClientListView);
  auto* monitor = new QCheckBox(T("GUI", "CheckMonitor"));
  cl->addWidget(monitor);
  auto* queues = new QFormLayout;
  // Builds one queue row: a dot whose colour shows whether the queue is alive, and a bar from 0 to
  // 100. The new widgets are written through the references into the member pointers.
  const auto queueRow = [&](const char* Key, QProgressBar*& Bar, QLabel*& Alive) {
    auto* row = new QHBoxLayout;
    Alive = new QLabel(QStringLiteral("●"));
    Bar = new QProgressBar;
    Bar->setRange(0, 100);
    Bar->setValue(0);
    row->addWidget(Alive);
    row->addWidget(Bar);
    queues->addRow(T("GUI", Key), row);
  };
  queueRow("QueueIn", FQueueIn, FAliveIn);
  queueRow("QueueOut", FQueueOut, FAliveOut);
  cl->addLayout(queues);
  connect(monitor, &QCheckBox::toggled, this, [this](bool On) {
    FModule.SetQueueMonitor(On);
    // The bars and dots are reset at once with empty loads and alive flags of 0, which turns both
    // dots red until the module reports again.
    UpdateQueueMonitors({}, 0, {}, 0);
  });
  connect(ClientListView, &QTreeWidget::currentItemChanged, this,
          [this] { FModule.MonitoredClient = GetSelectedGUID(); });
  DiagPages->addTab(clients, T("GUI", "ClientList"));

  auto* advanced = new QWidget;
  auto* adl = new QVBoxLayout(advanced);
  adl->addWidget(new QLabel(T("GUI", "LabelRawXML")));
  RawXMLView = new QPlainTextEdit;
  RawXMLView->setReadOnly(true);
  RawXMLView->setLineWrapMode(QPlainTextEdit::NoWrap);
  adl->addWidget(RawXMLView);
  auto* export_ = new QPushButton(Icon("document-save-as", QStyle::SP_DialogSaveButton),
                                  T("GUI", "ButtonRawXML"));
  adl->addWidget(export_, 0, Qt::AlignLeft);
  connect(export_, &QPushButton::clicked, this, [this] {
    // The suggested name is placed in the desktop folder; the dialog's filter text comes from the
    // key "FilterXML".
    SaveText(RawXMLView->toPlainText(), QStringLiteral("Talkhub.xml"), "FilterXML");
  });
  DiagPages->addTab(advanced, T("GUI", "Advanced"));

  auto* log = new QWidget;
  auto* ll = new QVBoxLayout(log);
  auto* bar = new QHBoxLayout;
  auto* save =
      new QPushButton(Icon("document-save", QStyle::SP_DialogSaveButton), T("GUI", "SaveLog"));
  auto* clear =
      new QPushButton(Icon("edit-clear", QStyle::SP_DialogResetButton), T("GUI", "ClearLog"));
  LogDetail = new QSlider(Qt::Horizontal);
  // The slider runs from 0 to the logger's highest level, and a move sets LogLevel at once.
  LogDetail->setRange(0, FModule.Logger ? FModule.Logger->MaxLevel() : 0);
  LogDetail->setValue(FModule.Logger ? FModule.Logger->LogLevel : 0);
  LogDetail->setMaximumWidth(160);
  FLogDetailValue = new QLabel(QString::number(LogDetail->value()));
  bar->addWidget(save);
  bar->addWidget(clear);
  bar->addStretch();
  bar->addWidget(new QLabel(T("GUI", "LogDetail")));
  bar->addWidget(LogDetail);
  bar->addWidget(FLogDetailValue);
  ll->addLayout(bar);
  LogView = new QPlainTextEdit;
  LogView->setReadOnly(true);
  LogView->setLineWrapMode(QPlainTextEdit::NoWrap);
  ll->addWidget(LogView);
  connect(save, &QPushButton::clicked, this,
          [this] { SaveText(LogView->toPlainText(), QStringLiteral("Talkhub.log"), "FilterLog"); });
  connect(clear, &QPushButton::clicked, LogView, &QPlainTextEdit::clear);
  connect(LogDetail, &QSlider::valueChanged, this, [this](int Value) {
    FLogDetailValue->setText(QString::number(Value));
    if (FModule.Logger)
      FModule.Logger->LogLevel = Value;
  });
  DiagPages->addTab(log, T("GUI", "Log"));
  return DiagPages;
}

QWidget* TTalkhubForm::MakeAboutPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* logo = new QLabel;
  logo->setPixmap(windowIcon().pixmap(64, 64));
  // The localised text takes the version through arg(); the engine list below takes the engine
  // types joined by ", ", for example "A, B" for two engines.
  auto* name = new QLabel(T("GUI", "AboutText").arg(QStringLiteral(NW_VERSION_STRING)));
  QFont big = name->font();
  // The program name is shown at 1.3 times the label's default point size.
  big.setPointSizeF(big.pointSizeF() * 1.3);
  name->setFont(big);
  QStringList engines;
  for (int i = 0; i < FModule.VoiceManager->EngineCount(); ++i)
    engines << FModule.VoiceManager->Engine(i)->EngineType;
  auto* list = new QLabel(T("GUI", "AboutEngines").arg(engines.join(QStringLiteral(", "))));
  layout->addWidget(logo, 0, Qt::AlignHCenter);
  layout->addWidget(name, 0, Qt::AlignHCenter);
  layout->addWidget(list, 0, Qt::AlignHCenter);
  layout->addStretch();
  return page;
}

QWidget* TTalkhubForm::MakeExitPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* stop = new QPushButton(Icon("media-playback-stop", QStyle::SP_MediaStop),
                               T("GUI", "ButtonStopVoice"));
  auto* exit = new QPushButton(Icon("application-exit", QStyle::SP_DialogCloseButton),
                               T("GUI", "ButtonExit"));
  // One width for both, so that they stand as a column.
  const int width = std::max(stop->sizeHint().width(), exit->sizeHint().width()) + 24;
  stop->setMinimumWidth(width);
  exit->setMinimumWidth(width);
  // The object names let these buttons be found by name, since the form keeps no pointers to them.
  stop->setObjectName(QStringLiteral("ButtonStopVoice"));
  exit->setObjectName(QStringLiteral("ButtonExit"));
  layout->addStretch();
  layout->addWidget(stop, 0, Qt::AlignHCenter);
  layout->addWidget(exit, 0, Qt::AlignHCenter);
  layout->addStretch();
  connect(stop, &QPushButton::clicked, this, [this] { StopVoice(); });
  connect(exit, &QPushButton::clicked, this, [this] { ExitServer(); });
  return page;
}

void TTalkhubForm::MakeTray() {
  // Without a tray, Tray stays null; every later use checks it first.
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    return;
  Tray = new QSystemTrayIcon(windowIcon(), this);
  Tray->setToolTip(T("TRAY", "TALKHUB"));
  auto* menu = new QMenu(this);
  menu->addAction(windowIcon(), T("TRAY", "TALKHUB"), this, [this] { ShowPage(0); });
  menu->addAction(Icon("help-about", QStyle::SP_MessageBoxInformation), T("TRAY", "ABOUT"), this,
                  [this] { ShowPage(2); });
  menu->addAction(Icon("media-playback-stop", QStyle::SP_MediaStop), T("TRAY", "STOP"), this,
                  [this] { StopVoice(); });
  menu->addAction(Icon("view-refresh", QStyle::SP_BrowserReload), T("TRAY", "CHECKVOICES"), this,
                  [this] { CheckVoices(); });
  menu->addSeparator();
  menu->addAction(Icon("application-exit", QStyle::SP_DialogCloseButton), T("TRAY", "EXIT"), this,
                  [this] { ExitServer(); });
  Tray->setContextMenu(menu);
  // Only a plain click (Trigger) opens the panel; the context click shows the menu set above.
  connect(Tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason R) {
    if (R == QSystemTrayIcon::Trigger)
      ShowPage(0);
  });
  Tray->show();
}

void TTalkhubForm::ShowPage(int Page) {
  Pages->setCurrentIndex(Page);
  // Tells the module that the window is held open; closeEvent reports false again when the window
  // is hidden.
  FModule.SetHeldOpen(true);
  show();
  raise();
  activateWindow();
}

void TTalkhubForm::closeEvent(QCloseEvent* Event) {
  // The tone stops whether the window is closed for good or only hidden.
  PlayTestSound(false);
  if (CanCloseTH) {
    Event->accept();
    return;
  }
  // The server lives on in the notification area (while it has clients).
  Event->ignore();
  hide();
  // Pairs with the SetHeldOpen(true) in ShowPage.
  FModule.SetHeldOpen(false);
}

void TTalkhubForm::UpdateLanguages() {
  // While FFilling is set, the check states set below raise no SetLanguageEnabled calls.
  FFilling = true;
  ListLanguages->clear();
  for (int i = 0; i < FModule.LangList->Count(); ++i) {
    const TLanguageInfo* l = FModule.LangList->GetLanguageInfo(i);
    auto* item = new QListWidgetItem(l->Description, ListLanguages);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(l->Enabled ? Qt::Checked : Qt::Unchecked);
    // The tooltip joins language and country with a hyphen, for example "it-IT".
    item->setToolTip(l->Language + QLatin1Char('-') + l->Country);
  }
  FFilling = false;
  if (ListLanguages->count() > 0)
    ListLanguages->setCurrentRow(0);
  // The catalogue text is refreshed on every language update, so it also follows CheckVoices.
  RawXMLView->setPlainText(FModule.VoiceManager->GetConfigText(true));
}

void TTalkhubForm::ShowVoices() {
  const TLanguageInfo* l = FModule.LangList->GetLanguageInfo(ListLanguages->currentRow());
  ListVoices->clear();
  // When no language info is found for the current row, the module's voice list is replaced by an
  // empty one. ShowVoiceDetails and TestVoice then find no voice.
  if (!l) {
    FModule.VoicesList = std::make_unique<TVoicesList>();
    ShowVoiceDetails();
    return;
  }
  FModule.VoiceManager->GetVoicesList(FModule.VoicesList, l->Language, l->Country);
  for (int i = 0; i < FModule.VoicesList->Count(); ++i) {
    const TVoiceInfo* v = FModule.VoicesList->GetVoiceInfo(i);
    // The list shows the alias, or the name when the voice has no alias.
    new QListWidgetItem(v->Alias.isEmpty() ? v->Name : v->Alias, ListVoices);
  }
  if (ListVoices->count() > 0)
    ListVoices->setCurrentRow(0);
  ShowVoiceDetails();
}

void TTalkhubForm::ShowVoiceDetails() {
  const TVoiceInfo* v = FModule.VoicesList->GetVoiceInfo(ListVoices->currentRow());
  FName->setText(v ? v->Name : QString());
  FAlias->setText(v ? v->Alias : QString());
  FTongue->setText(v ? v->MotherTongue : QString());
  // The gender is translated from the "Gender" group with an upper-cased key; for example "female"
  // looks up "FEMALE".
  FGender->setText(v && !v->Gender.isEmpty()
                       ? FModule.Locale.GetString(QStringLiteral("Gender"), v->Gender.toUpper())
                       : QString());
  FMulti->setChecked(v && v->MultiLanguage);
  FEmotional->setChecked(v && v->Emotional);
  FVendor->setText(v ? v->Vendor : QString());
  FVersion->setText(v ? v->Version : QString());
  FEngineType->setText(v ? v->EngType : QString());
  FEnginePath->setText(v ? v->EngPath : QString());
  // The test button is enabled only while a voice is selected.
  ButtonTestVoice->setEnabled(v != nullptr);
}

void TTalkhubForm::TestVoice() {
  const TLanguageInfo* l = FModule.LangList->GetLanguageInfo(ListLanguages->currentRow());
  const TVoiceInfo* v = FModule.VoicesList->GetVoiceInfo(ListVoices->currentRow());
  if (l && v)
    FModule.VoiceManager->SayHello(l->Language, l->Country, v->Alias);
}

void TTalkhubForm::StopVoice() {
  // Sends the same XML a client would send, with an empty client identifier.
  FModule.VoiceManager->ProcessXML(
      QString(), QStringLiteral("<THRequest><command>stop</command></THRequest>"));
}

void TTalkhubForm::ExitServer() {
  // The flag must be set before quitting, so that the close that follows is accepted instead of
  // hiding the window.
  CanCloseTH = true;
  QCoreApplication::quit();
}

void TTalkhubForm::CheckVoices() {
  // The rescan runs on this thread under a wait cursor; restoreOverrideCursor pairs with this
  // call.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FModule.VoiceManager->CheckVoices();
  UpdateLanguages();
  QApplication::restoreOverrideCursor();
}

void TTalkhubForm::UpdateClients() {
  // The selected GUID is read before the clear, and the matching row is selected again. Monitoring
  // therefore stays on the same client across rebuilds.
  const QString selected = GetSelectedGUID();
  ClientListView->clear();
  for (int i = 0; i < FModule.Server->ClientCount(); ++i) {
    const TCSP_ClientData* c = FModule.Server->Client(i);
    auto* item = new QTreeWidgetItem(ClientListView, {c->GUID, c->Description()});
    if (c->GUID == selected)
      ClientListView->setCurrentItem(item);
  }
}

QString TTalkhubForm::GetSelectedGUID() const {
  const QTreeWidgetItem* item = ClientListView->currentItem();
  // Column 0 holds the GUID.
  return item ? item->text(0) : QString();
}

void TTalkhubForm::UpdateQueueMonitors(const TCSP_Load& In, int AliveIn, const TCSP_Load& Out,
                                       int AliveOut) {
  const auto show = [](QProgressBar* Bar, QLabel* Alive, const TCSP_Load& Load, int IsAlive) {
    // The percentage is clamped to the bar's range. The text shows Last minus First over Max; for
    // example First 3, Last 10 and Max 50 show "7/50". The dot is green when alive and red
    // otherwise.
    Bar->setValue(std::clamp(Load.Percent, 0, 100));
    Bar->setFormat(QStringLiteral("%1/%2").arg(Load.Last - Load.First).arg(Load.Max));
    Alive->setStyleSheet(IsAlive ? QStringLiteral("color: #2e9b3a")
                                 : QStringLiteral("color: #c0392b"));
  };
  show(FQueueIn, FAliveIn, In, AliveIn);
  show(FQueueOut, FAliveOut, Out, AliveOut);
}

void TTalkhubForm::SaveText(const QString& Text, const QString& Name, const char* FilterKey) {
  // The dialog asks before replacing a file.
  const QString file = QFileDialog::getSaveFileName(
      this, QString(),
      QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QLatin1Char('/') + Name,
      T("GUI", FilterKey));
  // An empty name means the dialog was cancelled. When the file cannot be opened, nothing is
  // written and no message is shown.
  if (file.isEmpty())
    return;
  QFile out(file);
  if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    out.write(Text.toUtf8());
}

void TTalkhubForm::PlayTestSound(bool On) {
  // A playing tone is always stopped first, whether On is true or false. The sink is stopped and
  // released before the buffer it reads from.
  if (FSink) {
    FSink->stop();
    FSink.reset();
    FTone.reset();
  }
  // Blocking signals keeps setChecked(false) from raising toggled and calling this method again.
  if (FTestAudio && !On && FTestAudio->isChecked()) {
    const QSignalBlocker block(FTestAudio);
    FTestAudio->setChecked(false);
  }
  if (!On)
    return;
  // One second of a 440 Hz tone with soft edges: enough to hear the speakers and the volume.
  QAudioFormat format;
  format.setSampleRate(22050);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  // 22050 samples of 2 bytes each give 44100 bytes, one second of mono 16-bit sound.
  QByteArray pcm(22050 * 2, Qt::Uninitialized);
  auto* samples = reinterpret_cast<int16_t*>(pcm.data());
  for (int i = 0; i < 22050; ++i) {
    // The gain rises over the first 1000 samples and falls over the last 1000, about 45 ms each.
    // For example i = 500 gives 0.5, and the middle gives 1.0; peaks reach 12000 of the 16-bit
    // range.
    const double edge = std::min({1.0, i / 1000.0, (22050 - i) / 1000.0});
    samples[i] = static_cast<int16_t>(12000 * edge * std::sin(2 * M_PI * 440 * i / 22050.0));
  }
  FTone = std::make_unique<QBuffer>();
  FTone->setData(pcm);
  FTone->open(QIODevice::ReadOnly);
  FSink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), format);
  // Idle means the buffer has played out. The stop is queued rather than called directly, because
  // it destroys the sink whose signal is being handled.
  connect(FSink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State S) {
    if (S == QAudio::IdleState || S == QAudio::StoppedState)
      QMetaObject::invokeMethod(
          this, [this] { PlayTestSound(false); }, Qt::QueuedConnection);
  });
  FSink->start(FTone.get());
}

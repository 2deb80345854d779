// Speech in the main window: the connection to the voice server, the reading-language menu,
// speak mode (a press on a node or relation speaks its title) and what the user is told when
// there is no voice.

#include "FormMaps.h"

#include "AppIcons.h"
#include "AppSpeech.h"
#include "MapCanvas.h"
#include "SpeechSettings.h"
#include "TArrow.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TMapReader.h"
#include "TProgramContext.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Runs speech for the main window through one TAppSpeech object, which CreateSpeechCommands
// creates together with the F9 speak toggle and a disabled language menu. It must run before the
// other methods here, which use FSpeech, Acts.ButtonSpeak or MenuSetLanguage. When the voice
// server reports in either way, SpeechAvailableChanged enables the toggle and either fills the
// language menu or drops the reading state. In speak mode SpeakModePress reads the selected node's
// title, or failing that the selected relation's. LastObjID and LastArrID remember what is being
// read, so a second press stops it, and the end-of-speech callback clears them; notices appear in
// a status-bar label made on first use.
void TFormMaps::CreateSpeechCommands() {
  FSpeech = std::make_unique<TAppSpeech>(Ctx);
  // Both events go to the same handler, which reads Available() to tell them apart.
  FSpeech->OnAvailable = [this] { SpeechAvailableChanged(); };
  FSpeech->OnUnavailable = [this] { SpeechAvailableChanged(); };
  FSpeech->OnNotice = [this](const QString& Text) { ShowSpeechNotice(Text); };

  QAction* speak =
      AddAction(QStringLiteral("ButtonSpeak"), QStringLiteral("audio-volume-high"), QString(),
                QKeySequence(Qt::Key_F9), [this] { SetSpeakMode(Acts.ButtonSpeak->isChecked()); });
  speak->setCheckable(true);
  // Usable once the voice server has answered (or failed to: a press then tries again).
  speak->setEnabled(false);

  MenuSetLanguage = new QMenu(this);
  MenuSetLanguage->setObjectName(QStringLiteral("MenuSetLanguage"));
  MenuSetLanguage->setIcon(AppIcon(QStringLiteral("languages")));
  MenuSetLanguage->setEnabled(false);
}

void TFormMaps::LocalizeSpeech() {
  Acts.ButtonSpeak->setText(Loc.GetString(u"Hint"_s, u"16"_s));
  Acts.ButtonSpeak->setToolTip(Loc.GetString(u"Hint"_s, u"16"_s));
  MenuSetLanguage->setTitle(Loc.GetString(u"Map"_s, u"85"_s));
}

void TFormMaps::ConnectSpeech() {
  FSpeech->Connect();
}

void TFormMaps::SpeechAvailableChanged() {
  // On an error the button stays usable: the next speech starts the server again.
  Acts.ButtonSpeak->setEnabled(true);
  if (FSpeech->Available()) {
    BuildLanguageMenu();
    if (auto* notice = statusBar()->findChild<QLabel*>(QStringLiteral("SpeechNotice")))
      notice->hide();
  } else {
    ForgetSpokenElements();
  }
}

void TFormMaps::BuildLanguageMenu() {
  // Cleared first, so each availability report rebuilds the menu instead of adding to it.
  MenuSetLanguage->clear();
  const TLangDict& dict = FSpeech->LangDict();
  const QString flags = QCoreApplication::applicationDirPath() + QStringLiteral("/flags/");
  for (int i = 0; i < dict.Count(); ++i) {
    const TLangInfo* info = dict.GetLangInfoByIndex(i);
    QAction* item = MenuSetLanguage->addAction(QLatin1Char(' ') + info->Name);
    // Each item carries its dictionary index, which the handler passes on, so the menu stays valid
    // only while the dictionary is unchanged.
    item->setObjectName(QStringLiteral("MenuLang") + QString::number(i));
    item->setData(i);
    // The icon is the flags folder beside the executable plus the code, so code "fr" gives
    // ".../flags/fr.png"; a missing file leaves the item without an icon.
    const QString flag = flags + info->Code + QStringLiteral(".png");
    if (QFileInfo::exists(flag))
      item->setIcon(QIcon(flag));
    connect(item, &QAction::triggered, this, [this, i] {
      HideQuickEdit();
      SetLanguageOfSelection(i);
    });
  }
  MenuSetLanguage->setEnabled(dict.Count() > 0);
}

void TFormMaps::SetLanguageOfSelection(int Index) {
  if (!CurrentMap())
    return;
  const TLangInfo* info = FSpeech->LangDict().GetLangInfoByIndex(Index);
  // An index not in the dictionary falls back to DefaultLangCode; AfterChange runs only when the
  // map reports that something changed.
  const QString code = info ? info->Code : DefaultLangCode;
  if (CurrentMap()->SetSelectionLanguage(code))
    AfterChange(false);
}

bool TFormMaps::SpeakMode() const {
  return Acts.ButtonSpeak->isChecked();
}

void TFormMaps::SetSpeakMode(bool Down) {
  QAction* speak = Acts.ButtonSpeak;
  {
    // Blocking the action's signals keeps the change of check state from being reported back while
    // SetSpeakMode is already handling it.
    const QSignalBlocker block(speak);
    speak->setChecked(Down);
  }
  if (!Down) {
    ForgetSpokenElements();
    return;
  }
  // Speak mode excludes hand mode and link mode, so both are turned off when it starts.
  if (FController->HandMode())
    SetHandMode(false);
  if (Acts.ButtonLink->isChecked())
    SetLinkMode(false);
  // A server that was missing may be there now.
  if (!FSpeech->Available())
    ConnectSpeech();
}

void TFormMaps::ForgetSpokenElements() {
  // -1 means that no node or relation is being read.
  LastObjID = -1;
  LastArrID = -1;
  if (FSpeech)
    FSpeech->StopSpeaking();
}

void TFormMaps::SpeakModePress() {
  if (!CurrentMap() || !SpeakMode())
    return;
  TMap& m = *CurrentMap();
  const TMapObj* obj = m.GetSelectedObject();
  // A relation is considered only when no node is selected.
  const TArrow* arrow = obj ? nullptr : m.GetSelectedArrow();
  QString title;
  QString lang;
  std::int64_t id = -1;
  bool isObj = false;
  // A title blank after trimming is not spoken, and the press returns without stopping what is
  // already being read.
  if (obj && obj->HasTitle && !obj->Title.trimmed().isEmpty()) {
    title = obj->Title;
    lang = obj->LangCode();
    id = obj->ID;
    isObj = true;
  } else if (arrow && !arrow->Title.trimmed().isEmpty()) {
    title = arrow->Title;
    lang = arrow->LangCode();
    id = arrow->ID;
  } else {
    return;
  }
  // Computed before ForgetSpokenElements clears the IDs. While node 7 is read, a press on node 7
  // stops it and reads nothing; a press on node 8 stops node 7 and starts node 8.
  const bool same = isObj ? LastObjID == id : LastArrID == id;
  ForgetSpokenElements();
  if (same)
    return; // pressing the element being read stops it
  if (isObj)
    LastObjID = id;
  else
    LastArrID = id;
  // The callback clears the ID only if it still names this element, so the end of an earlier
  // speech cannot wipe the ID of a newer one.
  FSpeech->Speak(TMapReader::SpokenText(title), lang, [this, id, isObj] {
    std::int64_t& last = isObj ? LastObjID : LastArrID;
    if (last == id)
      last = -1;
  });
}

void TFormMaps::ShowSpeechNotice(const QString& Text) {
  auto* notice = statusBar()->findChild<QLabel*>(QStringLiteral("SpeechNotice"));
  // Created once and found by object name afterwards; SpeechAvailableChanged hides it by the same
  // name.
  if (!notice) {
    notice = new QLabel(statusBar());
    notice->setObjectName(QStringLiteral("SpeechNotice"));
    notice->setWordWrap(false);
    notice->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(notice, 1);
  }
  notice->setText(Text);
  notice->setToolTip(Text);
  notice->show();
}

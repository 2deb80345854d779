/*
 * Builds and runs a QMessageBox from a locale message, an icon and a bit set of buttons, then maps
 * the pressed button back to a modal result. ButtonInfos holds the caption, result, role and
 * object name for each flag. The table's order decides which of the shown buttons becomes the
 * default.
 */
#include "MsgUnit.h"

#include "TSQLocale.h"

#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

struct TButtonInfo {
  TMsgButtons Flag;
  TLocKey Caption;
  int Result;
  QMessageBox::ButtonRole Role;
  const char* Name;
};

const TButtonInfo ButtonInfos[] = {
    {mbOk, TLocKey{u"Button"_s, u"1"_s}, mrOk, QMessageBox::AcceptRole, "btnOk"},
    {mbYes, TLocKey{u"Button"_s, u"2"_s}, mrYes, QMessageBox::YesRole, "btnYes"},
    {mbNo, TLocKey{u"Button"_s, u"3"_s}, mrNo, QMessageBox::NoRole, "btnNo"},
    {mbCancel, TLocKey{u"Button"_s, u"4"_s}, mrCancel, QMessageBox::RejectRole, "btnCancel"},
};

// miInformation, and any value outside the enum, gives Information.
QMessageBox::Icon BoxIcon(TMsgIcon Icon) {
  switch (Icon) {
  case miQuestion:
    return QMessageBox::Question;
  case miExclamation:
    return QMessageBox::Warning;
  case miError:
    return QMessageBox::Critical;
  case miInformation:
    break;
  }
  return QMessageBox::Information;
}

} // namespace

int ShowMessage(const TSQLocale& Loc, TMsgIcon Icon, TMsgButtons Buttons, TMessageText Text,
                const QString& Argument, QWidget* Parent) {
  // The numbers of every message are read from its TMessageText in MsgUnit.h.
  QString text = Loc.GetString(u"Message"_s, QString::number(Text.Message)); // locale: dynamic key
  text.replace(QLatin1String("%s"), Argument);
  // With no argument, removing "%s" can leave a double space, so pairs of spaces are closed up.
  if (Argument.isEmpty())
    text.replace(QLatin1String("  "), QLatin1String(" "));

  QMessageBox box(Parent);
  box.setObjectName(QStringLiteral("TMessageForm"));
  box.setWindowTitle(Loc.GetString(u"Title"_s, QString::number(Text.Title))); // locale: dynamic key
  box.setText(text);
  box.setIcon(BoxIcon(Icon));
  // An empty set still shows OK, so the box can be answered.
  if (Buttons == 0)
    Buttons = mbOk;

  QHash<QAbstractButton*, int> results;
  // Escape and the window's close button answer as the most cautious button there is.
  const int escapeResult = (Buttons & mbCancel) ? mrCancel
                           : (Buttons & mbNo)   ? mrNo
                           : (Buttons & mbOk)   ? mrOk
                                                : mrYes;
  for (const TButtonInfo& info : ButtonInfos) {
    if (!(Buttons & info.Flag))
      continue;
    QPushButton* button =
        box.addButton(Loc.GetString(info.Caption), info.Role); // locale: dynamic key
    button->setObjectName(QLatin1String(info.Name));
    results.insert(button, info.Result);
    // The first flag present in table order becomes the default. For Yes, No and Cancel, Enter
    // answers Yes.
    if (!box.defaultButton())
      box.setDefaultButton(button);
  }
  box.exec();
  const auto it = results.constFind(box.clickedButton());
  // A clicked button that is not in the map, including none at all, falls back to escapeResult.
  // For Yes and No that is mrNo.
  return it != results.constEnd() ? it.value() : escapeResult;
}

/*
 * Builds the about window from the locale's strings. The application icon sits beside a text that
 * receives the application version. Below it comes either the credits text in a read-only box or,
 * when no credits are given, only a note in their place.
 */
#include "FormAbout.h"

#include "AppIcons.h"
#include "TSQLocale.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormAbout::TFormAbout(const TSQLocale& Loc, const QString& Credits, QWidget* Parent)
    : QDialog(Parent) {
  setObjectName(QStringLiteral("TFormAbout"));
  setWindowTitle(Loc.GetString(u"Title"_s, u"19"_s));
  auto* icon = new QLabel(this);
  icon->setPixmap(ApplicationIcon().pixmap(QSize(64, 64)));
  auto* about = new QLabel(this);
  about->setObjectName(QStringLiteral("LabelAbout"));
  // The localised text carries "%s" for the version and a literal backslash-n for each line break,
  // so both are replaced before display.
  about->setText(Loc.GetString(u"Message"_s, u"30"_s)
                     .replace(QLatin1String("%s"), QCoreApplication::applicationVersion())
                     .replace(QLatin1String("\\n"), QLatin1String("\n")));
  about->setWordWrap(true);
  auto* head = new QHBoxLayout();
  head->addWidget(icon, 0, Qt::AlignTop);
  head->addWidget(about, 1);

  auto* creditsLabel = new QLabel(this);
  creditsLabel->setWordWrap(true);
  TextCredits = new QPlainTextEdit(this);
  TextCredits->setObjectName(QStringLiteral("TextCredits"));
  TextCredits->setReadOnly(true);
  // A fixed-width font without wrapping keeps the columns and long lines of the credits file as
  // written.
  TextCredits->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  TextCredits->setLineWrapMode(QPlainTextEdit::NoWrap);
  if (Credits.isEmpty()) {
    creditsLabel->setText(Loc.GetString(u"About"_s, u"3"_s));
    // With no credits the box is hidden and only the note in creditsLabel is shown.
    TextCredits->hide();
  } else {
    // The label is rich text here, so the localised heading and note are HTML-escaped before they
    // go into the markup.
    creditsLabel->setText(QStringLiteral("<b>%1</b><br>%2")
                              .arg(Loc.GetString(u"About"_s, u"1"_s).toHtmlEscaped(),
                                   Loc.GetString(u"About"_s, u"2"_s).toHtmlEscaped()));
    TextCredits->setPlainText(Credits);
  }

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok =
      buttons->addButton(Loc.GetString(u"Button"_s, u"1"_s), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("btnOk"));
  ok->setDefault(true);
  // Only accepted is connected, since the single button has the accept role.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* box = new QVBoxLayout(this);
  box->addLayout(head);
  box->addWidget(creditsLabel);
  box->addWidget(TextCredits, 1);
  box->addWidget(buttons);
  resize(760, 520);
}

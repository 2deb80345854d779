/*
 * Builds and drives the print dialog: the constructor lays out the printer, file, copies,
 * orientation, unit, margin and poster controls and connects their changes to UpdatePreview.
 * UpdatePreview enables the controls that apply, redraws the preview from Job() and then calls
 * UpdateButtons. Job() reads the controls into a TPrintJob, turning sizes typed in the current
 * unit into sheet counts and margins into fractions of the sheet. FUnitShown remembers which unit
 * the typed numbers are in, so UnitChanged can rescale them. On OK, accept() checks the map and
 * the job, sets up a QPrinter through SetUpPrinter and prints with PrintMapOnPrinter, keeping the
 * dialog open when that fails.
 */
#include "FormPrint.h"

#include "MapPrinter.h"
#include "MsgUnit.h"
#include "PrintSetup.h"
#include "TMap.h"
#include "TSQLocale.h"
#include "TSituation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The preview's picture; the page inside it keeps the sheet's proportions.
constexpr int PreviewW = 320;
constexpr int PreviewH = 320;
// Pixels per inch of the page handed to the preview: only its proportions matter.
constexpr double PreviewDpi = 72;

// Indexed by ComboUnit's current index, in the order the constructor adds the items; every reader
// bounds that index to 0..3 before using it.
const TMeasureUnit Units[] = {TMeasureUnit::muMM, TMeasureUnit::muCM, TMeasureUnit::muM,
                              TMeasureUnit::muInches};

QString Number(double Value) {
  return QString::number(Value, 'g', 4);
}

} // namespace

TFormPrint::TFormPrint(const TSQLocale& Loc, TMap& Map, QWidget* Parent)
    : TOkCancelDialog(Loc, QStringLiteral("TPrintForm"), Parent), FMap(Map) {
  setWindowTitle(Loc.GetString(u"Title"_s, u"18"_s));

  // The printer: the system's, then the PDF file that is always there.
  ComboPrinter = new QComboBox(this);
  ComboPrinter->setObjectName(u"ComboPrinter"_s);
  const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
  for (const QString& name : QPrinterInfo::availablePrinterNames())
    ComboPrinter->addItem(name, name);
  ComboPrinter->addItem(FLoc.GetString(u"Print"_s, u"2"_s), QString());
  // The PDF entry carries an empty string as its data, which is what PrintsToPdf tests. The
  // default printer is picked only when it has a name and is in the list; otherwise the PDF entry,
  // the last item, is selected.
  const int found = ComboPrinter->findData(defaultPrinter);
  ComboPrinter->setCurrentIndex(
      found >= 0 && !defaultPrinter.isEmpty() ? found : ComboPrinter->count() - 1);
  EditFile = new QLineEdit(this);
  EditFile->setObjectName(u"EditFile"_s);
  // A saved map proposes its own name, so that Print is ready at once.
  if (!Map.FileName.isEmpty()) {
    const QFileInfo mapFile(Map.FileName);
    // completeBaseName drops only the last suffix, so a map saved as plan.v2.map proposes
    // plan.v2.pdf in the same folder.
    EditFile->setText(mapFile.dir().filePath(mapFile.completeBaseName() + u".pdf"_s));
  }
  auto* browse = new QToolButton(this);
  browse->setObjectName(u"ButtonBrowse"_s);
  browse->setText(u"…"_s);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(EditFile, 1);
  fileRow->addWidget(browse);
  SpinCopies = new QSpinBox(this);
  SpinCopies->setObjectName(u"SpinCopies"_s);
  // Copies start at 1, and the upper bound comes from TPrintJob, so the spin box and the job share
  // one limit.
  SpinCopies->setRange(1, TPrintJob::MaxCopies);
  RadioPortrait = new QRadioButton(FLoc.GetString(u"Print"_s, u"6"_s), this);
  RadioPortrait->setObjectName(u"RadioPortrait"_s);
  RadioPortrait->setChecked(true);
  RadioLandscape = new QRadioButton(FLoc.GetString(u"Print"_s, u"7"_s), this);
  RadioLandscape->setObjectName(u"RadioLandscape"_s);
  auto* turn = new QHBoxLayout;
  turn->addWidget(RadioPortrait);
  turn->addWidget(RadioLandscape);
  turn->addStretch();

  auto* printerBox = new QGroupBox(this);
  auto* printerForm = new QFormLayout(printerBox);
  printerForm->addRow(FLoc.GetString(u"Print"_s, u"1"_s), ComboPrinter);
  printerForm->addRow(FLoc.GetString(u"Print"_s, u"3"_s), fileRow);
  printerForm->addRow(FLoc.GetString(u"Print"_s, u"4"_s), SpinCopies);
  printerForm->addRow(FLoc.GetString(u"Print"_s, u"5"_s), turn);

  // The measures: unit and margins.
  ComboUnit = new QComboBox(this);
  ComboUnit->setObjectName(u"ComboUnit"_s);
  for (TMeasureUnit u : Units)
    ComboUnit->addItem(UnitLabel(u));
  // Each margin field starts with the text 0 and is at most 80 pixels wide.
  const auto margin = [this](const char* Name) {
    auto* e = new QLineEdit(u"0"_s, this);
    e->setObjectName(QLatin1String(Name));
    e->setMaximumWidth(80);
    return e;
  };
  EditMrgTop = margin("EditMrgTop");
  EditMrgLeft = margin("EditMrgLeft");
  EditMrgRight = margin("EditMrgRight");
  EditMrgBottom = margin("EditMrgBottom");
  auto* marginBox = new QGroupBox(FLoc.GetString(u"Print"_s, u"8"_s), this);
  auto* marginGrid = new QGridLayout(marginBox);
  marginGrid->addWidget(new QLabel(FLoc.GetString(u"Print"_s, u"9"_s), this), 0, 0);
  marginGrid->addWidget(ComboUnit, 0, 1);
  marginGrid->addWidget(new QLabel(FLoc.GetString(u"Print"_s, u"10"_s), this), 1, 0);
  marginGrid->addWidget(EditMrgTop, 1, 1);
  marginGrid->addWidget(new QLabel(FLoc.GetString(u"Print"_s, u"11"_s), this), 1, 2);
  marginGrid->addWidget(EditMrgBottom, 1, 3);
  marginGrid->addWidget(new QLabel(FLoc.GetString(u"Print"_s, u"12"_s), this), 2, 0);
  marginGrid->addWidget(EditMrgLeft, 2, 1);
  marginGrid->addWidget(new QLabel(FLoc.GetString(u"Print"_s, u"13"_s), this), 2, 2);
  marginGrid->addWidget(EditMrgRight, 2, 3);

  // The poster.
  CheckPoster = new QCheckBox(FLoc.GetString(u"Print"_s, u"14"_s), this);
  CheckPoster->setObjectName(u"CheckPoster"_s);
  RadioBySheets = new QRadioButton(FLoc.GetString(u"Print"_s, u"15"_s), this);
  RadioBySheets->setObjectName(u"RadioBySheets"_s);
  RadioBySheets->setChecked(true);
  RadioBySize = new QRadioButton(FLoc.GetString(u"Print"_s, u"16"_s), this);
  RadioBySize->setObjectName(u"RadioBySize"_s);
  SpinSheetsX = new QSpinBox(this);
  SpinSheetsX->setObjectName(u"SpinSheetsX"_s);
  SpinSheetsY = new QSpinBox(this);
  SpinSheetsY->setObjectName(u"SpinSheetsY"_s);
  // Both counts run from 1 up to the job's own limit in each direction.
  for (QSpinBox* s : {SpinSheetsX, SpinSheetsY})
    s->setRange(1, TPrintJob::MaxSheetsEachWay);
  EditWidth = new QLineEdit(this);
  EditWidth->setObjectName(u"EditWidth"_s);
  EditHeight = new QLineEdit(this);
  EditHeight->setObjectName(u"EditHeight"_s);
  auto* posterBox = new QGroupBox(this);
  auto* posterGrid = new QGridLayout(posterBox);
  posterGrid->addWidget(CheckPoster, 0, 0, 1, 4);
  posterGrid->addWidget(RadioBySheets, 1, 0, 1, 4);
  posterGrid->addWidget(new QLabel(FLoc.GetString(u"Print"_s, u"17"_s), this), 2, 0);
  posterGrid->addWidget(SpinSheetsX, 2, 1);
  posterGrid->addWidget(new QLabel(FLoc.GetString(u"Print"_s, u"18"_s), this), 2, 2);
  posterGrid->addWidget(SpinSheetsY, 2, 3);
  posterGrid->addWidget(RadioBySize, 3, 0, 1, 4);
  posterGrid->addWidget(new QLabel(FLoc.GetString(u"Print"_s, u"19"_s), this), 4, 0);
  posterGrid->addWidget(EditWidth, 4, 1);
  posterGrid->addWidget(new QLabel(FLoc.GetString(u"Print"_s, u"20"_s), this), 4, 2);
  posterGrid->addWidget(EditHeight, 4, 3);

  Preview = new QLabel(this);
  Preview->setObjectName(u"Preview"_s);
  Preview->setFixedSize(PreviewW, PreviewH);
  Preview->setFrameShape(QFrame::StyledPanel);

  auto* left = new QVBoxLayout;
  left->addWidget(printerBox);
  left->addWidget(marginBox);
  left->addWidget(posterBox);
  left->addStretch();
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 1);
  columns->addWidget(Preview, 0, Qt::AlignTop);
  Body()->addLayout(columns);
  AddButtonRow(u"ButtonPrint"_s, true, FLoc.GetString(u"Print"_s, u"21"_s));

  // Each control that changes the job or the page redraws the preview. toggled on RadioBySize also
  // fires when RadioBySheets takes over, so one connection covers both radios; RadioLandscape does
  // the same for RadioPortrait.
  const auto update = [this] { UpdatePreview(); };
  connect(ComboPrinter, &QComboBox::currentIndexChanged, this, update);
  connect(SpinCopies, &QSpinBox::valueChanged, this, update);
  connect(RadioLandscape, &QRadioButton::toggled, this, update);
  // The unit goes through UnitChanged, which rescales the typed numbers before it redraws.
  connect(ComboUnit, &QComboBox::currentIndexChanged, this, [this] { UnitChanged(); });
  for (QLineEdit* e : {EditMrgTop, EditMrgLeft, EditMrgRight, EditMrgBottom, EditWidth, EditHeight})
    connect(e, &QLineEdit::textChanged, this, update);
  // The file name does not change the picture, only whether Print can go ahead.
  connect(EditFile, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  connect(CheckPoster, &QCheckBox::toggled, this, update);
  connect(RadioBySize, &QRadioButton::toggled, this, update);
  connect(SpinSheetsX, &QSpinBox::valueChanged, this, update);
  connect(SpinSheetsY, &QSpinBox::valueChanged, this, update);
  connect(browse, &QToolButton::clicked, this, [this] {
    const QString name = QFileDialog::getSaveFileName(this, FLoc.GetString(u"Print"_s, u"3"_s),
                                                      EditFile->text(), u"PDF (*.pdf)"_s);
    // A cancelled file dialog returns an empty name, which leaves the field as it was.
    if (!name.isEmpty())
      EditFile->setText(name);
  });
  // Draws the first preview and sets the buttons before the dialog is shown.
  UpdatePreview();
}

bool TFormPrint::PrintsToPdf() const {
  // Printers are listed with their names as data, so only the PDF entry has empty data.
  return ComboPrinter->currentData().toString().isEmpty();
}

QSizeF TFormPrint::SheetSize() const {
  // The factor turns inches into the current unit, as SheetSize's result is in that unit. For A4,
  // about 8.27 by 11.69 inches, millimetres give about 210 by 297, swapped in landscape.
  const double f = UnitFactor(Units[qBound(0, ComboUnit->currentIndex(), 3)]);
  const QSizeF inches = FPageSize.size(QPageSize::Inch);
  const QSizeF s(inches.width() * f, inches.height() * f);
  return RadioLandscape->isChecked() ? s.transposed() : s;
}

TPrintJob TFormPrint::Job() const {
  TPrintJob job;
  job.Copies = SpinCopies->value();
  job.Landscape = RadioLandscape->isChecked();
  job.Poster = CheckPoster->isChecked();
  const QSizeF sheet = SheetSize();
  // By size, each count comes from the typed length against the sheet in the same unit; by sheets,
  // the spin boxes give the counts directly. This happens whether or not poster is checked.
  if (RadioBySize->isChecked()) {
    job.SheetsX = SheetsForSize(EditWidth->text(), sheet.width());
    job.SheetsY = SheetsForSize(EditHeight->text(), sheet.height());
  } else {
    job.SheetsX = SpinSheetsX->value();
    job.SheetsY = SpinSheetsY->value();
  }
  // Margins become fractions of the turned sheet. For example, 10 mm on a portrait A4 gives a top
  // of 10/297, about 0.034, and a left of 10/210, about 0.048.
  job.MrgTop = MarginValue(EditMrgTop->text()) / sheet.height();
  job.MrgBottom = MarginValue(EditMrgBottom->text()) / sheet.height();
  job.MrgLeft = MarginValue(EditMrgLeft->text()) / sheet.width();
  job.MrgRight = MarginValue(EditMrgRight->text()) / sheet.width();
  return job;
}

void TFormPrint::UnitChanged() {
  // The measures typed keep their length in the new unit.
  const double ratio =
      UnitFactor(Units[qBound(0, ComboUnit->currentIndex(), 3)]) / UnitFactor(Units[FUnitShown]);
  // FUnitShown moves on only after the ratio is taken, because the ratio needs the old unit. Going
  // from millimetres to centimetres gives 0.1, so 25 becomes 2.5.
  FUnitShown = qBound(0, ComboUnit->currentIndex(), 3);
  for (QLineEdit* e :
       {EditMrgTop, EditMrgLeft, EditMrgRight, EditMrgBottom, EditWidth, EditHeight}) {
    // Blank fields stay blank rather than turning into 0.
    if (e->text().trimmed().isEmpty())
      continue;
    // Blocking textChanged keeps each rewrite from redrawing the preview; one UpdatePreview
    // follows the loop.
    const QSignalBlocker block(e);
    e->setText(Number(MarginValue(e->text()) * ratio));
  }
  UpdatePreview();
}

void TFormPrint::UpdatePreview() {
  EditFile->setEnabled(PrintsToPdf());
  // Poster mode chooses between sheets and size and takes the place of the margins, so the margin
  // fields are disabled while it is on.
  const bool poster = CheckPoster->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{RadioBySheets, RadioBySize})
    w->setEnabled(poster);
  SpinSheetsX->setEnabled(poster && RadioBySheets->isChecked());
  SpinSheetsY->setEnabled(poster && RadioBySheets->isChecked());
  EditWidth->setEnabled(poster && RadioBySize->isChecked());
  EditHeight->setEnabled(poster && RadioBySize->isChecked());
  for (QLineEdit* e : {EditMrgTop, EditMrgLeft, EditMrgRight, EditMrgBottom})
    e->setEnabled(!poster);

  // The page goes to the preview at 72 pixels per inch: A4 becomes 595 by 842, or 842 by 595 in
  // landscape.
  const QSizeF inches = FPageSize.size(QPageSize::Inch);
  QSize page(qRound(inches.width() * PreviewDpi), qRound(inches.height() * PreviewDpi));
  if (RadioLandscape->isChecked())
    page.transpose();
  // A fresh white picture is made each time, so a job with a problem shows an empty page instead
  // of the last drawing.
  FPreview = QImage(PreviewW, PreviewH, QImage::Format_RGB32);
  FPreview.fill(Qt::white);
  const TPrintJob job = Job();
  if (job.Problem().isEmpty())
    DrawPrintPreview(FMap, FPreview, page.width(), page.height(), job);
  Preview->setPixmap(QPixmap::fromImage(FPreview));
  // The buttons follow every redraw, since the same job decides them.
  UpdateButtons();
}

void TFormPrint::UpdateButtons() {
  // Print stays disabled while the job has a problem, and, for the PDF file, while the name is
  // blank or only spaces.
  OkButton()->setEnabled(Job().Problem().isEmpty() &&
                         (!PrintsToPdf() || !EditFile->text().trimmed().isEmpty()));
}

bool TFormPrint::SetUpPrinter(QPrinter& Printer, QString& Error) const {
  if (PrintsToPdf()) {
    QString name = EditFile->text().trimmed();
    // A name without a suffix gets .pdf: plan becomes plan.pdf, while plan.v2 keeps its name,
    // since v2 counts as its suffix.
    if (QFileInfo(name).suffix().isEmpty())
      name += u".pdf"_s;
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(name);
  } else {
    Printer.setPrinterName(ComboPrinter->currentData().toString());
    // A name the system does not accept as a printer leaves the QPrinter invalid, and setup ends
    // with the printer message.
    if (!Printer.isValid()) {
      Error = FLoc.GetString(u"Print"_s, u"23"_s);
      return false;
    }
  }
  // Full page puts the painter's origin at the corner of the paper; the margins are the fractions
  // the job carries.
  Printer.setPageSize(FPageSize);
  Printer.setFullPage(true);
  return true;
}

void TFormPrint::accept() {
  const TPrintJob job = Job();
  QString reason;
  // An empty map and a job with a problem each give their own message and skip the printer.
  if (FMap.Situation->Objects.empty())
    reason = FLoc.GetString(u"Print"_s, u"24"_s);
  else if (!job.Problem().isEmpty())
    reason = FLoc.GetString(u"Print"_s, u"25"_s);
  // High resolution gives the printer's own resolution rather than the screen's.
  QPrinter printer(QPrinter::HighResolution);
  if (reason.isEmpty() && SetUpPrinter(printer, reason)) {
    QString error;
    if (PrintMapOnPrinter(FMap, printer, job, error)) {
      // Only a finished print closes the dialog.
      QDialog::accept();
      return;
    }
    // The detailed error goes to the log; the user sees a message chosen by whether the output was
    // the PDF file or a printer.
    qWarning("Printing failed: %s", qPrintable(error));
    reason =
        PrintsToPdf() ? FLoc.GetString(u"Print"_s, u"22"_s) : FLoc.GetString(u"Print"_s, u"23"_s);
  }
  // Every failure ends here. The dialog stays open and the preview is redrawn from the controls as
  // they stand.
  ShowMessage(FLoc, miError, mbOk, msg::PrintFailed, reason, this);
  UpdatePreview();
}

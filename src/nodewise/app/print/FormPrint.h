#pragma once

// The print dialog: the printer (the system's printers, and always a PDF file), copies,
// orientation, the unit of the measures, margins, and a poster over several sheets given by the
// number of sheets or by the final size, with a preview of the page that follows every control.
// OK prints; a failed print says why and leaves the dialog open and the map as it was.

#include "OkCancelDialog.h"
#include "TPrintJob.h"

#include <QImage>
#include <QPageSize>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QPrinter;
class TMap;

class TFormPrint : public TOkCancelDialog {
  Q_OBJECT
public:
  TFormPrint(const TSQLocale& Loc, TMap& Map, QWidget* Parent = nullptr);

  // The job as the controls stand.
  TPrintJob Job() const;
  // The picture the preview shows now.
  const QImage& PreviewImage() const { return FPreview; }
  bool PrintsToPdf() const;

  void accept() override;

private:
  void UpdatePreview();
  // Print is offered when the job can be printed and has somewhere to go.
  void UpdateButtons();
  void UnitChanged();
  // The sheet's width and height in the current unit, turned as chosen.
  QSizeF SheetSize() const;
  bool SetUpPrinter(QPrinter& Printer, QString& Error) const;

  TMap& FMap;
  QPageSize FPageSize = QPageSize(QPageSize::A4);
  QImage FPreview;
  int FUnitShown = 0;

  QComboBox* ComboPrinter;
  QLineEdit* EditFile;
  QSpinBox* SpinCopies;
  QRadioButton* RadioPortrait;
  QRadioButton* RadioLandscape;
  QComboBox* ComboUnit;
  QLineEdit* EditMrgTop;
  QLineEdit* EditMrgLeft;
  QLineEdit* EditMrgRight;
  QLineEdit* EditMrgBottom;
  QCheckBox* CheckPoster;
  QRadioButton* RadioBySheets;
  QRadioButton* RadioBySize;
  QSpinBox* SpinSheetsX;
  QSpinBox* SpinSheetsY;
  QLineEdit* EditWidth;
  QLineEdit* EditHeight;
  QLabel* Preview;
};

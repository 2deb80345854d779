#pragma once

// The window that saves a node's picture into the user's picture library, or changes the
// keywords of a picture already there: the picture's name, its folder, whether it is a frame to
// write inside, and the other keywords it is found by.

#include "OkCancelDialog.h"
#include <QByteArray>
#include <QImage>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;
class TCategories;
class TClipart;
class TProgramContext;
class TSQLocale;

class TFormSaveInLib : public TOkCancelDialog {
  Q_OBJECT
public:
  // The picture goes to the context's library and the user's personal pictures.
  explicit TFormSaveInLib(TProgramContext& Context, QWidget* Parent = nullptr);

  // A node's picture: its image file name (for the name and extension), its file bytes and how
  // it looks.
  void SetFromNode(const QString& ImageFileName, const QByteArray& Bytes, const QImage& Preview);
  // A picture of the library; only personal pictures can be changed.
  void SetExisting(const QString& ImagePath);

  // Where the picture was saved, once the window closed with OK.
  const QString& Target() const { return FTarget; }

  QLineEdit* EditName;
  QLabel* LabelExt;
  QComboBox* ComboCategory;
  QCheckBox* CheckBorder;
  QListWidget* ListKeywords;
  QToolButton* ButtonNew;
  QToolButton* ButtonModify;
  QToolButton* ButtonErase;
  QLabel* ImagePreview;

  void accept() override;

private:
  void NewKeyword();
  void ModifyKeyword();
  void EraseKeyword();
  QStringList Keywords() const;
  void ShowPreview(const QImage& Image);

  const TSQLocale& Loc;
  TClipart& FClipart;
  TCategories& FCategories;
  QString FPersonalImagesDir;
  QString FExisting;
  QByteArray FBytes;
  QString FTarget;
};

#pragma once

// The preview pop-up of the picture strip: the picture under the pointer, larger, with its file
// name. It floats over the main window without taking the focus and closes itself when the
// pointer reaches it.

#include <QFrame>

class QLabel;
class TClipart;

class TFormClipPre : public QFrame {
  Q_OBJECT
public:
  static constexpr int Width = 141;
  static constexpr int Height = 150;

  explicit TFormClipPre(QWidget* Parent = nullptr);

  // Shows ImageName at the global position, labelled with Caption.
  void ShowImage(const TClipart& Clipart, const QString& ImageName, const QString& Caption,
                 const QPoint& GlobalPos);
  const QString& ImageName() const { return FImageName; }

  QLabel* ImagePreview;
  QLabel* LabelPreview;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QString FImageName;
};

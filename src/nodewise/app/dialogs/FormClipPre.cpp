/*
 * A frameless, always-on-top tool window that previews one clipart picture with an elided caption.
 * ShowImage reloads the picture only when the name differs from the last one shown, then moves the
 * pop-up to the given point and shows it without taking the focus. An Enter event on either child
 * hides it again.
 */
#include "FormClipPre.h"

#include "TClipart.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

TFormClipPre::TFormClipPre(QWidget* Parent)
    : QFrame(Parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("FormClipPre"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(Width, Height);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  p.setColor(QPalette::WindowText, Qt::black);
  setPalette(p);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(4, 4, 4, 4);
  box->setSpacing(2);
  ImagePreview = new QLabel(this);
  ImagePreview->setObjectName(QStringLiteral("ImagePreview"));
  ImagePreview->setAlignment(Qt::AlignCenter);
  // The picture area is Width-8 wide, leaving 4-pixel margins, and 18 pixels shorter to leave room
  // for the caption: 133 by 115 for a Width of 141.
  ImagePreview->setFixedSize(Width - 8, Width - 8 - 18);
  LabelPreview = new QLabel(this);
  LabelPreview->setObjectName(QStringLiteral("LabelPreview"));
  LabelPreview->setAlignment(Qt::AlignCenter);
  box->addWidget(ImagePreview, 0, Qt::AlignHCenter);
  box->addWidget(LabelPreview);
  setFrameShape(QFrame::Box);
  // Both children are filtered, so the pointer entering any part of the pop-up reaches
  // eventFilter.
  ImagePreview->installEventFilter(this);
  LabelPreview->installEventFilter(this);
}

void TFormClipPre::ShowImage(const TClipart& Clipart, const QString& ImageName,
                             const QString& Caption, const QPoint& GlobalPos) {
  // Moving over the same picture again only moves the pop-up and keeps the loaded pixmap.
  if (ImageName != FImageName) {
    FImageName = ImageName;
    const qreal ratio = devicePixelRatioF();
    const QSize box = ImagePreview->size();
    // The picture is requested and scaled in device pixels and then tagged with the ratio. At
    // ratio 2 it is drawn from 266 by 230 pixels but laid out as 133 by 115.
    QImage image = Clipart.LoadImage(ImageName, box * ratio);
    if (!image.isNull()) {
      // Only pictures larger than the box are scaled down; smaller ones keep their size and are
      // centred.
      if (image.width() > box.width() * ratio || image.height() > box.height() * ratio)
        image = image.scaled(box * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      image.setDevicePixelRatio(ratio);
    }
    ImagePreview->setPixmap(QPixmap::fromImage(image));
  }
  const QFontMetrics metrics(LabelPreview->font());
  // Elided in the middle to the inner width, so long file names keep their start and their end.
  LabelPreview->setText(metrics.elidedText(Caption, Qt::ElideMiddle, Width - 8));
  move(GlobalPos);
  show();
  raise();
}

bool TFormClipPre::eventFilter(QObject* Watched, QEvent* Event) {
  // The pointer on the pop-up itself: it is in the way.
  if (Event->type() == QEvent::Enter)
    hide();
  return QFrame::eventFilter(Watched, Event);
}

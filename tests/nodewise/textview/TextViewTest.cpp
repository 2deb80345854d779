// The karaoke on a real text edit (offscreen): the highlight as the editor's extra selections,
// a click into the text while reading, typing outside reading, and the text left as it was.

#include "SpeechTestUtil.h"
#include "TRichEdit.h"
#include "TTextEditReadingView.h"
#include "mod_SmartKaraoke.h"
#include "mod_VoiceClient.h"

#include <QImage>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using sptest::WaitFor;

namespace {

// Pixels of one colour in a picture of the editor.
int CountColour(const QImage& Image, QColor Colour) {
  int n = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x)
      n += QColor(Image.pixel(x, y)) == Colour;
  return n;
}

} // namespace

TEST(TextEditReading, TheWordIsLitOverTheTextAClickRestartsThereAndTheTextStaysAsItWas) {
  sptest::TPrivateServer server;
  auto client = server.ConnectedClient();
  client->SelectLanguageByCode(QStringLiteral("it-IT"));
  TRichEdit text;
  text.MakeFromPlainText(QStringLiteral("Il gatto dorme sul divano rosso tutto il giorno. La casa "
                                        "è grande e bella. Il sole splende sulle montagne alte."),
                         TRichTextStyle{}, raLeft);
  QTextEdit editor;
  editor.resize(420, 200);
  TRichViewFrontEnd frontEnd;
  frontEnd.RestartOnClick = true;
  TTextEditReadingView view(editor, text, frontEnd);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  TSmartKaraoke karaoke;
  karaoke.SetDelayPlay(50);
  karaoke.SetVoiceClient(client.get());
  karaoke.SetFrontEnd(&frontEnd);

  QTextDocument* doc = text.Document();
  doc->setModified(false);
  const QByteArray stream = text.SaveStream();
  const int undo = doc->availableUndoSteps();

  karaoke.ActionPlay();
  ASSERT_TRUE(WaitFor([&] { return editor.extraSelections().size() == 2; }));
  EXPECT_TRUE(editor.isReadOnly());
  const QImage shot = editor.grab().toImage();
  if (const QByteArray path = qgetenv("NW_TEXTVIEW_SHOT"); !path.isEmpty())
    shot.save(QString::fromLocal8Bit(path));
  EXPECT_GT(CountColour(shot, QColor(0, 255, 0)), 20);    // the word, lime
  EXPECT_GT(CountColour(shot, QColor(255, 255, 0)), 200); // the sentence, yellow

  // A click on "splende" while reading: the reading starts again there.
  const int splende = int(doc->toPlainText().indexOf(QStringLiteral("splende")));
  QTextCursor at(doc);
  at.setPosition(splende + 2);
  QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, editor.cursorRect(at).center());
  ASSERT_TRUE(WaitFor([&] {
    const auto s = editor.extraSelections();
    return s.size() == 2 && s[1].cursor.selectionStart() == splende;
  }));
  karaoke.ActionStop();
  EXPECT_TRUE(editor.extraSelections().isEmpty());
  EXPECT_FALSE(editor.isReadOnly());
  EXPECT_EQ(text.SaveStream(), stream);
  EXPECT_FALSE(doc->isModified());
  EXPECT_EQ(doc->availableUndoSteps(), undo);
  EXPECT_EQ(editor.textCursor().position(), splende); // the caret stays on the clicked word

  // Outside reading, typing is echoed word by word.
  QString echoed;
  frontEnd.OnKeyEcho = [&](QChar Key, const QString& Word) {
    if (Key == QLatin1Char(' '))
      echoed = Word;
  };
  editor.setFocus();
  editor.moveCursor(QTextCursor::End);
  QTest::keyClicks(&editor, QStringLiteral(" ciao "));
  EXPECT_EQ(echoed, QStringLiteral("ciao"));
  karaoke.SetFrontEnd(nullptr);
  karaoke.SetVoiceClient(nullptr);
  client->Disconnect();
}

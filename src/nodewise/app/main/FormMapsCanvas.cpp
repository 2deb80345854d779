// The canvas of the main window: mouse, keyboard and wheel, hand and linking modes, quick
// insertion, colours, the formatting tools, zoom and scrolling, the popup menu and full screen.

#include "FormMaps.h"

#include "ColorPalette.h"
#include "FormFullScreen.h"
#include "FormTabSize.h"
#include "FormTitleEdit.h"
#include "MapCanvas.h"
#include "MsgUnit.h"
#include "ProgramFolders.h"
#include "RichTextBridge.h"
#include "TArrow.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TProgramContext.h"
#include "TRichEdit.h"
#include "TTable.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <cmath>

// ---- Painting, scroll bars, command states ----

void TFormMaps::Repaint() {
  // Redraws the canvas and shows the zoom on the status bar's ZoomLabel as a rounded percentage of
  // ZoomFactor times 10000; for example a ZoomFactor of 0.0125 becomes 125 and the label reads
  // "125 %". The label is left alone when it is not found or no map is open.
  PaintBox->update();
  if (auto* zoom = statusBar()->findChild<QLabel*>(QStringLiteral("ZoomLabel"));
      zoom && CurrentMap())
    zoom->setText(
        QStringLiteral("%1 %").arg(std::lround(double(CurrentMap()->ZoomFactor) * 10000)));
}

void TFormMaps::UpdateScrollBars() {
  if (!CurrentMap())
    return;
  // The map gives the scrollable area and the current scroll position together; the bars follow
  // both, and nothing changes without a current map.
  TArea area;
  std::int32_t x = 0, y = 0;
  CurrentMap()->GetMapScrollLimits(area, x, y);
  for (QScrollBar* bar : {ScrollH, ScrollV}) {
    // Marks the bar while code sets it, because setRange can move the value by itself and setValue
    // emits valueChanged; whoever handles those signals can read the property and tell these
    // changes from the user's.
    bar->setProperty("updating", true);
    const bool horizontal = bar == ScrollH;
    const int lo = horizontal ? area.x1 : area.y1;
    const int hi = horizontal ? area.x2 : area.y2;
    // The limits may come in either order, so each range is built from their minimum and maximum;
    // for example x1 = 500 and x2 = -200 give the range -200..500.
    bar->setRange(std::min(lo, hi), std::max(lo, hi));
    bar->setValue(horizontal ? x : y);
    bar->setProperty("updating", false);
  }
}

void TFormMaps::UpdateCommandStates() {
  if (!CurrentMap())
    return;
  // Undo and redo follow the current map's own history, so switching tabs must call this again.
  Acts.MenuUndo->setEnabled(CurrentMap()->CanUndo());
  Acts.MenuRedo->setEnabled(CurrentMap()->CanRedo());
  const bool hasContent = !CurrentMap()->IsEmpty();
  Acts.MenuExport->setEnabled(hasContent);
  Acts.MenuPrint->setEnabled(hasContent);
  Acts.MenuExportMapAttach->setEnabled(hasContent);
  const bool anything =
      CurrentMap()->CountSelectedObjects() > 0 || CurrentMap()->CountSelectedArrows() > 0;
  // Cut needs at least one selected node and only free nodes in the selection; Copy needs just one
  // selected node, and Delete also accepts selected relations alone.
  Acts.MenuCut->setEnabled(CurrentMap()->CountSelectedObjects() > 0 &&
                           CurrentMap()->OnlyFreeObjectsSelected());
  Acts.MenuCopy->setEnabled(CurrentMap()->CountSelectedObjects() > 0);
  Acts.MenuDelete->setEnabled(anything);
  // Drives Qt's modified mark in the window title (the "[*]" placeholder): set while the map
  // differs from its last save point.
  setWindowModified(!CurrentMap()->IsAtSavePoint());
}

void TFormMaps::UpdateTablesMenu() {
  if (!CurrentMap())
    return;
  TMap& m = *CurrentMap();
  // The table commands work on the table of the selected cell; a table selected as a whole enables
  // only delete and adapt.
  const TMapObj* cell = m.GetSelectedObjectInTable();
  const TTable* table = cell ? m.GetTable(cell->TableID) : nullptr;
  // SingleWholeTableSelected gives a table's ID or a negative value, so zero and above means one
  // whole table is selected.
  const bool whole = m.SingleWholeTableSelected() >= 0;
  const bool nothing = m.CountSelectedObjects() == 0 && m.CountSelectedArrows() == 0;
  // A new table may be inserted only when nothing at all is selected.
  const auto set = [](QAction* Item, bool On) { Item->setEnabled(On); };
  set(Acts.MenuInsertTable, nothing);
  set(Acts.MenuDeleteTable, table || whole);
  set(Acts.MenuAdaptRows, table || whole);
  set(Acts.MenuAdaptColumns, table || whole);
  set(Acts.MenuAddRow, table && table->nRows < TTable::MaxLines);
  set(Acts.MenuAddColumn, table && table->nCols < TTable::MaxLines);
  set(Acts.MenuAddRowEnd,
      table && cell->TableRow == table->nRows && table->nRows < TTable::MaxLines);
  set(Acts.MenuAddColumnEnd,
      table && cell->TableCol == table->nCols && table->nCols < TTable::MaxLines);
  set(Acts.MenuDeleteRow, table != nullptr);
  set(Acts.MenuDeleteColumn, table != nullptr);
}

// The common ending of an edit: with Undo the map first records an undo step, then the bars, the
// drawing and the command states are refreshed in that order.
void TFormMaps::AfterChange(bool Undo) {
  if (!CurrentMap())
    return;
  if (Undo)
    CurrentMap()->SaveUndoSituation();
  UpdateScrollBars();
  Repaint();
  UpdateCommandStates();
}

// ---- Modes ----

void TFormMaps::ChooseCursor() {
  // The CustomCursors option picks the cursor of hand mode: an open hand with it, the four-way
  // arrow without it; outside hand mode the canvas shows the plain arrow.
  const bool custom = Ctx.Options.Misc.CustomCursors;
  const Qt::CursorShape hand = custom ? Qt::OpenHandCursor : Qt::SizeAllCursor;
  PaintBox->setCursor(FController->HandMode() ? hand : Qt::ArrowCursor);
}

// ---- The view of the map controller ----

QSize TFormMaps::ViewSize() const {
  return PaintBox->size();
}

// A new selection changes both the table commands and the edit commands, so both are recomputed.
void TFormMaps::SelectionChanged() {
  UpdateTablesMenu();
  UpdateCommandStates();
}

void TFormMaps::RelationClicked() {
  // Clicking a relation makes the foreground button the checked one, so palette clicks then colour
  // the relation's pen rather than a node's fill.
  ButtonForeground->setChecked(true);
}

void TFormMaps::AlreadyLinked() {
  ShowMessage(Loc, miExclamation, mbOk, msg::AlreadyConnected, QString(), this);
}

void TFormMaps::FocusView() {
  // Focus is not taken while the window is minimized.
  if (!isMinimized())
    PaintBox->setFocus(Qt::MouseFocusReason);
}

void TFormMaps::HandModeChanged(bool On) {
  {
    // Signals are blocked so the check mark follows the controller without the action's own
    // handler running back into it.
    const QSignalBlocker block(Acts.ButtonHand);
    Acts.ButtonHand->setChecked(On);
  }
  // Hand mode and speak mode exclude each other: switching hand mode on turns speak mode off, and
  // link mode does the same below.
  if (On)
    SetSpeakMode(false);
  ChooseCursor();
}

void TFormMaps::LinkModeChanged(bool On) {
  QAction* link = Acts.ButtonLink;
  {
    const QSignalBlocker block(link);
    link->setChecked(On);
  }
  if (On)
    SetSpeakMode(false);
}

// ---- Popup ----

void TFormMaps::ShowPopup(const QPoint& CanvasPos) {
  TMap& m = *CurrentMap();
  const TMapObj* obj = m.GetSelectedObject();
  const TArrow* arrow = m.GetSelectedArrow();
  const TMapObj* cell = m.GetSelectedObjectInTable();
  const TTable* table = cell ? m.GetTable(cell->TableID) : nullptr;
  const bool whole = m.SingleWholeTableSelected() >= 0;
  const bool anyNode = m.CountSelectedObjects() > 0;
  const bool nothing = !anyNode && m.CountSelectedArrows() == 0;
  const bool image = obj && obj->ObjType() == otImage;
  // Each popup item is both hidden and disabled where it does not apply, so a hidden item cannot
  // be triggered through its shortcut either.
  const auto show = [](QAction* Item, bool On) {
    Item->setVisible(On);
    Item->setEnabled(On);
  };
  show(Acts.MenuMapCut, anyNode && m.OnlyFreeObjectsSelected());
  show(Acts.MenuMapCopy, anyNode);
  show(Acts.MenuPopCopyImage, image);
  show(Acts.MenuPopEditText, obj || arrow);
  show(Acts.MenuPopLinkObject, obj != nullptr);
  show(Acts.MenuPopBreak, arrow != nullptr);
  // Framing is offered only for a picture node outside a table; its check mark shows whether that
  // node's picture is already framed.
  show(Acts.MenuPopFrameImage, image && !obj->IsInTable());
  Acts.MenuPopFrameImage->setChecked(obj && obj->Params.FrameImage);
  // Quick insertion is offered only when the option is on and no more than one node is selected.
  show(Acts.MenuMapQuickInsert, Ctx.Options.Misc.QuickInsert && m.CountSelectedObjects() <= 1);
  show(Acts.MenuPopSetDefObj, obj || arrow);
  show(Acts.MenuTabInsertTable, nothing);
  show(Acts.MenuTabDeleteTable, table || whole);
  show(Acts.MenuTabAdaptRows, table || whole);
  show(Acts.MenuTabAdaptColumns, table || whole);
  show(Acts.MenuTabAddRow, table && table->nRows < TTable::MaxLines);
  show(Acts.MenuTabAddColumn, table && table->nCols < TTable::MaxLines);
  // Adding a row at the end needs a selected cell whose TableRow equals the table's nRows and room
  // below MaxLines; for example with 3 rows it is offered for a cell of row 3 but not for one of
  // row 2.
  show(Acts.MenuTabAddRowEnd,
       table && cell->TableRow == table->nRows && table->nRows < TTable::MaxLines);
  show(Acts.MenuTabAddColumnEnd,
       table && cell->TableCol == table->nCols && table->nCols < TTable::MaxLines);
  show(Acts.MenuTabDeleteRow, table != nullptr);
  show(Acts.MenuTabDeleteColumn, table != nullptr);
  // Pasting is always offered: the clipboard may hold a picture or text from elsewhere.
  show(Acts.MenuPopPaste, true);
  // The click position comes in canvas coordinates and is turned into screen coordinates for
  // popup.
  PopupMap->popup(PaintBox->mapToGlobal(CanvasPos));
}

// ---- Keyboard ----

// ---- Quick insertion ----

void TFormMaps::HideQuickEdit() {
  // Every command calls this, so it returns at once when the field is already hidden and empty.
  if (!EditQuick || (!EditQuick->isVisible() && EditQuick->text().isEmpty()))
    return;
  const bool hadFocus = EditQuick->hasFocus();
  EditQuick->hide();
  EditQuick->setEnabled(false);
  EditQuick->clear();
  Acts.MenuQuickInsert->setEnabled(true);
  Acts.MenuMapQuickInsert->setEnabled(true);
  // Focus goes back to the canvas only when the field held it, so focus elsewhere is not taken
  // away.
  if (hadFocus)
    PaintBox->setFocus(Qt::OtherFocusReason);
}

void TFormMaps::StartQuickInsert(const QString& Text) {
  if (!CurrentMap() || !Ctx.Options.Misc.QuickInsert)
    return;
  // Both quick-insert commands stay disabled while the field is open; HideQuickEdit enables them
  // again.
  Acts.MenuQuickInsert->setEnabled(false);
  Acts.MenuMapQuickInsert->setEnabled(false);
  EditQuick->setEnabled(true);
  EditQuick->setText(Text);
  PlaceQuickEdit();
  EditQuick->show();
  EditQuick->raise();
  EditQuick->setFocus(Qt::OtherFocusReason);
  // The caret is placed after the given text so that typing continues it.
  EditQuick->setCursorPosition(EditQuick->text().size());
}

void TFormMaps::PlaceQuickEdit() {
  // The field is at least 180 pixels wide; the controller chooses where on the canvas it goes for
  // that size.
  const int width = std::max(180, EditQuick->sizeHint().width());
  EditQuick->setGeometry(FController->QuickInsertPlace(width, EditQuick->sizeHint().height()));
}

void TFormMaps::QuickEditEnter() {
  if (!CurrentMap())
    return;
  const QString text = EditQuick->text();
  // Enter on an empty or blank field simply closes it and inserts nothing.
  if (text.trimmed().isEmpty()) {
    HideQuickEdit();
    return;
  }
  // Asked before the insertion, which may change the controller's state.
  const bool relation = FController->QuickInsertsRelation();
  // When the controller refuses the text, the field stays open with the text still in it so the
  // user can correct it.
  if (!FController->QuickInsert(text))
    return;
  if (relation) {
    HideQuickEdit();
    AfterChange(false);
    return;
  }
  // After a node the field is emptied and opened again, placed afresh, so several titles can be
  // typed one after another; after a relation it closes.
  EditQuick->clear();
  AfterChange(false);
  StartQuickInsert(QString());
}

bool TFormMaps::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == EditQuick) {
    // Return, Enter, Escape and the page keys are consumed here so the line edit never handles
    // them itself.
    if (Event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(Event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        QuickEditEnter();
        return true;
      }
      if (key->key() == Qt::Key_Escape) {
        HideQuickEdit();
        return true;
      }
      // Page keys leave the field and move the selection to the next or previous element, with
      // other settings while Control is held.
      if ((key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) && CurrentMap()) {
        const bool next = key->key() == Qt::Key_PageDown;
        HideQuickEdit();
        if (key->modifiers() & Qt::ControlModifier)
          FController->SelectNext(next, true, 1.0L, 1.0L);
        else
          FController->SelectNext(next, false, 1.5L, 1.1L);
        return true;
      }
    } else if (Event->type() == QEvent::FocusOut && EditQuick->isVisible()) {
      // Leaving the field ends the insertion (a popup of the field itself excepted).
      auto* focus = static_cast<QFocusEvent*>(Event);
      // Focus moving into a popup of the field keeps it open; otherwise the check waits one turn
      // of the event loop so focus has settled, and the field closes only if it has not taken
      // focus back.
      if (focus->reason() != Qt::PopupFocusReason)
        QTimer::singleShot(0, this, [this] {
          if (!EditQuick->hasFocus())
            HideQuickEdit();
        });
    }
    // Returning false lets the line edit handle every event not consumed above.
    return false;
  }
  if (Watched == PaintBox) {
    // Drags are accepted only when they carry URLs; the event is consumed either way.
    if (Event->type() == QEvent::DragEnter) {
      auto* drag = static_cast<QDragEnterEvent*>(Event);
      if (drag->mimeData()->hasUrls())
        drag->acceptProposedAction();
      return true;
    }
    if (Event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(Event);
      const QList<QUrl> urls = drop->mimeData()->urls();
      drop->acceptProposedAction();
      HideQuickEdit();
      // Exactly one file may be dropped; two or more, or none, only bring up an error message.
      if (urls.size() != 1) {
        ShowMessage(Loc, miError, mbOk, msg::DropOneFile, QString(), this);
        return true;
      }
      const QString path = urls.constFirst().toLocalFile();
      // The suffix is upper-cased so the comparison ignores case: "map.nw" and "MAP.NW" both open
      // as maps.
      const QString ext = QFileInfo(path).suffix().toUpper();
      const QPoint at = drop->position().toPoint();
      // The drop point is given to the controller before anything is inserted.
      FController->SetLastPoint(at);
      if (ext == QLatin1String("NW")) {
        OpenMapFile(path, vmEditor, true);
      } else if (QStringList{QStringLiteral("PNG"), QStringLiteral("WMF"), QStringLiteral("JPG"),
                             QStringLiteral("JPEG"), QStringLiteral("GIF"), QStringLiteral("BMP"),
                             QStringLiteral("SVG")}
                     .contains(ext)) {
        if (CurrentMap()) {
          // A picture that could not be read is recognised when the node count is unchanged and no
          // node ends up selected.
          const int before = int(CurrentMap()->Situation->Objects.size());
          CurrentMap()->DropImage(path, at.x(), at.y());
          if (int(CurrentMap()->Situation->Objects.size()) == before &&
              !CurrentMap()->GetSelectedObject())
            ShowMessage(Loc, miError, mbOk, msg::PictureUnreadable, QString(), this);
          AfterChange(false);
        }
      } else {
        ShowMessage(Loc, miExclamation, mbOk, msg::CannotAddFileKind, QString(), this);
      }
      return true;
    }
  }
  return QMainWindow::eventFilter(Watched, Event);
}

// ---- Editing texts ----

void TFormMaps::EditSelection() {
  if (!CurrentMap())
    return;
  HideQuickEdit();
  ForgetSpokenElements();
  TMap& m = *CurrentMap();
  // The menu bar is disabled while a modal title editor is open and enabled again afterwards.
  menuBar()->setEnabled(false);
  if (TMapObj* obj = m.GetSelectedObject()) {
    TFormTitleEdit editor(Loc, this);
    editor.SetText(obj->Title);
    if (editor.exec() == QDialog::Accepted && editor.Text() != obj->Title)
      m.SetObjectTitle(obj, editor.Text().trimmed());
  } else if (TArrow* arrow = m.GetSelectedArrow()) {
    TFormTitleEdit editor(Loc, this);
    editor.SetText(arrow->Title);
    if (editor.exec() == QDialog::Accepted && editor.Text() != arrow->Title)
      m.SetArrowTitle(arrow, editor.Text().trimmed());
  } else {
    // With nothing selected a node is created and drawn first, so it is visible while its title is
    // written.
    TMapObj* obj = m.AddNewObject();
    m.GiveUserLanguage(obj);
    Repaint();
    TFormTitleEdit editor(Loc, this);
    const bool ok = editor.exec() == QDialog::Accepted;
    const QString title = editor.Text().trimmed();
    // A cancelled dialog or a blank title deletes the new node again; only a real title records an
    // undo step.
    if (ok && !title.isEmpty()) {
      obj->SetText(title, MakeRichText(RichEdit.get(), title, obj->TitleParams), true, QByteArray(),
                   false, obj->LangCode());
      obj->SetObjType(otTextOnly);
      m.UpdateSelection();
      m.SaveUndoSituation();
    } else {
      // The node was only a place to write in.
      m.DeleteObject(obj);
      m.ResetSelection();
    }
  }
  menuBar()->setEnabled(true);
  PaintBox->setFocus(Qt::OtherFocusReason);
  AfterChange(false);
}

// ---- Commands of the bars and panels ----

void TFormMaps::DeleteCommand() {
  if (!CurrentMap())
    return;
  CurrentMap()->DeleteSelection();
  AfterChange(false);
}

void TFormMaps::ZoomCommand(int Which) {
  if (!CurrentMap())
    return;
  // A zoom chosen by hand stops the map from being fitted again on resize, and it leaves hand
  // mode.
  FController->SetFitOnResize(false);
  SetHandMode(false);
  // Which 0 zooms in, 1 zooms out, 2 fits the map to the canvas, and any other value sets the
  // scale to one.
  switch (Which) {
  case 0:
    CurrentMap()->ZoomIn();
    break;
  case 1:
    CurrentMap()->ZoomOut();
    break;
  case 2:
    CurrentMap()->SetBestZoom(PaintBox->rect(), false);
    break;
  default:
    CurrentMap()->SetZoomOne();
    break;
  }
  UpdateScrollBars();
  Repaint();
}

void TFormMaps::FullScreen() {
  RunFullScreen(false);
}

void TFormMaps::SlideShow() {
  if (!CurrentMap())
    return;
  SetHandMode(false);
  RunFullScreen(true);
}

void TFormMaps::RunFullScreen(bool SlideShow) {
  if (!CurrentMap())
    return;
  // The link setting is kept here because full screen shows links on every map and the editor's
  // setting has to be restored.
  const bool links = Acts.MenuShowLinks->isChecked();
  SetViewMode(vmFullScreen);
  for (auto& map : Maps()) {
    map->ShowLinks = true;
    map->SlideShow = SlideShow;
  }
  if (SlideShow)
    CurrentMap()->ResetSlideShow();
  menuBar()->setEnabled(false);
  // The view may move to another map; its index comes back and that tab is selected afterwards.
  int index = CurrentIndex();
  {
    ForgetSpokenElements();
    TFormFullScreen view(Loc, Maps(), index, FController->HandMode(), SlideShow, FSpeech.get(),
                         this);
    // The whole screen from the start, also where no window manager honours the full-screen
    // state: the map is fitted to the window's size as it is shown.
    if (const QScreen* s = screen())
      view.setGeometry(s->geometry());
    // The view runs modally inside this block, so it is destroyed before the menu bar and the
    // editor view mode come back.
    view.exec();
    index = view.MapIndex();
    SetHandMode(view.HandMode());
  }
  menuBar()->setEnabled(true);
  SetViewMode(vmEditor);
  // The editor draws every element again, read or not.
  for (auto& map : Maps()) {
    map->ShowLinks = links;
    map->SlideShow = false;
  }
  SelectTab(index);
  Repaint();
}

void TFormMaps::InsertTable() {
  if (!CurrentMap())
    return;
  TFormTabSize dialog(Loc, this);
  if (dialog.exec() != QDialog::Accepted)
    return;
  // The dialog gives columns before rows, in the order InsertNewTable takes them.
  CurrentMap()->InsertNewTable(dialog.Columns(), dialog.Rows());
  AfterChange(false);
  UpdateTablesMenu();
}

void TFormMaps::TableCommand(int Which) {
  if (!CurrentMap())
    return;
  TMap& m = *CurrentMap();
  const TMapObj* cell = m.GetSelectedObjectInTable();
  TTable* table = cell ? m.GetTable(cell->TableID) : nullptr;
  // Which codes: 0 and 1 add a row at the cell or at the end, 2 and 3 a column likewise, 4 deletes
  // the table, 5 and 6 delete the cell's row or column, 7 and 8 adapt row heights or column
  // widths.
  if (Which == 4) {
    m.DeleteTable();
    AfterChange(false);
    UpdateTablesMenu();
    return;
  }
  // Only the adapt commands also work on a table selected as a whole; without a selected cell they
  // use row and column 0.
  if (!table && (Which == 7 || Which == 8))
    table = m.GetTable(m.SingleWholeTableSelected());
  if (!table)
    return;
  const std::int32_t row = cell ? cell->TableRow : 0;
  const std::int32_t col = cell ? cell->TableCol : 0;
  bool changed = false;
  switch (Which) {
  case 0:
    changed = table->AddRow(row);
    break;
  case 1:
    changed = table->AddRowAtEnd();
    break;
  case 2:
    changed = table->AddColumn(col);
    break;
  case 3:
    changed = table->AddColumnAtEnd();
    break;
  case 5:
    changed = table->DeleteRow(row);
    break;
  case 6:
    changed = table->DeleteColumn(col);
    break;
  case 7:
    changed = table->AdaptRowHeight();
    break;
  case 8:
    changed = table->AdaptColWidth();
    break;
  default:
    break;
  }
  // Adding or deleting rows and columns moves cells, so the selection is reset; the delete and
  // adapt commands keep it and only update it.
  if (Which <= 3 || Which == 5 || Which == 6)
    m.ResetSelection();
  else
    m.UpdateSelection();
  // An undo step is recorded only when the table really changed.
  AfterChange(changed);
  UpdateTablesMenu();
}

void TFormMaps::AddNodeCommand() {
  if (!CurrentMap())
    return;
  TMap& m = *CurrentMap();
  TMapObj* obj = nullptr;
  // With a node selected the new node becomes its child together with a relation; otherwise it
  // stands alone.
  if (TMapObj* parent = m.GetSelectedObject()) {
    TArrow* arrow = nullptr;
    m.AddNewChild(parent, obj, arrow);
  } else {
    obj = m.AddNewObject();
  }
  m.GiveUserLanguage(obj);
  if (obj)
    m.RaiseObject(obj);
  AfterChange(true);
}

void TFormMaps::ApplyShape(int ObjType) {
  if (!CurrentMap())
    return;
  TMap& m = *CurrentMap();
  // With nothing selected a new node is made and its title editor opened; when nothing is selected
  // afterwards, no shape is applied.
  if (m.CountSelectedObjects() == 0) {
    TMapObj* obj = m.AddNewObject();
    m.GiveUserLanguage(obj);
    m.RaiseObject(obj);
    EditSelection();
    if (m.CountSelectedObjects() == 0)
      return;
  }
  TObjParams p;
  p.ObjType = ObjType;
  // A new shape always puts the title inside the node.
  p.TextLayout = tlInside;
  TObjParamsMask mask;
  mask.Change_ObjType = true;
  mask.Change_TextLayout = true;
  if (m.SetSelectionNodeLooks(p, mask))
    AfterChange(false);
}

void TFormMaps::ApplyTextPos(int Layout) {
  if (!CurrentMap())
    return;
  TObjParams p;
  p.TextLayout = Layout;
  TObjParamsMask mask;
  mask.Change_TextLayout = true;
  if (CurrentMap()->SetSelectionNodeLooks(p, mask))
    AfterChange(false);
}

void TFormMaps::ApplyPenWidth(int Width) {
  if (CurrentMap() && CurrentMap()->SetSelectionPenWidth(Width))
    AfterChange(false);
}

void TFormMaps::ApplyArrows(int Type) {
  if (!CurrentMap())
    return;
  TArrowParams a;
  a.ArrowType = Type;
  TArrowParamsMask mask;
  mask.Change_ArrowType = true;
  if (CurrentMap()->SetSelectionRelationLooks(a, mask))
    AfterChange(false);
}

void TFormMaps::ApplyFontCommand(int Which) {
  if (!CurrentMap())
    return;
  const TMap::TFontChange change = Which == 0   ? TMap::fcBigger
                                   : Which == 1 ? TMap::fcSmaller
                                                : TMap::fcToggleCase;
  if (CurrentMap()->ChangeSelectionFont(change, RichEdit.get()))
    AfterChange(false);
}

void TFormMaps::StackCommand(bool OnTop) {
  if (CurrentMap() && CurrentMap()->StackSelection(OnTop))
    AfterChange(false);
}

// ---- Colours ----

void TFormMaps::SetForegroundColor(TColor Value) {
  FForeground = Value;
  ButtonForeground->setIcon(TColorPalette::ColorGlyph(Value, false));
  if (!CurrentMap())
    return;
  TMap& m = *CurrentMap();
  if (m.CountSelectedObjects() > 0) {
    TObjParams p;
    p.PenColor = Value;
    TObjParamsMask mask;
    mask.Change_PenColor = true;
    m.ApplyToObjSelection(p, mask);
  }
  // Relations take the colour only when it is not clNone, while nodes take any colour, clNone
  // included.
  if (m.CountSelectedArrows() > 0 && (m.CountSelectedObjects() > 0 || Value != clNone)) {
    // A relation without a colour would be invisible.
    if (Value != clNone) {
      TArrowParams a;
      a.PenColor = Value;
      TArrowParamsMask amask;
      amask.Change_PenColor = true;
      m.ApplyToArrowSelection(a, amask);
    }
  }
  // No undo step is recorded here; PaletteClicked and ColorButtonClicked record one after calling
  // this.
  Repaint();
}

void TFormMaps::SetBackgroundColor(TColor Value) {
  FBackground = Value;
  ButtonBackground->setIcon(TColorPalette::ColorGlyph(Value, true));
  // Only nodes have a fill, so the background colour is applied to selected nodes only.
  if (!CurrentMap() || CurrentMap()->CountSelectedObjects() == 0)
    return;
  TObjParams p;
  p.BrushColor = Value;
  TObjParamsMask mask;
  mask.Change_BrushColor = true;
  CurrentMap()->ApplyToObjSelection(p, mask);
  Repaint();
}

void TFormMaps::PaletteClicked(TColor Color) {
  HideQuickEdit();
  // The checked colour button decides whether the clicked colour is applied as pen or as fill.
  if (ButtonForeground->isChecked())
    SetForegroundColor(Color);
  else
    SetBackgroundColor(Color);
  if (CurrentMap() &&
      (CurrentMap()->CountSelectedObjects() > 0 || CurrentMap()->CountSelectedArrows() > 0))
    AfterChange(true);
}

void TFormMaps::ColorButtonClicked(bool Foreground) {
  HideQuickEdit();
  // A click on the button that is already down gives its colour to the selection again.
  if (FColorTargetForeground == Foreground) {
    if (Foreground)
      SetForegroundColor(FForeground);
    else
      SetBackgroundColor(FBackground);
    if (CurrentMap() &&
        (CurrentMap()->CountSelectedObjects() > 0 || CurrentMap()->CountSelectedArrows() > 0))
      AfterChange(true);
  }
  // The first click on a button only makes it the target of later palette clicks.
  FColorTargetForeground = Foreground;
}

// ---- Popup-only commands ----

void TFormMaps::CopyImage() {
  if (!CurrentMap())
    return;
  if (TMapObj* obj = CurrentMap()->GetSelectedObject()) {
    // The node is painted on a white 150 by 150 image, which goes to the clipboard.
    QImage bitmap(150, 150, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    obj->PaintToBitmap(bitmap);
    QApplication::clipboard()->setImage(bitmap);
  }
}

void TFormMaps::SetAsDefaultObject() {
  if (!CurrentMap())
    return;
  TMap& m = *CurrentMap();
  if (TMapObj* obj = m.GetSelectedObject()) {
    Ctx.Options.MapObj.ObjType = obj->ObjType();
    switch (obj->ObjType()) {
    case otTextOnly:
      // A text-only node also gives its text size as the default node size.
      Ctx.Options.ObjWidth = obj->AreaInfo.TextWidth;
      Ctx.Options.ObjHeight = obj->AreaInfo.TextHeight;
      Ctx.Options.MapObj = obj->Params;
      break;
    case otImage: {
      const QDir settings(Ctx.User.UserSettingsDir);
      // The files named Default.* in the user settings folder are removed before a picture node's
      // settings become the default.
      for (const QString& old : settings.entryList({QStringLiteral("Default.*")}, QDir::Files))
        QFile::remove(settings.filePath(old));
      Ctx.Options.MapObj = obj->Params;
      // A framed picture makes the default a rectangle without a picture file.
      if (obj->Params.FrameImage) {
        Ctx.Options.MapObj.ObjType = otRectangle;
        Ctx.Options.MapObj.ImageFile.clear();
      }
      break;
    }
    default:
      Ctx.Options.MapObj = obj->Params;
      break;
    }
    Ctx.Options.TextTitle = obj->TitleParams;
  } else if (TArrow* arrow = m.GetSelectedArrow()) {
    Ctx.Options.Arrow = arrow->Params;
    Ctx.Options.TextArrow = arrow->TitleParams;
  } else {
    // With nothing selected the options are neither changed nor saved.
    return;
  }
  Ctx.SaveOptions();
}

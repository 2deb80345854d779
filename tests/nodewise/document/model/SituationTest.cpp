// Identities, deep copies and the consistency rules of nodes, relations and situations.

#include "DocumentServices.h"
#include "MapIdentity.h"
#include "PictureBytes.h"
#include "RichTextBridge.h"
#include "TCairoImage.h"
#include "TMap.h"
#include "TPicture.h"
#include "TRichEdit.h"
#include "UserParams.h"

#include <gtest/gtest.h>

namespace {

// Encodes a 4×3 picture of one colour in the given format, using the test helper.
QByteArray EncodedImage(const char* format) {
  return nwtest::PictureBytes(4, 3, QColor(10, 200, 30), format);
}

// RichEdit is declared before Map, so it already exists when Map gets its address and it is
// destroyed after Map.
class Situations : public ::testing::Test {
protected:
  TRichEdit RichEdit;
  TMap Map{false, &RichEdit};

  // Assumes the map always holds a current situation.
  TSituation& Sit() { return *Map.Situation; }

  // HasTitle is set only for a non-empty title. The title stream is built from the node's own
  // title parameters.
  TMapObj* AddNode(const QString& title) {
    TMapObj* o = Map.AddNewObject();
    o->SetText(title, MakeRichText(&RichEdit, title, o->TitleParams), !title.isEmpty(), {}, false,
               QStringLiteral("it-IT"));
    return o;
  }
};

// The value is read first, so the test does not depend on how many elements earlier tests made.
// Nodes and relations take consecutive values from the one counter: next and next+1 for the nodes,
// next+2 for the relation, and next+3 for the node of the second map.
TEST_F(Situations, IdentitiesComeFromOneCounterForNodesAndRelations) {
  const std::int64_t next = PeekNextElementID();
  TMapObj* a = Map.AddNewObject();
  TMapObj* b = Map.AddNewObject();
  TArrow* ab = Map.AddNewArrow(a, b);
  TMap other(false);
  TMapObj* c = other.AddNewObject();
  EXPECT_EQ(a->ID, next);
  EXPECT_EQ(b->ID, next + 1);
  EXPECT_EQ(ab->ID, next + 2);
  EXPECT_EQ(c->ID, next + 3) << "the counter is shared by every map";
  EXPECT_EQ(PeekNextElementID(), next + 4);
}

// The free identity is the largest identity plus one, whatever the order: 3, 7, 5 gives 8. An
// empty list gives 0. Nodes and relations are counted apart.
TEST_F(Situations, FreeIdentitiesAreOneAboveTheLargest) {
  TSituation s(&Map);
  EXPECT_EQ(s.GetFreeObjectID(), 0);
  EXPECT_EQ(s.GetFreeArrowID(), 0);
  for (std::int64_t id : {3, 7, 5}) {
    s.Objects.push_back(std::make_unique<TMapObj>(&Map));
    s.Objects.back()->ID = id;
  }
  EXPECT_EQ(s.GetFreeObjectID(), 8);
  s.Arrows.push_back(std::make_unique<TArrow>(&Map, s.Objects[0].get(), s.Objects[1].get()));
  s.Arrows.back()->ID = 41;
  EXPECT_EQ(s.GetFreeArrowID(), 42);
}

// b's identity has 5 in its low 32 bits, yet looking up 5 finds nothing. So the argument is
// widened and compared with the full 64-bit value, and a negative argument still finds the node
// with −5. Node and relation lookups search separate lists, so −5 finds no relation.
TEST_F(Situations, LookupsByIdentityWidenTheSign) {
  TMapObj* a = Map.AddNewObject();
  TMapObj* b = Map.AddNewObject();
  TArrow* ab = Map.AddNewArrow(a, b);
  a->ID = -5;
  b->ID = (std::int64_t(1) << 32) + 5; // only its low bits match 5
  ab->ID = 9;
  EXPECT_EQ(Sit().GetObjectByID(-5), a);
  EXPECT_EQ(Sit().GetObjectByID(5), nullptr);
  EXPECT_EQ(Sit().GetArrowByID(9), ab);
  EXPECT_EQ(Sit().GetArrowByID(-5), nullptr);
}

TEST_F(Situations, ReadingEntriesConvertBetweenIndexesAndIdentities) {
  TMapObj* b = Map.AddNewObject();
  TMapObj* a = Map.AddNewObject(); // Objects: a, b
  TArrow* ab = Map.AddNewArrow(a, b);
  struct Case {
    const char* name;
    std::int32_t type;
    std::int32_t item;
    std::int32_t id;
  } cases[] = {
      {"first node", roNode, 0, std::int32_t(a->ID)},
      {"second node", roNode, 1, std::int32_t(b->ID)},
      {"relation", roArrow, 0, std::int32_t(ab->ID)},
      {"node index out of range", roNode, 7, -1},
      {"relation index out of range", roArrow, 1, -1},
      {"pause", roPause, -1, -1},
      {"stop", roStop, -2, -2},
  };
  // Each entry starts with the placeholder identity 12345, which IndexesToIDs has to overwrite. An
  // index past the end of its list gives −1. Pause and stop entries come out as −1 and −2, their
  // own markers.
  TReadOrder& order = *Sit().Structure->ReadOrder;
  for (const Case& c : cases)
    order.AddItem(c.item, 12345, c.type, 1);
  Sit().IndexesToIDs();
  for (int i = 0; i < int(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(order.GetItemID(i), cases[i].id);
  }
  // And back: an identity that names nothing gives -1.
  for (int i = 0; i < order.Count(); ++i)
    order.SetItemIndex(i, 999);
  // Every index was overwritten with 999 just before, so each expected value below must have been
  // worked out again from the identities.
  Sit().IDsToIndexes();
  const std::int32_t back[] = {0, 1, 0, -1, -1, -1, -2};
  for (int i = 0; i < int(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(order.GetItem(i), back[i]);
  }
}

// The source is filled with every kind of owned data: deep text, links, table place, language,
// both image kinds, a titled relation, a table and a read order. All of it is then changed or
// destroyed, and the copy must still show the original values, so nothing may be shared with the
// source.
TEST_F(Situations, AssignMakesAnIndependentDeepCopy) {
  TMapObj* b = AddNode(QStringLiteral("B"));
  TMapObj* a = AddNode(QStringLiteral("A")); // Objects: A, B
  a->DeepText = MakeRichText(&RichEdit, QStringLiteral("deep"), a->TitleParams);
  a->HasDeep = true;
  a->Links.push_back(std::make_unique<TLink>());
  a->Links.back()->URI = QStringLiteral("https://example.org/");
  a->TableID = 4;
  a->TableRow = 1;
  a->TableCol = 2;
  a->SetLangCode(QStringLiteral("en-GB"));
  auto picture = std::make_unique<TPicture>();
  picture->LoadFromBuffer(EncodedImage("BMP"), QStringLiteral(".BMP"));
  a->SetVCLImage(std::move(picture));
  auto png = std::make_unique<TCairoImage>();
  ASSERT_TRUE(png->LoadPNGFromBuffer(EncodedImage("PNG")));
  b->SetObjType(otImage);
  b->SetCairoImage(std::move(png));
  TArrow* ab = Map.AddNewArrow(a, b);
  ab->SetText(QStringLiteral("is"), MakeRichText(&RichEdit, QStringLiteral("is"), ab->TitleParams),
              true, QStringLiteral("fr-FR"));
  Sit().Tables.push_back(std::make_unique<TTable>(&Map));
  Sit().Tables.back()->RowHeight = {100, 200};
  Sit().Structure->HasStructure = true;
  Sit().Structure->ReadOrder->AddItem(0, std::int32_t(a->ID), roNode, 1);
  Sit().Structure->ReadOrder->AddItem(0, std::int32_t(ab->ID), roArrow, 2);

  TSituation copy(&Map);
  copy.Assign(Sit());
  // Identities and image bytes are saved before the source is changed, so the checks below compare
  // against the original values.
  const std::int64_t idA = a->ID, idB = b->ID, idAB = ab->ID;
  const QByteArray bmpBytes = a->VCLImage()->Bytes();
  const QByteArray pngBytes = b->CairoImage()->Buffer();

  // Change everything in the source.
  a->Title = QStringLiteral("changed");
  a->DeepText.clear();
  a->Links.back()->URI.clear();
  a->SetVCLImage(nullptr);
  b->SetCairoImage(nullptr);
  ab->Title.clear();
  Sit().Tables.back()->RowHeight.clear();
  Sit().Structure->ReadOrder->Clear();
  // The relations are removed and the source situation is cleared, so any pointer the copy shared
  // with the source would now point at a destroyed element.
  Map.DeleteArrowsOf(b);
  Sit().Clear();

  ASSERT_EQ(copy.Objects.size(), 2u);
  ASSERT_EQ(copy.Arrows.size(), 1u);
  const TMapObj& ca = *copy.Objects[0];
  const TMapObj& cb = *copy.Objects[1];
  const TArrow& cab = *copy.Arrows[0];
  EXPECT_EQ(ca.ID, idA);
  EXPECT_EQ(cb.ID, idB);
  EXPECT_EQ(cab.ID, idAB);
  // The copy's relation must join the copy's own nodes, not the nodes it was copied from.
  EXPECT_EQ(cab.Obj[0], &ca) << "relation ends point into the copy";
  EXPECT_EQ(cab.Obj[1], &cb);
  EXPECT_EQ(ca.Title, QStringLiteral("A"));
  EXPECT_TRUE(ca.HasDeep);
  EXPECT_FALSE(ca.DeepText.isEmpty());
  ASSERT_EQ(ca.Links.size(), 1u);
  EXPECT_EQ(ca.Links[0]->URI, QStringLiteral("https://example.org/"));
  EXPECT_EQ(ca.LangCode(), QStringLiteral("en-GB"));
  EXPECT_EQ(ca.TableID, 4);
  EXPECT_EQ(ca.TableCol, 2);
  ASSERT_NE(ca.VCLImage(), nullptr);
  EXPECT_EQ(ca.VCLImage()->Bytes(), bmpBytes);
  EXPECT_EQ(ca.VCLImage()->Extension(), QStringLiteral(".BMP"));
  ASSERT_NE(cb.CairoImage(), nullptr);
  EXPECT_TRUE(cb.CairoImage()->IsPNG());
  EXPECT_EQ(cb.CairoImage()->Buffer(), pngBytes);
  EXPECT_EQ(cab.Title, QStringLiteral("is"));
  EXPECT_EQ(cab.LangCode(), QStringLiteral("fr-FR"));
  ASSERT_EQ(copy.Tables.size(), 1u);
  EXPECT_EQ(copy.Tables[0]->RowHeight, (std::vector<std::int32_t>{100, 200}));
  // Copied tables and nodes still belong to the same map.
  EXPECT_EQ(copy.Tables[0]->Map, &Map);
  EXPECT_TRUE(copy.Structure->HasStructure);
  EXPECT_EQ(copy.Structure->ReadOrder->Count(), 2);
  EXPECT_EQ(ca.Map, &Map);
}

// The target's two nodes and its relation are removed, so Assign replaces the contents and does
// not append to them.
TEST_F(Situations, AssignReplacesWhatTheTargetHeld) {
  AddNode(QStringLiteral("one"));
  TSituation target(&Map);
  target.Objects.push_back(std::make_unique<TMapObj>(&Map));
  target.Objects.push_back(std::make_unique<TMapObj>(&Map));
  target.Arrows.push_back(
      std::make_unique<TArrow>(&Map, target.Objects[0].get(), target.Objects[1].get()));
  target.Assign(Sit());
  ASSERT_EQ(target.Objects.size(), 1u);
  EXPECT_TRUE(target.Arrows.empty());
  EXPECT_EQ(target.Objects[0]->Title, QStringLiteral("one"));
}

// The node is removed along with every relation that touches it. Read-order entries for both the
// node and that relation are dropped, and only b's entry is left.
TEST_F(Situations, SituationDeleteObjectHandsTheNodeBackWithoutItsRelations) {
  TMapObj* a = AddNode(QStringLiteral("A"));
  TMapObj* b = AddNode(QStringLiteral("B"));
  TArrow* ab = Map.AddNewArrow(a, b);
  TReadOrder& order = *Sit().Structure->ReadOrder;
  order.AddItem(-1, std::int32_t(a->ID), roNode, 1);
  order.AddItem(-1, std::int32_t(ab->ID), roArrow, 2);
  order.AddItem(-1, std::int32_t(b->ID), roNode, 2);

  // The returned pointer owns the node, so a is still a valid object afterwards. The second
  // DeleteObject call below therefore passes a live node that is simply no longer in the list, and
  // gets null.
  std::unique_ptr<TMapObj> taken = Sit().DeleteObject(a);
  ASSERT_EQ(taken.get(), a);
  EXPECT_EQ(Sit().IndexOfObject(a), -1);
  EXPECT_TRUE(Sit().Arrows.empty()) << "no relation may keep a node that left";
  EXPECT_EQ(order.ItemType, std::vector<std::int32_t>{roNode});
  EXPECT_EQ(order.ID, std::vector<std::int32_t>{std::int32_t(b->ID)});
  EXPECT_EQ(Sit().DeleteObject(a), nullptr) << "a node not in the situation";
}

// The elements are built without a map. SetMap then attaches the nodes, relations, tables and the
// read order.
TEST_F(Situations, SetMapAttachesEveryElement) {
  TSituation buffer(nullptr);
  buffer.Objects.push_back(std::make_unique<TMapObj>(nullptr));
  buffer.Objects.push_back(std::make_unique<TMapObj>(nullptr));
  buffer.Arrows.push_back(
      std::make_unique<TArrow>(nullptr, buffer.Objects[0].get(), buffer.Objects[1].get()));
  buffer.Tables.push_back(std::make_unique<TTable>(nullptr));
  buffer.SetMap(&Map);
  EXPECT_EQ(buffer.Map(), &Map);
  EXPECT_EQ(buffer.Objects[1]->Map, &Map);
  EXPECT_EQ(buffer.Arrows[0]->Map, &Map);
  EXPECT_EQ(buffer.Tables[0]->Map, &Map);
  EXPECT_EQ(buffer.Structure->ReadOrder->Map, &Map);
  buffer.Objects[1]->SourceIndex = 3;
  // GetSourceObj finds a node by SourceIndex, not by its position. No node has 4, so that lookup
  // gives null.
  EXPECT_EQ(TSituation::GetSourceObj(buffer.Objects, 3), buffer.Objects[1].get());
  EXPECT_EQ(TSituation::GetSourceObj(buffer.Objects, 4), nullptr);
}

// ---- Node rules ----

TEST_F(Situations, NewNodeDefaults) {
  TMapObj o(&Map);
  EXPECT_EQ(o.ImageIndex, -1);
  EXPECT_EQ(o.SourceIndex, -1);
  EXPECT_EQ(o.TextLayout(), tlInside);
  EXPECT_EQ(o.ObjType(), DefaultUserParams.MapObj.ObjType);
  EXPECT_EQ(o.TitleParams, DefaultUserParams.TextTitle);
  EXPECT_EQ(o.LangCode(), QStringLiteral("it-IT"));
  EXPECT_EQ(o.TableID, -1);
  EXPECT_EQ(o.TableRow, -1);
  EXPECT_EQ(o.TableCol, -1);
  EXPECT_FALSE(o.HasTitle || o.HasDeep || o.Selected || o.Visited);
  EXPECT_TRUE(o.Links.empty());
}

// A node cannot become text-only without a title, and the refused call leaves Params unchanged. A
// text-only node refuses a hidden text layout but accepts one below.
TEST_F(Situations, TextOnlyNeedsATitle) {
  TMapObj* o = Map.AddNewObject();
  const TObjParams before = o->Params;
  EXPECT_FALSE(o->SetObjType(otTextOnly));
  EXPECT_EQ(o->Params, before);

  o->SetText(QStringLiteral("  titolo  "),
             MakeRichText(&RichEdit, QStringLiteral("titolo"), o->TitleParams), true, {}, false,
             QStringLiteral("it-IT"));
  EXPECT_EQ(o->Title, QStringLiteral("titolo")) << "node titles are trimmed";
  EXPECT_TRUE(o->SetObjType(otTextOnly));
  EXPECT_EQ(o->ObjType(), otTextOnly);
  EXPECT_FALSE(o->SetTextLayout(tlHidden));
  EXPECT_EQ(o->TextLayout(), tlInside);
  EXPECT_TRUE(o->SetTextLayout(tlBelow));
}

// Switching to any type other than an image clears the file name and the custom flag, and drops
// both image kinds.
TEST_F(Situations, AnyTypeButImageDropsTheImage) {
  TMapObj* o = Map.AddNewObject();
  o->SetObjType(otImage);
  o->Params.ImageFile = QStringLiteral("dog.bmp");
  o->SetCustomImage(true);
  auto picture = std::make_unique<TPicture>();
  picture->LoadFromBuffer(EncodedImage("BMP"), QStringLiteral(".bmp"));
  o->SetVCLImage(std::move(picture));
  ASSERT_TRUE(o->HasImage());

  EXPECT_TRUE(o->SetObjType(otRectangle));
  EXPECT_EQ(o->ObjType(), otRectangle);
  EXPECT_TRUE(o->ImageFileName().isEmpty());
  EXPECT_FALSE(o->CustomImage());
  EXPECT_EQ(o->VCLImage(), nullptr);
  EXPECT_EQ(o->CairoImage(), nullptr);
}

// Setting one image kind drops the other, even when the new image is empty.
TEST_F(Situations, ANodeHoldsAtMostOneImage) {
  TMapObj* o = Map.AddNewObject();
  o->SetObjType(otImage);
  auto png = std::make_unique<TCairoImage>();
  ASSERT_TRUE(png->LoadPNGFromBuffer(EncodedImage("PNG")));
  o->SetCairoImage(std::move(png));
  auto picture = std::make_unique<TPicture>();
  picture->LoadFromBuffer(EncodedImage("JPEG"), QStringLiteral(".JPG"));
  o->SetVCLImage(std::move(picture));
  EXPECT_EQ(o->CairoImage(), nullptr);
  ASSERT_NE(o->VCLImage(), nullptr);
  o->SetCairoImage(std::make_unique<TCairoImage>());
  EXPECT_EQ(o->VCLImage(), nullptr);
}

// The loaders come from the services set on the map. The file name's extension picks the loader:
// png in any case and svg go to the Cairo loader, gif goes to the picture loader. A name the
// library lacks, a failed load and an empty name leave no image, but the name is stored in every
// case.
TEST_F(Situations, ImageFilesLoadThroughTheImageLibrary) {
  const QByteArray png = EncodedImage("PNG");
  const QByteArray gif = nwtest::GifBytes();
  TImageLibrary library;
  library.FileExists = [](const QString& name) {
    return !name.startsWith(QLatin1String("missing"));
  };
  library.LoadCairoFile = [&](TCairoImage& image, const QString& name) {
    return name.startsWith(QLatin1String("bad")) ? false : image.LoadPNGFromBuffer(png);
  };
  library.LoadVCLFile = [&](TPicture& picture, const QString& name) {
    return picture.LoadFromBuffer(gif, name.mid(name.lastIndexOf(QLatin1Char('.'))));
  };
  TDocumentServices services;
  services.ImageLibrary = library;
  Map.SetServices(services);

  struct Case {
    const char* name;
    QString file;
    bool cairo;
    bool picture;
  } cases[] = {
      {"png in capitals", QStringLiteral("cane.PNG"), true, false},
      {"svg name goes to the cairo loader", QStringLiteral("casa.svg"), true, false},
      {"gif as a picture", QStringLiteral("gatto.gif"), false, true},
      {"file the library lacks", QStringLiteral("missing.png"), false, false},
      {"failed load", QStringLiteral("bad.png"), false, false},
      {"empty name", QString(), false, false},
  };
  TMapObj* o = Map.AddNewObject();
  o->SetObjType(otImage);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Transparency is set before each load, and a loaded picture must carry it.
    o->SetTransparent(true);
    o->SetImageFileName(c.file);
    EXPECT_EQ(o->ImageFileName(), c.file) << "the name is kept whatever was loaded";
    EXPECT_EQ(o->CairoImage() != nullptr, c.cairo);
    EXPECT_EQ(o->VCLImage() != nullptr, c.picture);
    if (o->VCLImage()) {
      EXPECT_TRUE(o->VCLImage()->Transparent());
    }
  }
  // Clearing the services removes the library. It also drops the lambdas that refer to png and
  // gif, which are locals that end before the fixture's map does.
  Map.SetServices({});
  o->SetImageFileName(QStringLiteral("cane.png"));
  EXPECT_EQ(o->ImageFileName(), QStringLiteral("cane.png"));
  EXPECT_FALSE(o->HasImage()) << "without a library nothing is loaded";
}

// Assign makes a new picture object with the same bytes and the same extension. The copy is still
// reported as a metafile and takes the source's identity.
TEST_F(Situations, NodeAssignKeepsPictureBytesAndExtension) {
  TMapObj* src = Map.AddNewObject();
  src->SetObjType(otImage);
  const QByteArray wmf("\xD7\xCD\xC6\x9A not really drawn", 22);
  auto picture = std::make_unique<TPicture>();
  EXPECT_TRUE(picture->LoadFromBuffer(wmf, QStringLiteral(".wmf")));
  src->SetVCLImage(std::move(picture));
  TMapObj copy(&Map);
  copy.Assign(*src);
  ASSERT_NE(copy.VCLImage(), nullptr);
  EXPECT_NE(copy.VCLImage(), src->VCLImage());
  EXPECT_EQ(copy.VCLImage()->Bytes(), wmf);
  EXPECT_EQ(copy.VCLImage()->Extension(), QStringLiteral(".wmf"));
  EXPECT_TRUE(copy.VCLImage()->IsMetafile());
  EXPECT_EQ(copy.ID, src->ID);
}

// ---- Titles through the rich-text component ----

struct TTitleStyle {
  int Size;
  bool AllCaps;
};

// Loading the stream replaces whatever the component held before. The function returns the size
// and caps flag of the first text item. It records a failure and returns a zeroed style if the
// stream holds no text.
TTitleStyle StyleOf(TRichEdit& richEdit, const QByteArray& stream) {
  EXPECT_TRUE(richEdit.LoadStream(stream));
  const auto& styles = richEdit.Styles();
  for (const TRichItem& item : richEdit.Items())
    if (item.Kind == TRichItem::ikText)
      return {styles.at(item.StyleNo).Size, styles.at(item.StyleNo).AllCaps};
  ADD_FAILURE() << "no text in the stream";
  return {};
}

// A node title starts at 18. One bigger step gives 20, and two smaller steps then give 16. A
// relation title starts at 16 and steps up to 18. The case toggle flips AllCaps each time it is
// called.
TEST_F(Situations, TitleFontStepsAndCaseToggle) {
  TMapObj* node = AddNode(QStringLiteral("titolo"));
  TMapObj* other = AddNode(QStringLiteral("altro"));
  TArrow* arrow = Map.AddNewArrow(node, other);
  arrow->Title = QStringLiteral("rel");
  arrow->UpdateTitleStreamFromText();
  ASSERT_TRUE(arrow->HasTitle);

  EXPECT_EQ(StyleOf(RichEdit, node->TitleText).Size, 18);
  EXPECT_TRUE(node->StepTitleFontSize(true));
  EXPECT_EQ(StyleOf(RichEdit, node->TitleText).Size, 20);
  EXPECT_TRUE(node->StepTitleFontSize(false));
  EXPECT_TRUE(node->StepTitleFontSize(false));
  EXPECT_EQ(StyleOf(RichEdit, node->TitleText).Size, 16);

  EXPECT_FALSE(StyleOf(RichEdit, node->TitleText).AllCaps);
  EXPECT_TRUE(node->ToggleTitleCase());
  EXPECT_TRUE(StyleOf(RichEdit, node->TitleText).AllCaps);
  EXPECT_TRUE(node->ToggleTitleCase());
  EXPECT_FALSE(StyleOf(RichEdit, node->TitleText).AllCaps);

  EXPECT_EQ(StyleOf(RichEdit, arrow->TitleText).Size, 16);
  EXPECT_TRUE(arrow->StepTitleFontSize(true));
  EXPECT_EQ(StyleOf(RichEdit, arrow->TitleText).Size, 18);

  // Nothing to restyle without a title or without the component.
  TMapObj* untitled = Map.AddNewObject();
  // A node with no title, or a map with no component, has nothing to restyle, so the call returns
  // false.
  EXPECT_FALSE(untitled->StepTitleFontSize(true));
  Map.RichEdit = nullptr;
  EXPECT_FALSE(node->ToggleTitleCase());
}

// UpdateTitleStreamFromText builds the stream from the plain Title. An empty Title clears both the
// stream and HasTitle. A node's UpperCase parameter comes through in the stream as AllCaps.
TEST_F(Situations, TitleStreamsFromPlainText) {
  TMapObj* a = AddNode(QStringLiteral("A"));
  TMapObj* b = AddNode(QStringLiteral("B"));
  TArrow* ab = Map.AddNewArrow(a, b);
  ab->SetText(QStringLiteral(" spaced "), {}, true, QStringLiteral("it-IT"));
  EXPECT_EQ(ab->Title, QStringLiteral(" spaced ")) << "relation titles are not trimmed";
  ab->UpdateTitleStreamFromText();
  EXPECT_TRUE(ab->HasTitle);
  ASSERT_TRUE(RichEdit.LoadStream(ab->TitleText));
  EXPECT_EQ(RichEdit.PlainText(), QStringLiteral(" spaced "));

  ab->Title.clear();
  ab->UpdateTitleStreamFromText();
  EXPECT_FALSE(ab->HasTitle);
  EXPECT_TRUE(ab->TitleText.isEmpty());

  a->Title = QStringLiteral("nuovo");
  a->TitleParams.UpperCase = true;
  a->UpdateTitleStreamFromText();
  EXPECT_TRUE(a->HasTitle);
  EXPECT_TRUE(StyleOf(RichEdit, a->TitleText).AllCaps);
  a->Title.clear();
  a->UpdateTitleStreamFromText();
  EXPECT_FALSE(a->HasTitle);
}

} // namespace

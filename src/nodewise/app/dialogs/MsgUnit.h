#pragma once

// The one message box of the map editor: a localised title and message, one icon and a set of
// buttons captioned from the localisation database.

#include <QString>

class QWidget;
class TSQLocale;

enum TMsgIcon { miQuestion, miExclamation, miError, miInformation };

// A set of the buttons below.
using TMsgButtons = unsigned;
inline constexpr TMsgButtons mbOk = 1;
inline constexpr TMsgButtons mbYes = 2;
inline constexpr TMsgButtons mbNo = 4;
inline constexpr TMsgButtons mbCancel = 8;

// Modal results.
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// A message box's texts: "Title"/Title over "Message"/Message of locale.db.
struct TMessageText {
  int Title;
  int Message;
};

// The messages of the map editor. Written as TMessageText{title, message} so that the check of
// the program's texts finds every number in locale.db.
namespace msg {
inline constexpr auto ReplaceFile = TMessageText{1, 9};
inline constexpr auto CannotSaveMap = TMessageText{1, 11};
inline constexpr auto CannotOpenFile = TMessageText{2, 1};
inline constexpr auto NotAMapFile = TMessageText{2, 4};
inline constexpr auto NewerMapVersion = TMessageText{2, 28};
inline constexpr auto DropOneFile = TMessageText{3, 5};
inline constexpr auto PictureUnreadable = TMessageText{3, 6};
inline constexpr auto CannotAddFileKind = TMessageText{3, 7};
inline constexpr auto SaveChanges = TMessageText{4, 8};
inline constexpr auto PictureExported = TMessageText{6, 40};
inline constexpr auto TypeUserName = TMessageText{7, 12};
inline constexpr auto BadUserName = TMessageText{7, 90};
inline constexpr auto CannotMakeUserFolder = TMessageText{7, 91};
inline constexpr auto SelectNodeForPictures = TMessageText{8, 13};
inline constexpr auto AlreadyConnected = TMessageText{9, 14};
inline constexpr auto KeywordInList = TMessageText{14, 23};
inline constexpr auto DeleteKeyword = TMessageText{14, 24};
inline constexpr auto ReplaceLibraryPicture = TMessageText{14, 47};
inline constexpr auto BadPictureName = TMessageText{14, 48};
inline constexpr auto CannotSavePicture = TMessageText{14, 49};
inline constexpr auto RecoverOneMap = TMessageText{22, 37};
inline constexpr auto RecoverMaps = TMessageText{22, 38};
inline constexpr auto ExportFolderExists = TMessageText{24, 39};
inline constexpr auto ExportComplete = TMessageText{24, 40};
inline constexpr auto ExportFailed = TMessageText{24, 42};
inline constexpr auto DeleteLibraryPicture = TMessageText{25, 41};
inline constexpr auto QuitProgram = TMessageText{27, 46};
inline constexpr auto PrintFailed = TMessageText{18, 92};
inline constexpr auto PublishFailed = TMessageText{28, 93};
inline constexpr auto CannotOpenPublished = TMessageText{28, 94};
} // namespace msg

// Shows Text's title over its message from Loc, in which "%s" receives Argument, and returns the
// button pressed (mrOk, mrYes, mrNo, mrCancel). Closing the box without a button counts as
// Cancel when the set has one, else No, else OK. The locale's current group is left as it was.
int ShowMessage(const TSQLocale& Loc, TMsgIcon Icon, TMsgButtons Buttons, TMessageText Text,
                const QString& Argument, QWidget* Parent = nullptr);

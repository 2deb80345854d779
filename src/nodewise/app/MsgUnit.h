#pragma once

// The one message box of the map editor: a localised title and message, one icon and a set of
// buttons captioned from the localisation database.

#include <QString>

class QWidget;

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

// Shows "Title"/TitleID over "Message"/MessageID, in which "%s" receives Argument, and returns
// the button pressed (mrOk, mrYes, mrNo, mrCancel). Closing the box without a button counts as
// Cancel when the set has one, else No, else OK. The locale's current group is
// left as it was.
int ShowLocalizedMessage(TMsgIcon Icon, TMsgButtons Buttons, int TitleID, int MessageID,
                         const QString& Argument, QWidget* Parent = nullptr);

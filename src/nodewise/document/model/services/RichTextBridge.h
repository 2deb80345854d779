#pragma once

// Conversions between the map's plain title styles and the rich-text component, and the title
// restyling services the map needs of it. Every function works on the shared, hidden TRichEdit
// and leaves its content undefined afterwards. A null component is accepted: nothing is built
// and nothing changes.

#include "MapTypes.h"
#include "TRichEdit.h"

#include <QByteArray>
#include <QString>

TRichTextStyle TextParamsToRichStyle(const TTextParams& Params);
TTextParams RichStyleToTextParams(const TRichTextStyle& Style, TRichAlignment Alignment);

// The rich text of a plain title in one style (an empty stream without a component).
QByteArray MakeRichText(TRichEdit* RichEdit, const QString& Text, const TTextParams& Params);

// Steps the font size of the text styles of Stream one step bigger or smaller. Returns false, and
// leaves Stream as it is, when there is no component or the stream does not load.
bool StepRichTextFontSize(TRichEdit* RichEdit, QByteArray& Stream, bool Bigger);
// Toggles the all-capitals flag of every text style of Stream.
bool ToggleRichTextCase(TRichEdit* RichEdit, QByteArray& Stream);

#pragma once

// The read-along page of a map: a folder that any web server (or the file system) can serve,
// holding index.html (the page, its style and its script, nothing from the network), map.png
// (the picture of the whole map), speech.mp3 (the whole reading in reading order, the pause
// between elements included) and timings.json (where each element and each word starts).
// Played in a browser, the page marks the element being read on the map picture and lights each
// word of the reading's text as it is heard.
//
// The speech is made by the voice server through the client, element by element into WAV files
// that are joined with the pauses and encoded once. An element's start and end in the reading
// are exact (the lengths of the joined files); within an element the words are placed over its
// voiced part (the silence the synthesiser leaves at the ends cut off) in proportion to their
// length, as the server reports word positions only while speech is heard, not for a file.

#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TMap;
class TVoiceClient;
class TSpeechSettings;

struct TReadAlongWord {
  int Start = 0; // UTF-16 position in the element's text
  int Length = 0;
  qint64 Ms = 0; // from the start of the reading
};

struct TReadAlongStep {
  QString Kind; // "node" or "relation"
  QString Text;
  QString Lang;
  QRect Box; // on the map picture, pixels
  qint64 StartMs = 0;
  qint64 EndMs = 0;
  std::vector<TReadAlongWord> Words;
};

struct TReadAlongResult {
  std::vector<TReadAlongStep> Steps;
  QStringList Unspoken; // languages without a voice: their elements are shown, not heard
};

// Words of a text as the page lights them: runs of characters between white space.
std::vector<TReadAlongWord> SplitReadAlongWords(const QString& Text);
// Places the words of a piece of speech: over [VoicedFromMs, VoicedToMs) in proportion to
// their lengths (a word's share counts its characters and the space after it).
void TimeReadAlongWords(std::vector<TReadAlongWord>& Words, qint64 VoicedFromMs, qint64 VoicedToMs);
// Where the voice starts and ends in a 16-bit mono WAV file, in milliseconds from its start;
// the whole file when it holds no sound above the silence threshold.
bool VoicedSpan(const QString& WaveFile, qint64& FromMs, qint64& ToMs);

// The page and its files into Folder (made when missing; files of the same names are replaced,
// each only when complete). Client is connected, with its catalogue; Settings gives each
// language's voice and the pause. Progress runs 0..100. False, with Error, when something could
// not be made; the map is left as it was.
bool PublishReadAlong(TMap& Map, const QString& Folder, TVoiceClient& Client,
                      const TSpeechSettings& Settings, const std::function<void(int)>& Progress,
                      TReadAlongResult& Result, QString& Error);

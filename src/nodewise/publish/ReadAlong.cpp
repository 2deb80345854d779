/*
 * Publishes a map as a read-along page in Folder: speech.mp3, map.png, timings.json and
 * index.html. PublishReadAlong collects the nodes and relations that have text, in reading order,
 * and renders the map picture; MeasureBoxes then finds each element's box on it at the same scale.
 * Each step is spoken into one combined WAV with pauses between steps, or covered by silence when
 * no voice fits its language. Its words are timed by their length within the voiced part. The WAV
 * is encoded to MP3, and the timings are embedded in the page, whose script marks the current
 * element and lights the current word as the audio plays.
 */
#include "ReadAlong.h"

#include "MapGeometry.h"
#include "SpeechSettings.h"
#include "TArrow.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TSituation.h"
#include "TStructure.h"
#include "WaveFile.h"
#include "mod_VoiceClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>

namespace {

// Cap in pixels on the rendered picture's width.
constexpr int MaxPictureWidth = 1600;
// A sample above this (of 32767) is voice.
constexpr int SilenceThreshold = 600;

bool SaveWhole(const QString& FileName, const QByteArray& Bytes, QString& Error) {
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size() || !file.commit()) {
    Error = QStringLiteral("%1 cannot be written: %2").arg(FileName, file.errorString());
    return false;
  }
  return true;
}

// CR becomes a space and LF is dropped, so "a\r\nb" gives "a b" while "a\nb" gives "ab".
QString OneLine(QString Text) {
  Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  Text.remove(QLatin1Char('\n'));
  return Text;
}

// The map's picture and where each node and relation lies on it.
bool MakePicture(TMap& Map, QImage& Picture, long double& Scale) {
  // Same rule as the published document, with a 1600-pixel cap: a span of 320000 gives a scale of
  // 0.5, and narrow maps stay at 2. Scale is returned for MeasureBoxes.
  Map.UpdateDisplayInfo();
  TArea e;
  Map.GetMaxExtent(e);
  const long double span = std::max<long double>(1, static_cast<long double>(e.x2) - e.x1);
  Scale = std::min<long double>(2, MaxPictureWidth * 100.0L / span);
  return Map.RenderExportImage(Picture, Scale, nullptr);
}

// The boxes of the elements as RenderExportImage placed them: the same view, measured.
void MeasureBoxes(TMap& Map, const QImage& Picture, long double Scale,
                  std::vector<TReadAlongStep>& Steps, const std::vector<TMapObj*>& Objs,
                  const std::vector<TArrow*>& Arrows) {
  // Saves the zoom, centre and offsets, then sets the export's view: zoom Scale/100, centred on
  // the extent, over the picture's rectangle. It reads each element's screen coordinates and
  // restores the view. Objs and Arrows run parallel to Steps, with one of the two set at each
  // index.
  const long double zoom = Map.ZoomFactor;
  const std::int32_t cx = Map.CenterX, cy = Map.CenterY, ox = Map.OffsetX, oy = Map.OffsetY;
  TArea e;
  Map.GetMaxExtent(e);
  Map.SetZoomFactor(Scale / 100);
  Map.SetZoomCenter(MapGeometry::Mid(e.x1, e.x2), MapGeometry::Mid(e.y1, e.y2));
  Map.UpdateOffset(QRect(0, 0, Picture.width(), Picture.height()), 2);
  Map.UpdateDisplayInfo();
  for (size_t i = 0; i < Steps.size(); ++i) {
    if (const TMapObj* o = Objs[i]) {
      // A node's box comes from the corners of its area, normalized so that width and height are
      // positive whichever corner comes first.
      const TArea& a = o->AreaInfo.Area;
      Steps[i].Box = QRect(QPoint(Map.GetScreenX(a.x1), Map.GetScreenY(a.y1)),
                           QPoint(Map.GetScreenX(a.x2), Map.GetScreenY(a.y2)))
                         .normalized();
    } else if (const TArrow* r = Arrows[i]) {
      const QRect line =
          QRect(QPoint(r->Point[0], r->Point[1]), QPoint(r->Point[2], r->Point[3])).normalized();
      // The relation's title where it is drawn, in the middle of the line.
      const QPoint mid = line.center();
      // At least 12 by 12, so a tiny title still gets a visible mark; a scaled title of 40 by 8
      // gives a 40 by 12 box.
      const int w = std::max(12, Map.Scale(r->TWidth)), h = std::max(12, Map.Scale(r->THeight));
      Steps[i].Box = QRect(mid.x() - w / 2, mid.y() - h / 2, w, h);
    }
  }
  // Restored so that publishing leaves the map's own view unchanged.
  Map.SetZoomFactor(zoom);
  Map.SetZoomCenter(cx, cy);
  Map.OffsetX = ox;
  Map.OffsetY = oy;
  Map.UpdateDisplayInfo();
}

QString Html(const QString& Text) {
  return Text.toHtmlEscaped();
}

QByteArray PageHtml(const QString& Title, const QString& Lang, const QImage& Picture,
                    const QByteArray& TimingsJson) {
  // Placeholders: %1 is the title, %2 and %3 the picture's size, %4 the timings JSON and %5 the
  // language. The script builds one paragraph per step with a span per word. On each audio tick it
  // takes the last step whose start has passed and, before that step's end, lights its last
  // started word. The mark's box is set in percentages of the picture's size, so it follows the
  // image at any shown width. ?autoplay starts playback and ?muted mutes it.
  QString html = QStringLiteral(R"(<!DOCTYPE html>
<html lang="%5">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>%1</title>
<style>
body { font-family: "DejaVu Sans", Arial, sans-serif; margin: 0; background: #f4f4f0; color: #222; }
header { display: flex; align-items: center; gap: 1em; padding: 0.6em 1em; background: #5a2a82; color: white; }
header h1 { font-size: 1.3em; margin: 0; flex: 1; }
button { font-size: 1em; padding: 0.4em 1.2em; border-radius: 0.4em; border: none; background: white; color: #5a2a82; cursor: pointer; }
main { display: flex; flex-wrap: wrap; gap: 1em; padding: 1em; }
#map { position: relative; flex: 3 1 480px; align-self: flex-start; background: white; box-shadow: 0 1px 4px #0003; }
#map img { display: block; width: 100%; height: auto; }
#mark { position: absolute; box-sizing: border-box; border: 4px solid #e8a000; border-radius: 8px; box-shadow: 0 0 12px #e8a000; display: none; transition: all 0.3s; pointer-events: none; }
#text { flex: 2 1 300px; background: white; padding: 0.6em 1em; box-shadow: 0 1px 4px #0003; max-height: 80vh; overflow-y: auto; }
#text p { margin: 0.4em 0; line-height: 1.6; }
#text p.relation { color: #666; font-style: italic; padding-left: 1.5em; }
#text p.current { background: #fff6dc; }
.w { padding: 0 1px; border-radius: 3px; }
.w.lit { background: #e8a000; color: white; }
</style>
</head>
<body>
<header><h1>%1</h1><button id="play" type="button">&#9654; Play</button></header>
<main>
<div id="map"><img id="picture" src="map.png" width="%2" height="%3" alt="%1"><div id="mark"></div></div>
<div id="text"></div>
</main>
<audio id="speech" src="speech.mp3" preload="auto"></audio>
<script id="timings" type="application/json">%4</script>
<script>
(function () {
  "use strict";
  var data = JSON.parse(document.getElementById("timings").textContent);
  var audio = document.getElementById("speech");
  var text = document.getElementById("text");
  var mark = document.getElementById("mark");
  var button = document.getElementById("play");
  var paragraphs = [], words = [];
  data.steps.forEach(function (step, s) {
    var p = document.createElement("p");
    p.className = step.kind;
    p.id = "step-" + s;
    var at = 0;
    step.words.forEach(function (w, i) {
      if (w.start > at) p.appendChild(document.createTextNode(step.text.slice(at, w.start)));
      var span = document.createElement("span");
      span.className = "w";
      span.id = "w-" + s + "-" + i;
      span.textContent = step.text.substr(w.start, w.length);
      p.appendChild(span);
      words.push({ step: s, ms: w.ms, el: span });
      at = w.start + w.length;
    });
    if (at < step.text.length) p.appendChild(document.createTextNode(step.text.slice(at)));
    text.appendChild(p);
    paragraphs.push(p);
  });
  // What the page shows, for whoever looks at it from outside (tests, assistive tools).
  var state = { step: -1, word: -1, lit: [], playing: false };
  window.readAlong = state;
  function show(ms) {
    // The element stays marked through the pause after it; its words are lit while it is heard.
    var s = -1, w = -1;
    for (var i = 0; i < data.steps.length; i++) if (data.steps[i].start <= ms) s = i;
    var heard = s >= 0 && ms < data.steps[s].end;
    for (var j = 0; j < words.length; j++) if (heard && words[j].ms <= ms && words[j].step === s) w = j;
    if (s !== state.step) {
      if (state.step >= 0) paragraphs[state.step].classList.remove("current");
      state.step = s;
      document.body.dataset.step = s;
      if (s >= 0) {
        paragraphs[s].classList.add("current");
        // A little larger than the element, so that the mark goes round its outline.
        var b = data.steps[s].box, W = data.width, H = data.height, g = 8;
        b = [b[0] - g, b[1] - g, b[2] + 2 * g, b[3] + 2 * g];
        mark.style.left = (100 * b[0] / W) + "%";
        mark.style.top = (100 * b[1] / H) + "%";
        mark.style.width = (100 * b[2] / W) + "%";
        mark.style.height = (100 * b[3] / H) + "%";
        mark.style.display = "block";
        paragraphs[s].scrollIntoView({ block: "nearest" });
      } else {
        mark.style.display = "none";
      }
    }
    if (w !== state.word) {
      if (state.word >= 0) words[state.word].el.classList.remove("lit");
      state.word = w;
      document.body.dataset.word = w;
      if (w >= 0) {
        words[w].el.classList.add("lit");
        if (state.lit[state.lit.length - 1] !== w) state.lit.push(w);
        document.body.dataset.lit = state.lit.join(" ");
      }
    }
  }
  function tick() {
    show(audio.currentTime * 1000);
    if (!audio.paused && !audio.ended) window.requestAnimationFrame(tick);
  }
  audio.addEventListener("play", function () {
    state.playing = true;
    document.body.dataset.playing = "1";
    button.innerHTML = "&#10074;&#10074; Pause";
    window.requestAnimationFrame(tick);
  });
  audio.addEventListener("pause", function () {
    state.playing = false;
    document.body.dataset.playing = "0";
    button.innerHTML = "&#9654; Play";
  });
  audio.addEventListener("timeupdate", function () { show(audio.currentTime * 1000); });
  audio.addEventListener("ended", function () {
    show(audio.duration * 1000 + 1);
    document.body.dataset.ended = "1";
  });
  button.addEventListener("click", function () {
    if (audio.paused) audio.play(); else audio.pause();
  });
  words.forEach(function (w) {
    w.el.addEventListener("click", function () {
      audio.currentTime = w.ms / 1000;
      audio.play();
    });
  });
  if (/[?&]autoplay\b/.test(location.search)) {
    audio.muted = /[?&]muted\b/.test(location.search);
    audio.play().catch(function (e) { document.body.dataset.error = String(e); });
  }
})();
</script>
</body>
</html>
)");
  // One pass, so that a title holding "%2" stays as it is.
  return html
      .arg(Html(Title), QString::number(Picture.width()), QString::number(Picture.height()),
           // A "</" inside the JSON would end the script element early.
           QString::fromUtf8(TimingsJson).replace(QStringLiteral("</"), QStringLiteral("<\\/")),
           Html(Lang))
      .toUtf8();
}

} // namespace

// Words are maximal runs of non-space characters, with start and length in UTF-16 units, the same
// indices the page's slice and substr use. "  to be " gives (2, 2) and (5, 2).
std::vector<TReadAlongWord> SplitReadAlongWords(const QString& Text) {
  std::vector<TReadAlongWord> words;
  int i = 0;
  const int n = int(Text.size());
  while (i < n) {
    while (i < n && Text.at(i).isSpace())
      ++i;
    const int start = i;
    while (i < n && !Text.at(i).isSpace())
      ++i;
    if (i > start)
      words.push_back({start, i - start, 0});
  }
  return words;
}

// Each word weighs its length plus one and starts at the share of the span taken by the words
// before it. Lengths 3 and 5 over 200 to 1200 ms give a total of 10, so the words start at 200 and
// 200 + 1000 × 4 / 10 = 600. A reversed span counts as zero, so every word then starts at
// VoicedFromMs.
void TimeReadAlongWords(std::vector<TReadAlongWord>& Words, qint64 VoicedFromMs,
                        qint64 VoicedToMs) {
  qint64 total = 0;
  for (const TReadAlongWord& w : Words)
    total += w.Length + 1;
  qint64 at = 0;
  const qint64 span = std::max<qint64>(0, VoicedToMs - VoicedFromMs);
  for (TReadAlongWord& w : Words) {
    w.Ms = VoicedFromMs + (total > 0 ? span * at / total : 0);
    at += w.Length + 1;
  }
}

// Only 16-bit files are read, and each frame is measured by its first channel's little-endian
// sample. Quiet frames are trimmed at both ends, and an all-quiet file keeps its whole length. At
// 22050 Hz, a first loud frame of 2205 gives FromMs 100.
bool VoicedSpan(const QString& WaveFile, qint64& FromMs, qint64& ToMs) {
  QFile file(WaveFile);
  TWaveInfo info;
  if (!file.open(QIODevice::ReadOnly) || !ReadWaveHeader(file, info) || info.BitsPerSample != 16 ||
      info.SampleRate == 0 || info.Channels < 1)
    return false;
  const QByteArray data = file.read(info.DataSize);
  // Frames are counted from the bytes actually read, so a short data chunk gives fewer frames.
  const qint64 frames = data.size() / (2 * info.Channels);
  const auto sample = [&](qint64 f) {
    const auto* p = reinterpret_cast<const uchar*>(data.constData()) + f * 2 * info.Channels;
    return std::abs(int(static_cast<int16_t>(p[0] | (p[1] << 8))));
  };
  qint64 first = 0, last = frames;
  while (first < frames && sample(first) < SilenceThreshold)
    ++first;
  while (last > first && sample(last - 1) < SilenceThreshold)
    --last;
  if (first >= last) {
    first = 0;
    last = frames;
  }
  FromMs = first * 1000 / info.SampleRate;
  ToMs = last * 1000 / info.SampleRate;
  return true;
}

bool PublishReadAlong(TMap& Map, const QString& Folder, TVoiceClient& Client,
                      const TSpeechSettings& Settings, const std::function<void(int)>& Progress,
                      TReadAlongResult& Result, QString& Error) {
  // Progress may be empty; every report goes through this check.
  const auto progress = [&Progress](int p) {
    if (Progress)
      Progress(p);
  };
  Result = {};
  // Checked before anything is written to disk.
  if (Map.Situation->Objects.empty()) {
    Error = QStringLiteral("the map has no nodes");
    return false;
  }
  if (!QDir().mkpath(Folder)) {
    Error = QStringLiteral("the folder %1 cannot be made").arg(Folder);
    return false;
  }
  const QDir dir(Folder);

  // The reading, as the presentation steps through it.
  TStructure& structure = *Map.Situation->Structure;
  // Builds a reading order when the map has none, which changes the map.
  if (!structure.HasStructure) {
    structure.AutoCreate();
    structure.SetDefaultReadOrder();
  }
  std::vector<TReadAlongStep>& steps = Result.Steps;
  std::vector<TMapObj*> objs;
  std::vector<TArrow*> arrows;
  const TReadOrder& order = *structure.ReadOrder;
  for (int n = 0; n < order.Count(); ++n) {
    const TReadElementType kind = TReadOrder::ElementType(order.GetItemType(n));
    // Unknown IDs are skipped. steps, objs and arrows are pushed together, so index i names the
    // same element in each.
    TMapObj* o = kind == rtObject ? Map.Situation->GetObjectByID(order.GetItemID(n)) : nullptr;
    TArrow* a = kind == rtArrow ? Map.Situation->GetArrowByID(order.GetItemID(n)) : nullptr;
    if (!o && !a)
      continue;
    TReadAlongStep s;
    s.Kind = o ? QStringLiteral("node") : QStringLiteral("relation");
    s.Text = OneLine(o ? o->Title : a->Title);
    s.Lang = o ? o->LangCode() : a->LangCode();
    // Blank titles are left out, since there is nothing to read or light.
    if (s.Text.trimmed().isEmpty())
      continue;
    s.Words = SplitReadAlongWords(s.Text);
    steps.push_back(std::move(s));
    objs.push_back(o);
    arrows.push_back(a);
  }
  if (steps.empty()) {
    Error = QStringLiteral("the map has nothing to read");
    return false;
  }

  QImage picture;
  long double scale = 1;
  if (!MakePicture(Map, picture, scale)) {
    Error = QStringLiteral("the map's picture could not be made");
    return false;
  }
  // Must follow MakePicture and use its scale, so that the boxes match the saved picture.
  MeasureBoxes(Map, picture, scale, steps, objs, arrows);
  progress(2);

  // Holds all.wav and the per-step pieces; it is removed with its files when the function returns.
  QTemporaryDir work;
  if (!work.isValid()) {
    Error = QStringLiteral("no room for temporary files (%1)").arg(work.errorString());
    return false;
  }
  const QString combined = work.filePath(QStringLiteral("all.wav"));
  TWaveWriter writer(combined, SpeechWaveRate, 1);
  if (!writer.IsOpen()) {
    Error = writer.ErrorString();
    return false;
  }
  const int count = int(steps.size());
  int current = 0;
  // Speech covers 2 to 80 percent: with 4 steps, step 1 half done gives 2 + 150 × 78 / 400 = 31.
  // current is captured by reference, so the handler follows the loop.
  Client.OnAudioFileProgress = [&](int p) {
    progress(2 + (current * 100 + p) * 78 / (count * 100));
  };
  for (current = 0; current < count; ++current) {
    TReadAlongStep& s = steps[size_t(current)];
    s.StartMs = writer.Milliseconds();
    // Without a voice, the language is listed once in Unspoken and the step gets 300 ms of silence
    // plus 60 ms per character, at most 4000 ms; 20 characters give 1500 ms.
    const bool voice =
        Settings.PrepareToSpeak(&Client, s.Lang) && Client.HasVoiceFor(Client.Params().Language());
    if (!voice) {
      if (!Result.Unspoken.contains(s.Lang))
        Result.Unspoken << s.Lang;
      // Shown for a moment without being heard.
      writer.AppendSilence(int(std::min<qsizetype>(4000, 300 + 60 * s.Text.size())));
      TimeReadAlongWords(s.Words, s.StartMs, writer.Milliseconds());
    } else {
      const QString piece = work.filePath(QStringLiteral("%1.wav").arg(current));
      if (!Client.CreateWave(piece, s.Text)) {
        // The handler is cleared before each early return because it refers to this function's
        // locals.
        Client.OnAudioFileProgress = nullptr;
        Error = Client.WasAborted() ? QStringLiteral("stopped") : Client.AudioFileError();
        return false;
      }
      qint64 from = 0, to = 0;
      // If the piece cannot be read, from and to stay 0 and every word is timed at the step's
      // start.
      VoicedSpan(piece, from, to);
      if (!writer.AppendFile(piece)) {
        Client.OnAudioFileProgress = nullptr;
        Error = writer.ErrorString();
        return false;
      }
      QFile::remove(piece);
      TimeReadAlongWords(s.Words, s.StartMs + from, s.StartMs + to);
    }
    // EndMs excludes the pause, and only steps before the last are followed by one.
    s.EndMs = writer.Milliseconds();
    if (current + 1 < count)
      writer.AppendSilence(Settings.Pause());
  }
  if (!writer.Commit()) {
    Client.OnAudioFileProgress = nullptr;
    Error = writer.ErrorString();
    return false;
  }
  progress(80);
  // Encoding covers 80 to 98 percent.
  Client.OnAudioFileProgress = [&](int p) { progress(80 + p * 18 / 100); };
  const bool encoded = Client.EncodeWaveToMP3(combined, dir.filePath(QStringLiteral("speech.mp3")));
  Client.OnAudioFileProgress = nullptr;
  if (!encoded) {
    Error = Client.WasAborted() ? QStringLiteral("stopped") : Client.AudioFileError();
    return false;
  }

  // The keys match what the page script reads: steps with kind, text, box, start, end and words,
  // plus the picture's width and height.
  QJsonArray jsteps;
  for (const TReadAlongStep& s : steps) {
    QJsonArray jwords;
    for (const TReadAlongWord& w : s.Words)
      jwords.append(QJsonObject{{QStringLiteral("start"), w.Start},
                                {QStringLiteral("length"), w.Length},
                                {QStringLiteral("ms"), double(w.Ms)}});
    jsteps.append(QJsonObject{
        {QStringLiteral("kind"), s.Kind},
        {QStringLiteral("text"), s.Text},
        {QStringLiteral("lang"), s.Lang},
        {QStringLiteral("box"), QJsonArray{s.Box.x(), s.Box.y(), s.Box.width(), s.Box.height()}},
        {QStringLiteral("start"), double(s.StartMs)},
        {QStringLiteral("end"), double(s.EndMs)},
        {QStringLiteral("words"), jwords}});
  }
  const QJsonObject timings{{QStringLiteral("title"), Map.name},
                            {QStringLiteral("width"), picture.width()},
                            {QStringLiteral("height"), picture.height()},
                            {QStringLiteral("steps"), jsteps}};
  const QByteArray json = QJsonDocument(timings).toJson(QJsonDocument::Compact);
  QByteArray png;
  {
    // Written through QSaveFile, so a failed save leaves no partial map.png.
    QSaveFile file(dir.filePath(QStringLiteral("map.png")));
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
      Error = QStringLiteral("%1 cannot be written").arg(file.fileName());
      return false;
    }
  }
  // The same JSON is saved on its own and embedded in the page, and the page's language is the
  // first two characters of the first step's. Files are written one by one, so a later failure
  // leaves the earlier ones in the folder.
  if (!SaveWhole(dir.filePath(QStringLiteral("timings.json")), json, Error) ||
      !SaveWhole(dir.filePath(QStringLiteral("index.html")),
                 PageHtml(Map.name, steps.front().Lang.left(2), picture, json), Error))
    return false;
  progress(100);
  return true;
}

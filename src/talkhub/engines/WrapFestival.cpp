/*
 * Speaks through the festival program, kept running as a child in its pipe mode. Each piece of
 * text becomes a Scheme script written to the child's standard input; the script selects the
 * voice, sets the duration stretch, writes a RIFF file to this engine's temporary path and prints
 * one line per word before an end mark. Synthesize reads the child's output up to that mark, reads
 * the samples back with ReadWave and places the words with PlaceTokens. After a failure or timeout
 * the child is killed, and the next piece starts a new one.
 */
#include "WrapFestival.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString VoicesFolder = QStringLiteral("/usr/share/festival/voices/");
// How long one piece may take, from writing the script to finding the end mark, before the child
// is killed.
constexpr int AnswerTimeoutMs = 30000;
// Printed by the script after the word lines; the reading loop stops once the collected output
// contains it.
const QByteArray EndMark = "NW-END-OF-TEXT";

// A 16-bit mono RIFF file: its samples and rate; empty when it is not one.
std::vector<int16_t> ReadWave(const QString& Path, int& Rate) {
  std::vector<int16_t> samples;
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > 512 * 1024 * 1024)
    return samples;
  const QByteArray b = file.readAll();
  if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE")
    return samples;
  const auto u32 = [&](qsizetype at) {
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 |
           quint32(uchar(b[at + 2])) << 16 | quint32(uchar(b[at + 3])) << 24;
  };
  qsizetype at = 12;
  int channels = 1;
  while (at + 8 <= b.size()) {
    const QByteArray id = b.mid(at, 4);
    const qsizetype size = u32(at + 4);
    const qsizetype body = at + 8;
    if (id == "fmt " && body + 16 <= b.size()) {
      channels = std::max(1, int(uchar(b[body + 2])));
      Rate = static_cast<int>(u32(body + 4));
    } else if (id == "data") {
      const qsizetype end = std::min<qsizetype>(b.size(), body + size);
      // Steps a whole frame at a time and keeps its first two bytes, so a stereo file yields only
      // its first channel; the end is clipped to the file's size when the chunk claims more.
      for (qsizetype i = body; i + 1 < end; i += 2 * channels)
        samples.push_back(static_cast<int16_t>(uchar(b[i]) | (uchar(b[i + 1]) << 8)));
      break;
    }
    // Chunks are padded to an even size: a 16-byte chunk at 12 leads to 36, a 5-byte chunk at 12
    // to 26.
    at = body + size + (size & 1);
  }
  return samples;
}

} // namespace

const std::vector<TEngineFestival::TVoiceDef>& TEngineFestival::Voices() {
  // Each entry gives the display name, the folder under VoicesFolder, the Scheme call that selects
  // the voice, and the gender; Synthesize matches Settings.Voice against the display name.
  static const std::vector<TVoiceDef> voices = {
      {"Festival Italian lp Male", "italian/lp_diphone", "voice_lp_diphone", "Male"},
      {"Festival Italian pc Female", "italian/pc_diphone", "voice_pc_diphone", "Female"},
      {"Festival US English kal Male", "english/kal_diphone", "voice_kal_diphone", "Male"},
      {"Festival US English slt Female", "us/cmu_us_slt_arctic_hts", "voice_cmu_us_slt_arctic_hts",
       "Female"},
  };
  return voices;
}

TEngineFestival::TEngineFestival(const QString& aInitPath) : TEngineLib(aInitPath) {
  // A child that died must fail a write, not end the server.
  ::signal(SIGPIPE, SIG_IGN);
  EngineType = QStringLiteral("FESTIVAL");
  ERR_LibNotLoaded = QStringLiteral("ERR_FESTIVAL_NotRunning");
  ERR_VoiceNotFound = QStringLiteral("ERR_FESTIVAL_VoiceNotFound");
  ERR_CannotCreateFile = QStringLiteral("ERR_FESTIVAL_CannotCreateFile");
  // A UUID in the name keeps this engine's WAV file apart from others in the shared temporary
  // folder.
  FWaveFile =
      QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
          .filePath(QStringLiteral("talkhub-festival-") +
                    QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".wav"));
}

TEngineFestival::~TEngineFestival() {
  // The worker ends first (a text being made gives up), then its child goes.
  StopWorker();
  KillChild();
  QFile::remove(FWaveFile);
}

QString TEngineFestival::Program() const {
  // NW_FESTIVAL_PROGRAM wins over InitPath and PATH, and is looked up as a command name.
  if (qEnvironmentVariableIsSet("NW_FESTIVAL_PROGRAM"))
    return QStandardPaths::findExecutable(qEnvironmentVariable("NW_FESTIVAL_PROGRAM"));
  if (!InitPath.isEmpty()) {
    const QFileInfo folder(InitPath);
    // A folder others may write could hand the server a program of theirs.
    if (!folder.isAbsolute() || !folder.isDir() || (folder.permissions() & QFileDevice::WriteOther))
      return {};
    return QStandardPaths::findExecutable(QStringLiteral("festival"), {InitPath});
  }
  return QStandardPaths::findExecutable(QStringLiteral("festival"));
}

bool TEngineFestival::Available() {
  // The lookup happens once; later calls return the stored answer even if a program is installed
  // afterwards.
  if (!FChecked) {
    FChecked = true;
    FProgram = Program();
    if (FProgram.isEmpty())
      DoLog(QStringLiteral("FESTIVAL: no festival program found"));
  }
  return !FProgram.isEmpty();
}

QString TEngineFestival::QueryVoices() {
  DoLog(QStringLiteral("FESTIVAL: QueryVoices"));
  const TXMLDocumentPtr doc = NewResultDocument();
  if (!Available()) {
    SetResultError(*doc, ERR_LibNotLoaded);
    return SaveXMLToString(*doc, true);
  }
  for (const TVoiceDef& v : Voices()) {
    if (!QFileInfo(VoicesFolder + QString::fromLatin1(v.Folder)).isDir())
      continue;
    const QString name = QString::fromLatin1(v.Name);
    AddVoiceToResult(*doc, MD5Identifier(EngineType + name), name, QString::fromLatin1(v.Gender),
                     QStringLiteral("Festival"), QStringLiteral("2"), false);
  }
  return SaveXMLToString(*doc, true);
}

// Builds a quoted Scheme string: quotes and backslashes are escaped, and control characters and
// anything above Latin-1 become spaces, so a"b€ becomes "a\"b ".
QByteArray TEngineFestival::SchemeString(const QString& Text) {
  QByteArray out = "\"";
  // Festival reads Latin-1 text; its voices here speak Italian and English.
  for (const QChar c : Text) {
    const char16_t u = c.unicode();
    if (u == u'"' || u == u'\\') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u < 0x20 || u == 0x7F) {
      out += ' ';
    } else if (u < 0x100) {
      out += static_cast<char>(u);
    } else {
      out += ' ';
    }
  }
  out += '"';
  return out;
}

bool TEngineFestival::EnsureChild(QString& Error) {
  // waitpid with WNOHANG returns 0 only while the child still runs; an ended or never started
  // child is replaced.
  if (FChild.Pid > 0 && ::waitpid(FChild.Pid, nullptr, WNOHANG) == 0)
    return true;
  KillChild();
  // in carries the script to the child's standard input and out brings its standard output back.
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0)
    return Error = ERR_LibNotLoaded, false;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return Error = ERR_LibNotLoaded, false;
  }
  const QByteArray program = QFile::encodeName(FProgram);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child goes with the server, and holds nothing of the server's: an inherited lock file
    // would keep the server's instance count taken after the server has gone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0)
      ::dup2(devnull, STDERR_FILENO);
    ::close_range(3, ~0U, 0);
    ::execl(program.constData(), program.constData(), "--pipe", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // The child's ends were closed in the parent whether or not fork worked; this is also what lets
  // a read see end of file once the child exits.
  if (pid < 0) {
    ::close(in[1]);
    ::close(out[0]);
    return Error = ERR_LibNotLoaded, false;
  }
  FChild.Pid = pid;
  FChild.In = in[1];
  FChild.Out = out[0];
  return true;
}

void TEngineFestival::KillChild() {
  if (FChild.In >= 0)
    ::close(FChild.In);
  if (FChild.Out >= 0)
    ::close(FChild.Out);
  if (FChild.Pid > 0) {
    ::kill(FChild.Pid, SIGKILL);
    ::waitpid(FChild.Pid, nullptr, 0);
  }
  FChild = TChild();
}

TLibAudio TEngineFestival::Synthesize(const QString& Piece, const TLibSettings& Settings,
                                      const TEmit& /*Emit*/) {
  TLibAudio audio;
  const TVoiceDef* voice = nullptr;
  // Settings.Voice must equal a display name exactly, case included; otherwise the result is
  // ERR_VoiceNotFound.
  for (const TVoiceDef& v : Voices())
    if (Settings.Voice == QLatin1String(v.Name))
      voice = &v;
  if (!voice) {
    audio.Error = ERR_VoiceNotFound;
    return audio;
  }
  if (!EnsureChild(audio.Error))
    return audio;
  // The previous piece's file is removed first, so a failed synthesis cannot read it back as this
  // piece's audio.
  QFile::remove(FWaveFile);
  // Speed 50 gives a stretch of 1, 100 gives 0.5 (twice as fast) and 0 gives 2; each 50 points
  // halves or doubles the durations.
  const double stretch = std::pow(2.0, (50 - Settings.Speed) / 50.0);
  QByteArray script;
  script += "(" + QByteArray(voice->Select) + ")\n";
  script += "(Parameter.set 'Duration_Stretch " + QByteArray::number(stretch, 'f', 3) + ")\n";
  script += "(set! nw_utt (SynthText " + SchemeString(Piece) + "))\n";
  script += "(utt.save.wave nw_utt " + SchemeString(FWaveFile) + " 'riff)\n";
  // Each word prints "W <start in seconds> <token text>", the start taken from its first
  // syllable's first segment.
  script += "(mapcar (lambda (w) (format t \"W %f %s\\n\" (item.feat w "
            "\"R:SylStructure.daughter1.daughter1.R:Segment.segment_start\") (item.feat w "
            "\"R:Token.parent.name\"))) (utt.relation.items nw_utt 'Word))\n";
  script += "(format t \"" + EndMark + "\\n\")\n";
  // Its output to a pipe is buffered: the answer must leave now.
  script += "(fflush nil)\n";
  QByteArray answer;
  QDeadlineTimer deadline(AnswerTimeoutMs);
  bool ok =
      ::write(FChild.In, script.constData(), static_cast<size_t>(script.size())) == script.size();
  while (ok && !answer.contains(EndMark)) {
    if (Cancelled() || deadline.hasExpired()) {
      ok = false;
      break;
    }
    pollfd p = {FChild.Out, POLLIN, 0};
    // Waits 50 ms at a time, so cancellation and the deadline are checked at least that often.
    if (::poll(&p, 1, 50) <= 0)
      continue;
    char buffer[4096];
    const ssize_t n = ::read(FChild.Out, buffer, sizeof buffer);
    if (n <= 0) {
      ok = false; // the child ended
      break;
    }
    answer.append(buffer, n);
  }
  if (!ok) {
    // A child that hangs is killed; the next text starts a new one.
    KillChild();
    audio.Error = QStringLiteral("ERR_FESTIVAL_Failed");
    return audio;
  }
  audio.Samples = ReadWave(FWaveFile, audio.Rate);
  std::vector<std::pair<double, QString>> tokens;
  // For "W 0.412 ciao" the start is 0.412 and the token "ciao"; any other output line is skipped.
  for (const QByteArray& line : answer.split('\n')) {
    if (!line.startsWith("W "))
      continue;
    const qsizetype space = line.indexOf(' ', 2);
    tokens.emplace_back(line.mid(2, space - 2).toDouble(),
                        QString::fromLatin1(line.mid(space + 1)).trimmed());
  }
  audio.Words = PlaceTokens(Piece, tokens, audio.Rate);
  // No samples counts as a failure even when word lines were printed.
  if (audio.Samples.empty())
    audio.Error = QStringLiteral("ERR_FESTIVAL_Failed");
  return audio;
}

#pragma once

// The command line of the project's command-line tools (nodewise-tool, talkhub-tool): the tool's
// own options and each command's arguments are read with QCommandLineParser, and every tool
// answers the same way:
//
//   - "--help" (or "-h") after a command prints its usage, what it does and its options on the
//     standard output, and the tool ends with ToolSuccess;
//   - a usage error (an unknown option, an option without its value, a value that is no value of
//     the option, a wrong number of arguments) is one line "TOOL: what is wrong" on the error
//     output, most often followed by the usage, and the tool ends with ToolUsageError;
//   - options are long ones, given before, between or after the other arguments ("--lang it-IT"
//     or "--lang=it-IT"); the word after an option that takes a value is its value, even when it
//     begins with "-" ("--scale -1" is a scale of -1, refused as such);
//   - "--" ends the options: every word after it is an argument as it stands (a text to speak
//     that begins with "-").
//
// A command that failed on its input (a file that cannot be read, no voice for a language) ends
// with ToolFailure; that is the command's business, not the command line's.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QTextStream;

constexpr int ToolSuccess = 0;
constexpr int ToolFailure = 1;
constexpr int ToolUsageError = 2;

// The words of the problem QCommandLineParser found, as the tools say it ("--lang needs a value",
// "unknown option '--loud'"), from the parser that failed.
QString ToolParseProblem(const QCommandLineParser& Parser);

// One command of a tool and its arguments.
class TToolCommand {
public:
  // Tool: the program's name ("nodewise-tool"). Usage: the command's usage after the tool's name
  // ("render MAP OUT [--scale S] [--stamp PNG]"). It may have several lines: a line that begins
  // with a space goes on the line before it, any other is a usage of its own.
  // Help: what the command does, for --help.
  TToolCommand(const QString& Tool, const QString& Usage, const QString& Help);

  // An option "--Name"; with a ValueName it takes a value ("--lang L").
  void AddOption(const QString& Name, const QString& Help, const QString& ValueName = QString());

  // Reads Args, the words after the command's name. Nothing when the command is to run; else the
  // tool's exit status, with the help (ToolSuccess) or the usage error (ToolUsageError) written.
  std::optional<int> Parse(const QStringList& Args, QTextStream& out, QTextStream& err);

  bool IsSet(const QString& Name) const { return FParser.isSet(Name); }
  QString Value(const QString& Name) const { return FParser.value(Name); }
  // Every value given to an option that may be repeated, in order.
  QStringList Values(const QString& Name) const { return FParser.values(Name); }
  // The words that are no options, in order.
  QStringList Arguments() const { return FParser.positionalArguments(); }

  // A usage error: "TOOL: Problem" (when there is one) and the usage. Returns ToolUsageError.
  int UsageError(QTextStream& err, const QString& Problem = QString()) const;
  // A usage error whose usage would not help (a value out of range): "TOOL: Problem" alone.
  // Returns ToolUsageError.
  int ValueError(QTextStream& err, const QString& Problem) const;

  // "TOOL: usage: TOOL USAGE", a line each, as usage errors show it.
  QString UsageText() const;
  // What --help prints.
  QString HelpText() const;

private:
  struct TOption {
    QString Name;
    QString ValueName;
    QString Help;
  };
  QString FTool;
  QString FUsage;
  QString FHelp;
  std::vector<TOption> FOptions;
  QCommandLineParser FParser;
};

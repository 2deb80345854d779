#include "ToolCommandLine.h"

#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>

namespace {

const QString HelpOption = QStringLiteral("help");

// The option as it was written, for a message.
QString Spelled(const QString& Name) {
  return (Name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + Name;
}

} // namespace

QString ToolParseProblem(const QCommandLineParser& Parser) {
  const QStringList unknown = Parser.unknownOptionNames();
  if (!unknown.isEmpty())
    return QStringLiteral("unknown option '%1'").arg(Spelled(unknown.first()));
  // The parser's other messages name the option as it was written, in quotes: "Missing value
  // after '--lang'." and "Unexpected value after '--positions'.".
  const QString text = Parser.errorText();
  static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
  const QRegularExpressionMatch m = quoted.match(text);
  if (m.hasMatch()) {
    const QString option = m.captured(1).section(QLatin1Char('='), 0, 0);
    if (text.startsWith(QLatin1String("Missing value")))
      return option + QStringLiteral(" needs a value");
    if (text.startsWith(QLatin1String("Unexpected value")))
      return option + QStringLiteral(" takes no value");
  }
  QString plain = text;
  if (plain.endsWith(QLatin1Char('.')))
    plain.chop(1);
  return plain.isEmpty() ? plain : plain.at(0).toLower() + plain.mid(1);
}

TToolCommand::TToolCommand(const QString& Tool, const QString& Usage, const QString& Help)
    : FTool(Tool), FUsage(Usage), FHelp(Help) {
  // Only "--" ends the options; a word after an option that takes a value is that value.
  FParser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  FParser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  FParser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), HelpOption}));
}

void TToolCommand::AddOption(const QString& Name, const QString& Help, const QString& ValueName) {
  FParser.addOption(QCommandLineOption(Name, Help, ValueName));
  FOptions.push_back({Name, ValueName, Help});
}

std::optional<int> TToolCommand::Parse(const QStringList& Args, QTextStream& out,
                                       QTextStream& err) {
  // The parser takes the first word for the program's name.
  if (!FParser.parse(QStringList{FTool} + Args)) {
    // "--help" wins over a mistake beside it: whoever asks for help gets it.
    if (Args.contains(QStringLiteral("--help")) || Args.contains(QStringLiteral("-h"))) {
      out << HelpText();
      return ToolSuccess;
    }
    return UsageError(err, ToolParseProblem(FParser));
  }
  if (FParser.isSet(HelpOption)) {
    out << HelpText();
    return ToolSuccess;
  }
  return std::nullopt;
}

int TToolCommand::UsageError(QTextStream& err, const QString& Problem) const {
  if (!Problem.isEmpty())
    err << FTool << ": " << Problem << '\n';
  err << UsageText();
  return ToolUsageError;
}

int TToolCommand::ValueError(QTextStream& err, const QString& Problem) const {
  err << FTool << ": " << Problem << '\n';
  return ToolUsageError;
}

namespace {

// The usage lines under Head ("Usage: "), each with the tool's name; a line of Usage that begins
// with a space goes on the one before it, lined up after the tool's name.
QString UsageLines(const QString& Head, const QString& Tool, const QString& Usage) {
  QString text;
  bool first = true;
  for (const QString& line : Usage.split(QLatin1Char('\n'))) {
    const bool goesOn = !first && line.startsWith(QLatin1Char(' '));
    text += first ? Head : QString(Head.size(), QLatin1Char(' '));
    text += goesOn ? QString(Tool.size() + 1, QLatin1Char(' ')) : Tool + QLatin1Char(' ');
    text += line.trimmed() + QLatin1Char('\n');
    first = false;
  }
  return text;
}

} // namespace

QString TToolCommand::UsageText() const {
  return UsageLines(FTool + QStringLiteral(": usage: "), FTool, FUsage);
}

QString TToolCommand::HelpText() const {
  QString text = UsageLines(QStringLiteral("Usage: "), FTool, FUsage);
  text += QLatin1Char('\n') + FHelp + QLatin1Char('\n');
  std::vector<std::pair<QString, QString>> rows;
  for (const TOption& o : FOptions)
    rows.emplace_back(QStringLiteral("--") + o.Name +
                          (o.ValueName.isEmpty() ? QString() : QLatin1Char(' ') + o.ValueName),
                      o.Help);
  rows.emplace_back(QStringLiteral("--help"), QStringLiteral("show this help and exit"));
  qsizetype width = 0;
  for (const auto& row : rows)
    width = std::max(width, row.first.size());
  text += QStringLiteral("\nOptions:\n");
  for (const auto& row : rows)
    text += QStringLiteral("  ") + row.first.leftJustified(width) + QStringLiteral("  ") +
            row.second + QLatin1Char('\n');
  return text;
}

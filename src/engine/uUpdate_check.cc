/*
 * Checks the data loaded into the new database: it has the script engine compare that data with
 * the export's manifest, then reads the lines the engine prints. VerifyLoadedData first requires
 * the manifest, then writes a one-statement check script and runs it into a CheckLines view. That
 * view passes each screen line to ReadDataCheckLine, keeping per-table differences in order and
 * the latest summary line. If the runner fails after differences were collected, they become one
 * message built with DifferenceText; if none were collected, the runner's failure passes through
 * unchanged. Success needs a summary, whose counts are logged.
 */
#include "engine/uUpdate_check.h"

#include <string_view>

#include "common/failures.h"
#include "common/log_view.h"
#include "engine/uUpdate_steps.h"

namespace updater {
namespace {

constexpr char kManifestName[] = "Data.manifest";
constexpr char kCheckScriptName[] = "Data_Check.sql";
// Every recognised line starts with this prefix; any other line is ignored.
constexpr std::string_view kPrefix = "data check: ";

// The message table of the check.
constexpr char kDataDiffers[] = "Перенесенные данные не совпадают с данными старой базы!";
constexpr char kNoCheckResult[] =
    "Проверка перенесенных данных не выполнена: библиотека \"IBEScript.dll\" "
    "не сообщила ее результат!";

// Reads a decimal number at the start of `text`, which it then passes.
bool ReadNumber(std::string_view& text, int64_t& number) {
  size_t digits = 0;
  number = 0;
  // Reading stops after 18 digits, so the number stays below 10^18 and cannot overflow int64_t.
  // Any further digits stay in `text`, so the word match that follows fails.
  while (digits < text.size() && digits < 18 && text[digits] >= '0' && text[digits] <= '9') {
    number = number * 10 + (text[digits] - '0');
    ++digits;
  }
  text.remove_prefix(digits);
  // No leading digit gives false and leaves `text` as it was.
  return digits > 0;
}

bool ReadWord(std::string_view& text, std::string_view word) {
  // substr clamps to the text's length, so a shorter text just compares unequal and is left
  // untouched.
  if (text.substr(0, word.size()) != word) return false;
  text.remove_prefix(word.size());
  return true;
}

// A double-quoted name with its inner quotes doubled.
bool ReadQuotedName(std::string_view& text, std::string& name) {
  if (!ReadWord(text, "\"")) return false;
  name.clear();
  // For example, text `a""b": 3` gives the name a"b and leaves `: 3` in `text`.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') {
      name += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '"') {
      name += '"';
      ++i;
    } else {
      text.remove_prefix(i + 1);
      return true;
    }
  }
  // Without a closing quote, the text has lost only its opening quote.
  return false;
}

// The script engine's lines of the check, as the runner hands them to a
// log view.
class CheckLines final : public LogView {
 public:
  void AppendScreenLine(const std::string& line) override {
    if (std::optional<DataCheckLine> read = ReadDataCheckLine(line)) {
      if (read->summary) {
        // A later summary line replaces an earlier one.
        summary = read;
      } else {
        differences.push_back(*read);
      }
    }
  }
  std::vector<DataCheckLine> differences;
  std::optional<DataCheckLine> summary;
};

}  // namespace

std::optional<DataCheckLine> ReadDataCheckLine(const std::string& line) {
  std::string_view text = line;
  DataCheckLine read;
  if (!ReadWord(text, kPrefix)) return std::nullopt;
  // A line whose remainder does not start with a quote can only be the summary. An empty remainder
  // falls through to the table form and fails there.
  if (!text.empty() && text[0] != '"') {
    read.summary = true;
    if (ReadNumber(text, read.tables) && ReadWord(text, " tables, ") &&
        ReadNumber(text, read.exported) && text == " rows as exported") {
      return read;
    }
    return std::nullopt;
  }
  if (!ReadQuotedName(text, read.table) || !ReadWord(text, ": ") ||
      !ReadNumber(text, read.exported) || !ReadWord(text, " rows exported, ")) {
    return std::nullopt;
  }
  // A found count of -1 marks a table that is missing, which DifferenceText words on its own.
  if (text == "not found") {
    read.found = -1;
    return read;
  }
  if (!ReadNumber(text, read.found) || !ReadWord(text, " found")) return std::nullopt;
  read.checksum_differs = text == ", checksum differs";
  // Anything after " found" other than the checksum phrase rejects the whole line.
  if (!text.empty() && !read.checksum_differs) return std::nullopt;
  return read;
}

std::string DifferenceText(const DataCheckLine& difference) {
  std::string text = "Таблица \"" + difference.table + "\": выгружено строк " +
                     std::to_string(difference.exported) + ", ";
  // For example, table T with 5 exported and found -1 ends here with the missing-table wording and
  // no loaded count.
  if (difference.found < 0) return text + "в новой базе нет таблицы или ее столбца";
  text += "загружено " + std::to_string(difference.found);
  if (difference.checksum_differs) text += ", данные отличаются";
  return text;
}

void VerifyLoadedData(UpdateRun& run) {
  platform::FileSystem& files = run.platform.files;
  const std::string manifest = update_steps::NewFile(run, kManifestName);
  // The export writes the manifest with the data: without it, the data
  // cannot be checked, and an unchecked load is not taken for a good one.
  if (!files.FileExists(manifest)) {
    throw UpdateFailure("Не найден файл " + manifest +
                        " с числом строк и контрольными суммами выгруженных данных: проверить "
                        "перенесенные данные невозможно!");
  }
  const std::string script = update_steps::NewFile(run, kCheckScriptName);
  // The script's only statement names the manifest, which sits in the same folder as the script.
  update_steps::WriteFileOrFail(run, script,
                                std::string("SET DATA CHECK '") + kManifestName + "';\r\n");
  CheckLines lines;
  try {
    update_steps::RunScriptFileInto(run, update_steps::DbUser::kSysdba, update_steps::kUtf8,
                                    kCheckScriptName, lines);
  } catch (const UpdateFailure&) {
    // A check that could not run fails with the runner's message as it is.
    if (lines.differences.empty()) throw;
    // Each differing table's line follows the heading after a CR.
    std::string message = kDataDiffers;
    for (const DataCheckLine& difference : lines.differences) {
      message += "\r" + DifferenceText(difference);
    }
    throw UpdateFailure(message);
  }
  // A run that raised nothing but printed no summary is still taken as failed.
  if (!lines.summary) {
    throw UpdateFailure(kNoCheckResult);
  }
  update_steps::Log(run, "Проверено таблиц: " + std::to_string(lines.summary->tables) +
                             ", строк: " + std::to_string(lines.summary->exported));
}

}  // namespace updater

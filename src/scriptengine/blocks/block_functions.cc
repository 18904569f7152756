// The built-in functions of the block language.
#include <functional>
#include <map>

#include "platform/strings.h"
#include "scriptengine/blocks/block_interpreter.h"
#include "scriptengine/data/data_export.h"
#include "scriptengine/script/errors.h"
#include "scriptengine/script/script_paths.h"
#include "scriptengine/script/sql_tokens.h"

namespace updater::scriptengine {
namespace {

// The number ibec_GetDefaultConnection gives: the block has one connection.
constexpr int64_t kDefaultConnection = 1;

using BuiltIn = std::function<Value(BlockInterpreter&, const std::vector<Value>&, size_t)>;

// BlockFailure throws, so a wrong count ends the call with, for example, "ibec_Trim takes 1
// argument, not 2".
void ExpectArgs(const std::vector<Value>& args, size_t count, const char* name, size_t line) {
  if (args.size() != count) {
    BlockFailure(line, std::string(name) + " takes " + std::to_string(count) + " argument" +
                           (count == 1 ? "" : "s") + ", not " + std::to_string(args.size()));
  }
}

// NULL is refused; any other value is turned into its text.
std::string TextArg(const Value& value, const char* name, size_t line) {
  if (value.IsNull()) BlockFailure(line, std::string(name) + ": an argument is NULL");
  return ValueText(value);
}

// args[0] is the number OpenFile returned and picks the open file; a write failure is raised
// without a block line.
void Write(BlockInterpreter& block, const std::vector<Value>& args, size_t line, bool new_line) {
  platform::OutputFile& file = block.File(args[0], line);
  std::string text = ValueText(args[1]);
  if (new_line) text += "\r\n";
  platform::Status written = file.Write(text);
  if (!written) throw ScriptError("the file cannot be written: " + written.error().Describe());
}

// Keys are upper case because CallBuiltIn looks the name up exactly as the expression holds it;
// the map is built once, on the first call.
const std::map<std::string, BuiltIn>& BuiltIns() {
  static const std::map<std::string, BuiltIn> functions = {
      {"IBEC_GETDEFAULTCONNECTION",
       [](BlockInterpreter&, const std::vector<Value>& args, size_t line) {
         ExpectArgs(args, 0, "ibec_GetDefaultConnection", line);
         return Value::Integer(kDefaultConnection);
       }},
      {"IBEC_FS_OPENFILE",
       [](BlockInterpreter& block, const std::vector<Value>& args, size_t line) {
         ExpectArgs(args, 2, "ibec_fs_OpenFile", line);
         const std::string name = TextArg(args[0], "ibec_fs_OpenFile", line);
         // The mode is matched case-insensitively, so "Create" and "APPEND" are accepted.
         const std::string mode = platform::AsciiLower(TextArg(args[1], "ibec_fs_OpenFile", line));
         if (mode != "create" && mode != "append") {
           BlockFailure(line,
                        "ibec_fs_OpenFile: the mode is 'create' or 'append', not '" + mode + "'");
         }
         // The name is resolved against the script environment's folder by ScriptFilePath.
         const std::string path = ScriptFilePath(block.Environment().folder, name);
         // The returned number is what ibec_fs_Write, ibec_fs_Writeln and ibec_fs_CloseFile take.
         return Value::Integer(block.OpenFile(path, mode == "append"));
       }},
      {"IBEC_FS_WRITELN",
       [](BlockInterpreter& block, const std::vector<Value>& args, size_t line) {
         ExpectArgs(args, 2, "ibec_fs_Writeln", line);
         Write(block, args, line, true);
         return Value::Null();
       }},
      {"IBEC_FS_WRITE",
       [](BlockInterpreter& block, const std::vector<Value>& args, size_t line) {
         ExpectArgs(args, 2, "ibec_fs_Write", line);
         Write(block, args, line, false);
         return Value::Null();
       }},
      {"IBEC_FS_CLOSEFILE",
       [](BlockInterpreter& block, const std::vector<Value>& args, size_t line) {
         ExpectArgs(args, 1, "ibec_fs_CloseFile", line);
         block.CloseFile(args[0], line);
         return Value::Null();
       }},
      {"IBEC_PROGRESS",
       [](BlockInterpreter& block, const std::vector<Value>& args, size_t line) {
         ExpectArgs(args, 1, "ibec_progress", line);
         block.Environment().progress(ValueText(args[0]));
         return Value::Null();
       }},
      {"IBEC_EXTRACTMETADATA",
       [](BlockInterpreter& block, const std::vector<Value>& args, size_t line) {
         ExpectArgs(args, 3, "ibec_ExtractMetadata", line);
         // Only the number ibec_GetDefaultConnection gives is accepted; the export always uses the
         // environment's one database.
         if (args[0].kind != Value::Kind::kInteger || args[0].integer != kDefaultConnection) {
           BlockFailure(line,
                        "ibec_ExtractMetadata: the first argument must be the connection "
                        "that ibec_GetDefaultConnection() gives");
         }
         const std::string name = TextArg(args[1], "ibec_ExtractMetadata", line);
         ExportOptions options;
         std::string why;
         // The third argument carries the export options as text; a parse failure's reason is
         // reported at the block line.
         if (!ParseExportOptions(ValueText(args[2]), options, why)) {
           BlockFailure(line, "ibec_ExtractMetadata: " + why);
         }
         const std::string path = ScriptFilePath(block.Environment().folder, name);
         // ExportTableData's result is handed back as an integer.
         return Value::Integer(ExportTableData(block.Environment().database,
                                               block.Environment().files, path, options,
                                               block.Environment().progress));
       }},
      {"IBEC_TRIM",
       [](BlockInterpreter&, const std::vector<Value>& args, size_t line) {
         ExpectArgs(args, 1, "ibec_Trim", line);
         // NULL comes back as NULL; only spaces are removed, not tabs or line ends: "  a b  "
         // gives "a b", and all spaces give "".
         if (args[0].IsNull()) return args[0];
         const std::string text = ValueText(args[0]);
         const size_t first = text.find_first_not_of(' ');
         if (first == std::string::npos) return Value::Text("");
         return Value::Text(text.substr(first, text.find_last_not_of(' ') - first + 1));
       }},
      {"IBEC_QUOTEIDENT",
       [](BlockInterpreter&, const std::vector<Value>& args, size_t line) {
         ExpectArgs(args, 1, "ibec_QuoteIdent", line);
         // NULL stays NULL; otherwise the text is quoted as an SQL name by QuoteName.
         return args[0].IsNull() ? args[0] : Value::Text(QuoteName(ValueText(args[0])));
       }},
      {"IBEC_QUOTESTRING",
       [](BlockInterpreter&, const std::vector<Value>& args, size_t line) {
         ExpectArgs(args, 1, "ibec_QuoteString", line);
         // NULL becomes the bare word NULL, so the result can go straight into SQL text.
         return args[0].IsNull() ? Value::Text("NULL")
                                 : Value::Text(QuoteString(ValueText(args[0])));
       }},
  };
  return functions;
}

}  // namespace

// The arguments are already evaluated; an unknown name fails at the call's line.
Value CallBuiltIn(BlockInterpreter& interpreter, const std::string& name,
                  const std::vector<Value>& args, size_t line) {
  const auto found = BuiltIns().find(name);
  if (found == BuiltIns().end()) BlockFailure(line, "unknown function " + name);
  return found->second(interpreter, args, line);
}

}  // namespace updater::scriptengine

/*
 * Turns a script's ANSI file name into a UTF-8 path, joined onto the script's folder unless it is
 * absolute.
 */
#include "scriptengine/script/script_paths.h"

#include "platform/paths.h"
#include "platform/text.h"

namespace updater::scriptengine {
namespace {

bool IsAbsolute(std::string_view path) {
  // A colon in the second byte is taken for a drive.
  return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
         (path.size() >= 2 && path[1] == ':');
}

}  // namespace

std::string ScriptFilePath(const std::string& folder, std::string_view name) {
  const std::string path = platform::AnsiToUtf8(name);
  if (folder.empty() || IsAbsolute(path)) return path;
  return platform::JoinPath(folder, path);
}

}  // namespace updater::scriptengine

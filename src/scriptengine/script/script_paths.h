// File names as scripts and blocks give them (SET BLOBFILE, the data check's
// manifest, the block language's files): in the system's ANSI code page,
// relative to the script's folder unless absolute.
#pragma once

#include <string>
#include <string_view>

namespace updater::scriptengine {

// The UTF-8 path of file name `name` from a script, relative to `folder`
// (UTF-8; empty: the name as it is). A name that starts with a slash or a
// backslash, or with a drive ("C:"), is absolute.
std::string ScriptFilePath(const std::string& folder, std::string_view name);

}  // namespace updater::scriptengine

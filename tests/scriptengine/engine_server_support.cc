/*
 * Runs scripts against the test server through RunScriptFile and RunScriptText and turns an
 * UpdateFailure into its message, so a test compares strings instead of catching. Each run builds
 * a ScriptLogin for the chosen user with its password from the test server description, a fresh
 * counting pump and the system platform. SysdbaParams gives a direct engine attachment with the
 * same SYSDBA password. AnsiCharset picks the connection charset that matches the ANSI code page,
 * and PrepareBlock rewrites a sample payload block's first line.
 */
#include "scriptengine/engine_server_support.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/failures.h"
#include "firebird/uIBEScript.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "support/firebird_server.h"
#include "support/recording_front_end.h"
#include "support/server_names.h"
#include "support/temp_folder.h"

namespace updater::scriptengine::testing {
namespace {

// Only "ADMN" has its own password; every other user name, SYSDBA included, gets the SYSDBA
// password.
std::string Password(const std::string& user) {
  const ::updater::testing::TestServer& server = ::updater::testing::RequireTestServer();
  return user == "ADMN" ? server.admn_password : server.sysdba_password;
}

// Only UpdateFailure becomes text; any other exception leaves the run and reaches the test as it
// is.
template <typename Run>
std::string Failure(Run run) {
  try {
    run();
  } catch (const UpdateFailure& failure) {
    return failure.Message();
  }
  // An empty result means the run finished without an UpdateFailure, so a test expecting success
  // compares with "".
  return "";
}

}  // namespace

std::string RunFile(const std::string& database, const std::string& charset,
                    const std::string& path, LogView* view, const std::string& user,
                    LoadProgressView* progress) {
  ::updater::testing::CountingPump pump;
  // The lambda captures pump by reference; pump is a local that outlives the run because Failure
  // calls the lambda at once.
  return Failure([&] {
    RunScriptFile(ScriptLogin{"fbclient.dll", database, user, Password(user), charset, ""}, path,
                  {.log_view = view, .pump = pump, .progress = progress},
                  platform::SystemPlatform());
  });
}

std::string RunText(const std::string& database, const std::string& charset,
                    const std::string& text, LogView* view, const std::string& user,
                    const std::string& password) {
  ::updater::testing::CountingPump pump;
  return Failure([&] {
    // An empty password selects the stored one for `user`, so a test that passes a wrong password
    // gets the login failure back as the returned message.
    RunScriptText(ScriptLogin{"fbclient.dll", database, user,
                              password.empty() ? Password(user) : password, charset, ""},
                  text, {.log_view = view, .pump = pump}, platform::SystemPlatform());
  });
}

// A round trip: if converting the UTF-8 letter to the ANSI code page leaves its bytes unchanged,
// that code page is UTF-8 and the connection uses "UTF8"; otherwise WIN1251 is returned.
std::string AnsiCharset() { return platform::Utf8ToAnsi("Ё") == "Ё" ? "UTF8" : "WIN1251"; }

ConnectParams SysdbaParams(const std::string& database, const std::string& charset) {
  ConnectParams params;
  params.database = database;
  params.user = "SYSDBA";
  params.password = ::updater::testing::RequireTestServer().sysdba_password;
  params.charset = charset;
  return params;
}

void PrepareBlock(const std::string& name, const std::string& header, const std::string& target) {
  // The source tree as the program names it (a drive letter under Wine).
  std::ifstream in(::updater::testing::FsPath(::updater::testing::ProgramPath(UPDATER_SOURCE_DIR) +
                                              "/sample/payload/" + name),
                   std::ios::binary);
  // A missing block throws std::runtime_error, not UpdateFailure, so it fails the test setup
  // rather than reading as a script failure.
  if (!in) throw std::runtime_error("no block " + name);
  std::stringstream content;
  content << in.rdbuf();
  std::string text = content.str();
  // With no newline, find returns npos and npos + 1 wraps to 0, so the whole content is kept after
  // the header.
  const size_t first_line_end = text.find('\n');
  // The header always ends in CRLF, whatever the old first line ended with; the rest is copied
  // byte for byte. Example: "OLD\nbody" with header "H" becomes "H\r\nbody".
  text = header + "\r\n" + text.substr(first_line_end + 1);
  // A temporary stream, so the file is written and closed by the end of this statement.
  std::ofstream(::updater::testing::FsPath(target), std::ios::binary) << text;
}

}  // namespace updater::scriptengine::testing

// Database operations through the Firebird client: the check of the
// connection inputs that every one of them makes first, the script runner,
// the switching of a database between shutdown and online through the
// Services API, and the list of users attached to a database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/load_progress.h"
#include "common/log_view.h"
#include "common/message_pump.h"
#include "platform/platform.h"

namespace updater {

// Fails with the first blank input (leading and trailing blanks and control
// characters do not count), in the order of the parameters, with that
// input's message (uIBEScript.cc's message table).
void CheckConnectionParams(const std::string& client_library, const std::string& database_name,
                           const std::string& user_name, const std::string& password);

// ---------------------------------------------------------------------------
// The script runner: SQL scripts run by the script engine library
// "IBEScript.dll", loaded from the executable's folder for each run and
// unloaded at its end, whatever happens. One run at a time: the engine's
// callbacks get no context, so the run's log view and the last error the
// engine reported are kept for the run's duration in state of the runner's
// own.

// Who the script engine connects as, and to what.
struct ScriptLogin {
  std::string client_library;  // the Firebird client library the engine loads
  std::string database_name;   // the connection string of the database
  std::string user_name;
  std::string password;
  std::string charset;  // the connection's character set
  std::string role;     // empty: none
};

// Where a script run's output goes: every statement the engine echoes goes
// to `log_view` (when given) as a raw line, each failed statement as four
// raw lines; `pump` runs with every echo; the figures of the data a script
// loads go to `progress` (when given) as the engine reports them (an engine
// that cannot report them loads without).
struct ScriptOutput {
  LogView* log_view = nullptr;
  MessagePump& pump;
  LoadProgressView* progress = nullptr;
};

// Runs the script file `script_file` (blanks and control characters around
// it removed) against the database of `login` through the engine. Raises
// UpdateFailure with CheckConnectionParams's messages, then with the
// runner's (uIBEScript_runner.cc's message table and RunScript): no script
// file given, the file not found, the library not loaded, its "Connect" or
// "ExecScriptFile" function missing, the connection refused (with the
// engine's text after a CR), a statement failed (with the last failed
// statement's error block after a CR, the version-mismatch hint in front
// for "execute procedure check_versio(").
// What the script changed before a failure stays changed.
void RunScriptFile(const ScriptLogin& login, const std::string& script_file,
                   const ScriptOutput& output, platform::Platform& platform);

// Runs the script text `script_text` as RunScriptFile runs a file; a blank
// text fails with the empty-script message and the engine function is
// "ExecScriptText".
void RunScriptText(const ScriptLogin& login, const std::string& script_text,
                   const ScriptOutput& output, platform::Platform& platform);

// ---------------------------------------------------------------------------
// Database mode switching and the attached users.

// The fixed pause after every database shutdown.
inline constexpr uint32_t kShutdownSettleMs = 2000;

// Shuts the database down (forced, after one second) through the service
// manager of its server: CheckConnectionParams, then the request through the
// shared client library loaded by `client_library`, then a wait of two
// seconds on the platform's clock. Raises UpdateFailure with the
// CheckConnectionParams message or the library's load failure, and
// FirebirdFailure with the server's status text and codes (for a database
// already shut down: isc_bad_shutdown_mode, "Target shutdown mode is invalid
// for database ..."; for a server that cannot handle its security database's
// long path, the explanation of ServiceRequestMessage). Nothing is sent when
// an input is blank.
void ShutdownDatabase(const std::string& client_library, const std::string& database_name,
                      const std::string& user_name, const std::string& password,
                      platform::Platform& platform);

// Brings the database online, as ShutdownDatabase shuts it down; returns at
// once after the request.
void BringDatabaseOnline(const std::string& client_library, const std::string& database_name,
                         const std::string& user_name, const std::string& password,
                         platform::Platform& platform);

// The user names of the database's attachments, one entry per attachment,
// without one entry for this call's own attachment (the first that equals
// `user_name` ignoring case). Attaches with `role` (empty: none) through the
// shared client library loaded by `client_library`. Raises UpdateFailure
// with the CheckConnectionParams message or the library's load failure,
// FirebirdFailure with the server's status text. An answer cut short by the
// server gives the names that arrived before the cut.
std::vector<std::string> GetAttachedUsers(const std::string& client_library,
                                          const std::string& database_name,
                                          const std::string& user_name, const std::string& password,
                                          const std::string& role, platform::Platform& platform);

}  // namespace updater

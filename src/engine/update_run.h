// The types of one update run, shared by the driver (uUpdate.h) and the
// steps its phases are made of (uUpdate_steps.h): what the front end lends
// the run, the run's paths, its request and its state. Nothing here runs a
// phase.
#pragma once

#include <optional>
#include <string>

#include "engine/caption_area.h"
#include "engine/operator_prompt.h"
#include "engine/profiles.h"
#include "engine/update_journal.h"
#include "engine/update_log.h"
#include "firebird/uFbService.h"
#include "platform/platform.h"

namespace updater {

// What the front end lends the engine for a run or a command: the log, the
// boxes, the message pump and the caption area.
struct FrontEnd {
  UpdateLog& log;
  OperatorPrompt& prompt;
  MessagePump& pump;
  CaptionArea& captions;
};

// The paths of one run or command, computed once at its start.
struct UpdateContext {
  std::string ProgramPath;      // the product folder, expanded to a full path
  std::string ProgramDir;       // ProgramPath\Program
  std::string DbDataDir;        // ProgramPath\DB_Data
  std::string TimeStamp;        // ddmmyyhhnnss
  std::string TmpDir;           // ProgramPath\Tmp$<TimeStamp>
  std::string NewDir;           // TmpDir\New: the unpacked payload
  std::string OldDir;           // TmpDir\Old: the backup
  std::string OldProgramDir;    // OldDir\Program
  std::string OldDbDataDir;     // OldDir\DB_Data
  std::string OldOtherDir;      // OldDir\Other
  std::string DbConnectString;  // ServerPrefix, DbDataDir\, DatabaseFile as spelled on disk
  bool HasClientPart = false;   // ProgramDir\ExeFile is a file
  bool HasServerPart = false;   // DbDataDir\DatabaseFile is a file
};

// The prefix of a run's working folder's name: "Tmp$" and its TimeStamp.
inline constexpr char kWorkingFolderPrefix[] = "Tmp$";

// Sets the context's ProgramPath to `program_path` and the product's part
// folders below it (ProgramDir, DbDataDir).
void SetProductFolders(UpdateContext& context, const std::string& program_path);

// Sets the context's TimeStamp ("ddmmyyhhnnss" of `time`) and the working
// folders named after it (TmpDir, NewDir, OldDir and the three backup
// folders inside OldDir), below the context's ProgramPath.
void SetTimeStamp(UpdateContext& context, const platform::LocalTime& time);

// The same from a time stamp text "ddmmyyhhnnss".
void SetWorkingFolders(UpdateContext& context, const std::string& stamp);

// `folder` joined with the name of its entry that is `name` without regard
// to case, as that entry is spelled on disk; with `name` as given when there
// is none. A path handed to the database server must be spelled so, since a
// Linux server opens it case-sensitively.
std::string SpelledPath(platform::FileSystem& files, const std::string& folder,
                        const std::string& name);

// Turns the product folder text into the context of one run or command.
// Reads the profile's ExeFile, DatabaseFile and ServerPrefix; writes its
// opening and closing log lines. Fails with UpdateFailure when the folder
// does not exist or is not on a local (fixed or removable) drive; the message
// names the expanded path. Touches nothing on disk.
UpdateContext InitUpdateContext(const std::string& product_folder, const ProjectProfile& profile,
                                platform::Platform& platform, FrontEnd& front);

// The five inputs of one run, in the order the Start command hands them over.
struct UpdateRequest {
  std::string ProductFolder;  // as typed
  std::string SysdbaPassword;
  std::string AdmnPassword;
  std::string ProjectCode;
  UpdateLog* ScriptLogView = nullptr;  // where script output goes, or none
};

// The state of one run, shared by its phases. Built with named fields:
//   UpdateRun run{.Request = request, .Profile = profile,
//                 .ServerParams = server_params, .platform = platform,
//                 .front = front};
// the rest start empty. It holds no failure text: a step raises its
// failure, or returns it where it must go on; the driver (uUpdate.cc) and
// the recovery of an interrupted run (uUpdate_recovery.cc) put the failures
// of several steps together.
struct UpdateRun {
  UpdateRequest Request;
  ProjectProfile Profile;      // the profile as it was when the run started
  TFBServParams ServerParams;  // the detected server, as it was at the start
  platform::Platform& platform;
  FrontEnd& front;
  UpdateContext Context = {};
  bool RolledBack = false;  // set when the run enters its rollback
  // The first log entry that could not be written while the run restored
  // the product or brought the database online, steps that go on whatever
  // happens to the log; the run shows it once at its end.
  std::string LogFailure = {};
  // The run's journal as last written; empty until the working folder
  // exists (update_journal.h, run_journal.h).
  std::optional<JournalRecord> Journal = {};
};

}  // namespace updater

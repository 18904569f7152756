/*
 * Builds the context of one run from the typed product folder. InitUpdateContext expands the
 * folder to a full path and checks that it exists on a fixed or removable drive, then derives the
 * part folders, the time-stamped working folders, the database connect string and the two part
 * flags. SetProductFolders must run before SetWorkingFolders, because the working folders are
 * joined below ProgramPath. Each log line also pumps the front end's pending messages.
 */
#include "engine/update_run.h"

#include "common/failures.h"
#include "fsutil/uWexrRout.h"
#include "platform/name_case.h"
#include "platform/paths.h"

namespace updater {
namespace {

using platform::JoinPath;

// Concatenates six two-digit fields in the order day, month, year, hour, minute, second, which
// gives the header's ddmmyyhhnnss layout.
std::string FormatTimeStamp(const platform::LocalTime& t) {
  return TwoDigitText(t.day) + TwoDigitText(t.month) + TwoDigitText(t.year) + TwoDigitText(t.hour) +
         TwoDigitText(t.minute) + TwoDigitText(t.second);
}

void Log(FrontEnd& front, const std::string& line) {
  front.log.SaveExceptionToLog(line);
  // The pump runs after every line, so the front end can show each line while the run continues.
  front.pump.ProcessMessages();
}

}  // namespace

std::string SpelledPath(platform::FileSystem& files, const std::string& folder,
                        const std::string& name) {
  // When the folder cannot be listed, the loop is skipped and the name falls through as given.
  // Otherwise the first entry that matches without regard to case wins.
  if (auto entries = files.ListFolder(folder)) {
    for (const platform::FolderEntry& entry : *entries) {
      if (platform::NamesEqualIgnoringCase(entry.name, name)) return JoinPath(folder, entry.name);
    }
  }
  // Reached when no entry matches, or when the listing failed.
  return JoinPath(folder, name);
}

void SetTimeStamp(UpdateContext& context, const platform::LocalTime& time) {
  SetWorkingFolders(context, FormatTimeStamp(time));
}

void SetProductFolders(UpdateContext& context, const std::string& program_path) {
  // For example, "C:\App" gives ProgramDir "C:\App\Program" and DbDataDir "C:\App\DB_Data".
  context.ProgramPath = program_path;
  context.ProgramDir = JoinPath(program_path, "Program");
  context.DbDataDir = JoinPath(program_path, "DB_Data");
}

void SetWorkingFolders(UpdateContext& context, const std::string& stamp) {
  context.TimeStamp = stamp;
  // For example, stamp "050324101500" gives TmpDir ProgramPath\Tmp$050324101500, with New and Old
  // below it.
  context.TmpDir = JoinPath(context.ProgramPath, kWorkingFolderPrefix + context.TimeStamp);
  context.NewDir = JoinPath(context.TmpDir, "New");
  context.OldDir = JoinPath(context.TmpDir, "Old");
  context.OldProgramDir = JoinPath(context.OldDir, "Program");
  context.OldDbDataDir = JoinPath(context.OldDir, "DB_Data");
  context.OldOtherDir = JoinPath(context.OldDir, "Other");
}

UpdateContext InitUpdateContext(const std::string& product_folder, const ProjectProfile& profile,
                                platform::Platform& platform, FrontEnd& front) {
  Log(front, "Инициализация переменных...");
  UpdateContext context;
  // A text that cannot be expanded (an empty one) stays as typed and fails
  // the existence test below.
  platform::Result<std::string> full_path = platform.files.FullPath(product_folder);
  // A failed expansion keeps the typed text, so the error message names what the operator typed.
  SetProductFolders(context, full_path.ok() ? full_path.value() : product_folder);

  if (!platform.files.FolderExists(context.ProgramPath)) {
    throw UpdateFailure("Путь к обновляемой программе \"" + context.ProgramPath + "\" не найден!");
  }
  const platform::DriveType drive_type =
      platform.volumes.DriveTypeOf(platform.volumes.DriveRoot(context.ProgramPath));
  // Any drive type other than removable or fixed is refused, and this check runs before any
  // working folder is derived.
  if (drive_type != platform::DriveType::kRemovable && drive_type != platform::DriveType::kFixed) {
    throw UpdateFailure("Путь к обновляемой программе \"" + context.ProgramPath +
                        "\" не является локальным!");
  }

  SetTimeStamp(context, platform.clock.Now());
  // The connect string carries the file name as it is spelled in DB_Data, not as the profile
  // spells it.
  context.DbConnectString =
      profile.ServerPrefix + SpelledPath(platform.files, context.DbDataDir, profile.DatabaseFile);
  // The two flags are tested independently, so either or both may be false.
  context.HasClientPart = platform.files.FileExists(JoinPath(context.ProgramDir, profile.ExeFile));
  context.HasServerPart =
      platform.files.FileExists(JoinPath(context.DbDataDir, profile.DatabaseFile));

  Log(front, "Завершена инициализация переменных");
  return context;
}

}  // namespace updater

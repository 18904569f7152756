#include "engine/uUpdate_steps.h"

#include "common/failures.h"
#include "firebird/uIBEScript.h"
#include "fsutil/folder_tree.h"
#include "platform/paths.h"

namespace updater::update_steps {
namespace {

constexpr char kAdmnPasswordHint[] = "Вероятно, неправильно задан пароль пользователя ADMN!";

const char* UserName(DbUser user) { return user == DbUser::kAdmn ? "ADMN" : "SYSDBA"; }

const std::string& Password(const UpdateRun& run, DbUser user) {
  return user == DbUser::kAdmn ? run.Request.AdmnPassword : run.Request.SysdbaPassword;
}

}  // namespace

void Log(UpdateRun& run, const std::string& entry) {
  run.front.log.SaveExceptionToLog(entry);
  run.front.pump.ProcessMessages();
}

void LogSafely(UpdateRun& run, const std::string& entry) noexcept {
  try {
    run.front.log.SaveExceptionToLog(entry);
  } catch (...) {
    // The entry is on the screen; the file missed it. What the caller does
    // next matters more than the file: the failure is kept for the end.
    try {
      if (run.LogFailure.empty()) run.LogFailure = FailureMessage(std::current_exception());
    } catch (...) {
      // Out of memory while keeping the text: nothing more can be done here.
    }
  }
  try {
    run.front.pump.ProcessMessages();
  } catch (...) {
    // Letting the window repaint is a courtesy; the step goes on without it.
  }
}

std::string NewFile(const UpdateRun& run, const std::string& name) {
  return platform::JoinPath(run.Context.NewDir, name);
}

void ShutdownDatabase(UpdateRun& run) {
  updater::ShutdownDatabase(run.Profile.ClientLibrary, run.Context.DbConnectString, "SYSDBA",
                            run.Request.SysdbaPassword, run.platform);
}

void BringDatabaseOnline(UpdateRun& run) {
  updater::BringDatabaseOnline(run.Profile.ClientLibrary, run.Context.DbConnectString, "SYSDBA",
                               run.Request.SysdbaPassword, run.platform);
}

namespace {

ScriptLogin LoginOf(const UpdateRun& run, DbUser user, const std::string& charset) {
  return ScriptLogin{.client_library = run.Profile.ClientLibrary,
                     .database_name = run.Context.DbConnectString,
                     .user_name = UserName(user),
                     .password = Password(run, user),
                     .charset = charset,
                     .role = ""};
}

void RunScriptFileTo(UpdateRun& run, DbUser user, const std::string& charset,
                     const std::string& name, LogView* view, LoadProgressView* progress) {
  updater::RunScriptFile(LoginOf(run, user, charset), NewFile(run, name),
                         {.log_view = view, .pump = run.front.pump, .progress = progress},
                         run.platform);
}

}  // namespace

void RunScriptFile(UpdateRun& run, DbUser user, const std::string& charset, const std::string& name,
                   bool echo, LoadProgressView* progress) {
  RunScriptFileTo(run, user, charset, name, echo ? run.Request.ScriptLogView : nullptr, progress);
}

void RunScriptFileInto(UpdateRun& run, DbUser user, const std::string& charset,
                       const std::string& name, LogView& lines) {
  RunScriptFileTo(run, user, charset, name, &lines, nullptr);
}

void RunScriptText(UpdateRun& run, DbUser user, const std::string& charset,
                   const std::string& text) {
  updater::RunScriptText(LoginOf(run, user, charset), text,
                         {.log_view = run.Request.ScriptLogView, .pump = run.front.pump},
                         run.platform);
}

void TestAdmnPassword(UpdateRun& run, const std::string& charset) {
  try {
    RunScriptText(run, DbUser::kAdmn, charset, "SET SQL DIALECT 3; ");
  } catch (const UpdateFailure& failure) {
    throw UpdateFailure(std::string(kAdmnPasswordHint) + "\r\r" + failure.Message());
  }
}

void StopService(UpdateRun& run) { StopFirebirdService(run.ServerParams, false, run.platform); }

void StartService(UpdateRun& run) { StartFirebirdService(run.ServerParams, false, run.platform); }

void CopyFileOrFail(UpdateRun& run, const std::string& source, const std::string& target) {
  platform::Status copied = CopyFileOverwriteStatus(run.platform, source, target);
  // On the disk before the run goes on: each copy is a file installed or
  // the backup of one about to be replaced, and the journal will soon say so.
  if (copied) copied = run.platform.files.FlushToDisk(target);
  if (!copied) {
    throw UpdateFailure("Невозможно скопировать файл " + source + " в " + target + "!\r" +
                        copied.error().Describe());
  }
}

void WriteFileOrFail(UpdateRun& run, const std::string& path, const std::string& content) {
  if (platform::Status written = run.platform.files.WriteFile(path, content); !written) {
    throw UpdateFailure("Невозможно записать файл " + path + "!\r" + written.error().Describe());
  }
}

}  // namespace updater::update_steps

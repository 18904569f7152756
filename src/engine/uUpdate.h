// The update run's driver: the phases it calls, in order, and the driver
// that takes the product from its installed state to the new version, or
// back. The run's own types are in update_run.h.
#pragma once

#include <optional>
#include <string>

#include "common/failures.h"
#include "engine/update_run.h"

namespace updater {

// What the staging phase tells the driver as it goes. The driver keeps the
// run's journal (run_journal.h) and writes it at each of these points; the
// phase itself knows nothing of the journal.
class StagingMilestones {
 public:
  virtual ~StagingMilestones() = default;
  // The working folders TmpDir, NewDir and OldDir exist, still empty.
  virtual void WorkingFoldersMade(UpdateRun& run) = 0;
  // The payload is unpacked; the backup of the installed parts begins.
  virtual void BackupBegins(UpdateRun& run) = 0;
  // The backup holds every installed part whole, and is on the disk.
  virtual void BackupOnDisk(UpdateRun& run) = 0;
};

// The staging phase failed after it began to make the working folder, and
// removed that folder again; `NotRemoved` says why it could not, when it
// could not. The message is the failure's own. The driver adds both to the
// text the run ends with should the database then fail to come online.
class WorkingFolderFailure : public UpdateFailure {
 public:
  WorkingFolderFailure(const std::string& message, std::optional<std::string> not_removed)
      : UpdateFailure(message), NotRemoved(std::move(not_removed)) {}
  std::optional<std::string> NotRemoved;
};

// The phases the driver calls, in the order it calls them. A phase fails by
// raising UpdateFailure (or SilentAbort, where the operator declined); the
// two closing ones return what went wrong instead, as they go on whatever
// happens.
class UpdatePhases {
 public:
  virtual ~UpdatePhases() = default;

  // Attached users or the server stop warning, database shutdown, service
  // stop, free-space check and service start. When the restart or the check
  // fails, the database is brought online again before the failure is
  // raised.
  virtual void PrepareServer(UpdateRun& run) = 0;

  // Lock check, working folders, payload, backup of the installed parts,
  // telling `milestones` as it passes them. A failure once the working
  // folder is begun is a WorkingFolderFailure.
  virtual void StageAndBackup(UpdateRun& run, StagingMilestones& milestones) = 0;

  // The database rebuilt in UTF8 with the customer's data carried over.
  virtual void RebuildDatabase(UpdateRun& run) = 0;

  // Metadata, privileges and the server function library of the new version.
  virtual void UpdateServerPart(UpdateRun& run) = 0;

  // The new program and its help file.
  virtual void UpdateClientPart(UpdateRun& run) = 0;

  // Puts both installed parts back from the backup after `failure_message`
  // stopped the update proper. Returns the message the run fails with when
  // a file could not be put back; nullopt when both parts are back. Never
  // raises for a file; its log entries go on whatever the log does.
  virtual std::optional<std::string> RollBack(UpdateRun& run,
                                              const std::string& failure_message) = 0;

  // Removes the unpacked payload; a failure is logged, not raised.
  virtual void RemovePayloadFolder(UpdateRun& run) = 0;

  // The closing action: brings the database online. Returns the failure
  // with the operator's instructions when it could not; nullopt when the
  // database is online.
  virtual std::optional<std::string> BringDatabaseOnlineAtEnd(UpdateRun& run) = 0;
};

// The phases as the product runs them, on the platform and the front end
// of the run. Each phase lives in a file of its own: uUpdate_server.cc,
// uUpdate_staging.cc, uUpdate_database.cc, uUpdate_client.cc and
// uUpdate_completion.cc.
class ProductUpdatePhases final : public UpdatePhases {
 public:
  void PrepareServer(UpdateRun& run) override;
  void StageAndBackup(UpdateRun& run, StagingMilestones& milestones) override;
  void RebuildDatabase(UpdateRun& run) override;
  void UpdateServerPart(UpdateRun& run) override;
  void UpdateClientPart(UpdateRun& run) override;
  std::optional<std::string> RollBack(UpdateRun& run, const std::string& failure_message) override;
  void RemovePayloadFolder(UpdateRun& run) override;
  std::optional<std::string> BringDatabaseOnlineAtEnd(UpdateRun& run) override;
};

// How one run ended, for the front end's outcome display and its failure
// handler.
struct UpdateOutcome {
  enum class End {
    kSucceeded,  // the new version is installed
    kAbandoned,  // a silent abort: the operator declined; nothing to show
    kFailed,     // the run failed; Message says why
  };
  End end = End::kSucceeded;
  // The run entered its rollback (the window's RolledBack flag).
  bool RolledBack = false;
  // kFailed: the failure's message, which the front end logs and shows;
  // empty when the run rolled back and logged everything itself.
  std::string Message;
};

// What the front end's outcome display shows in its caption area when the
// run ended as `outcome` (lines separated by single CR characters): the
// success caption, the rolled-back one, or the interrupted one of
// uUpdate.cc's message table.
std::string OutcomeCaption(const UpdateOutcome& outcome);

// The log entry of the outcome display after a successful run.
inline constexpr char kUpdateSucceededLogEntry[] =
    "Обновление прошло успешно. Завершите работу с программой.";

// The rollback with the journal around it, as the driver and the recovery
// of an interrupted run both take it: the journal's kRollback entered (a
// journal that cannot be written is logged, not waited for), run.RolledBack
// set, phases.RollBack, then the journal finished once both parts are back.
// A restore that failed leaves the journal unfinished, so that the next
// start offers the restore again. Returns what RollBack returns.
std::optional<std::string> RollBackWithJournal(UpdateRun& run, UpdatePhases& phases,
                                               const std::string& failure_message);

// What the search for interrupted runs found and did.
struct RecoveryOutcome {
  // kSucceeded: nothing is left to recover (none found, or each restored or
  // closed); kAbandoned: the operator declined a restore; kFailed: a journal
  // could not be read, or a restore or the database's online step failed.
  UpdateOutcome outcome;
  int found = 0;  // unfinished journals found
};

// Looks in the product folder for working folders Tmp$<stamp> whose journal
// (update_journal.h) says that their run never ended: a crash, a kill or a
// power loss cut it short. For each, with the product folder's lock held:
// a run that never completed its backup changed nothing, and its journal is
// finished with a log line; otherwise the operator is told what was cut
// short and when, and asked whether to restore the previous version. Yes:
// the run's own rollback (RollBackWithJournal: both parts from the backup,
// Old\Other restored), the Firebird service started when the run left it
// stopped, and the database brought online, then the journal
// finished; No: everything is left as it is (kAbandoned). A journal that
// cannot be read or names another product folder, and a backup that lacks
// a part the restore would empty, are reported (kFailed) with nothing
// touched, never guessed at. Never throws.
RecoveryOutcome RecoverInterruptedUpdates(const UpdateRequest& request,
                                          const ProjectProfile& profile,
                                          const TFBServParams& server_params,
                                          platform::Platform& platform, FrontEnd& front,
                                          UpdatePhases& phases);

// The update run. Never throws: every way it can end is in the outcome.
// An interrupted earlier run is recovered first (RecoverInterruptedUpdates);
// when that does not succeed, its outcome is the run's. The driver alone
// enters the journal's phases (through StagingMilestones while staging) and
// puts the failure text together.
// Phases fail by raising UpdateFailure or SilentAbort; any other exception
// that escapes a phase ends the run as kFailed with its text.
UpdateOutcome RunUpdate(const UpdateRequest& request, const ProjectProfile& profile,
                        const TFBServParams& server_params, platform::Platform& platform,
                        FrontEnd& front, UpdatePhases& phases);

}  // namespace updater

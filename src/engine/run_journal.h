// The run's journal as the driver keeps it (the file itself is
// update_journal.h): begun in the fresh working folder, written again at
// each phase the driver enters, finished when nothing is left to recover.
// Only the driver (uUpdate.cc) and the recovery of an interrupted run
// (uUpdate_recovery.cc) write it; the phases do not.
#pragma once

#include "engine/uUpdate.h"
#include "engine/update_journal.h"
#include "engine/update_run.h"

namespace updater {

// The run's journal begun in its fresh working folder: the parts found, the
// backup not yet complete, the phase kStaging. Raises UpdateFailure with
// kJournalNotWritten's text (run_journal.cc), the path and the system's
// text when it cannot be written: a run that could not be found again after
// a crash must not change the product.
void BeginJournal(UpdateRun& run);

// The journal written again with `phase` entered, and with the backup
// complete once `backup_complete` is set. Nothing happens before
// BeginJournal. Raises as BeginJournal does.
void EnterJournalPhase(UpdateRun& run, JournalPhase phase, bool backup_complete = false);

// The run has ended and nothing is left to recover: the journal is removed,
// or marked finished when it cannot be removed; when that fails too, the
// failure is logged (LogSafely). Never throws.
void FinishJournal(UpdateRun& run) noexcept;

// The staging phase's milestones written into the journal: begun when the
// working folders are made, kBackup when the backup begins, and the backup
// complete once it is on the disk.
class JournalMilestones final : public StagingMilestones {
 public:
  void WorkingFoldersMade(UpdateRun& run) override;
  void BackupBegins(UpdateRun& run) override;
  void BackupOnDisk(UpdateRun& run) override;
};

}  // namespace updater

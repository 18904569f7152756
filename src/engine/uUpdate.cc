#include "engine/uUpdate.h"

#include "common/failures.h"
#include "common/run_then_always.h"
#include "engine/run_journal.h"
#include "engine/uUpdate_lock.h"
#include "engine/uUpdate_steps.h"
#include "fsutil/uWexrRout.h"

namespace updater {
namespace {

// The message table of the driver.
constexpr char kSucceededCaption[] = "Обновление прошло успешно.\rЗавершите работу с программой.";
constexpr char kRolledBackCaption[] = "Обновление прошло с ошибками!\rОткат изменений завершен.";
constexpr char kInterruptedCaption[] = "Обновление прервано!";
constexpr char kAdmnPasswordMissing[] = "Не задан пароль пользователя ADMN!";

// "КЛИЕНТСКАЯ и СЕРВЕРНАЯ части", "КЛИЕНТСКАЯ часть", "СЕРВЕРНАЯ часть" or
// empty, after the parts found.
std::string PartsWording(const UpdateContext& context) {
  if (context.HasClientPart && context.HasServerPart) return "КЛИЕНТСКАЯ и СЕРВЕРНАЯ части";
  if (context.HasClientPart) return "КЛИЕНТСКАЯ часть";
  if (context.HasServerPart) return "СЕРВЕРНАЯ часть";
  return {};
}

// The update proper, from the staging to the removal of the payload, with
// the journal's phases entered on the way. Returns the outcome when the new
// version is installed, or when a failure was shown and rolled back;
// raises when staging fails. `failures` gets the text the run ends with
// should the closing online step fail as well.
UpdateOutcome InstallNewVersion(UpdateRun& run, UpdatePhases& phases, std::string& failures) {
  const UpdateContext& context = run.Context;
  JournalMilestones milestones;
  try {
    phases.StageAndBackup(run, milestones);
  } catch (const WorkingFolderFailure& failure) {
    failures = AppendErrorText(failures, failure.Message());
    if (failure.NotRemoved) failures = AppendErrorText(failures, *failure.NotRemoved);
    throw;
  }
  try {
    if (context.HasServerPart) {
      EnterJournalPhase(run, JournalPhase::kDatabase);
      phases.RebuildDatabase(run);
      EnterJournalPhase(run, JournalPhase::kServerPart);
      phases.UpdateServerPart(run);
    }
    if (context.HasClientPart) {
      EnterJournalPhase(run, JournalPhase::kClientPart);
      phases.UpdateClientPart(run);
    }
  } catch (...) {
    const std::string message = FailureMessage(std::current_exception());
    run.front.prompt.ShowError(message);
    // Shown and logged: the run fails without a message of its own, unless
    // the restore failed too.
    const std::optional<std::string> not_restored = RollBackWithJournal(run, phases, message);
    failures = not_restored.value_or("");
    return UpdateOutcome{.end = UpdateOutcome::End::kFailed, .Message = failures};
  }
  phases.RemovePayloadFolder(run);
  // The new version is installed: a crash from here on leaves nothing to
  // undo, only the database to bring online (the Service menu does it).
  FinishJournal(run);
  return {};
}

// The run itself: the outcome of the update proper, or a failure raised.
UpdateOutcome Update(UpdateRun& run, UpdatePhases& phases) {
  FrontEnd& front = run.front;
  const UpdateRequest& request = run.Request;
  run.Context = InitUpdateContext(request.ProductFolder, run.Profile, run.platform, front);
  const UpdateContext& context = run.Context;

  const std::string parts = PartsWording(context);
  if (parts.empty()) {
    throw UpdateFailure("В каталоге \"" + request.ProductFolder +
                        "\" не обнаружено ни КЛИЕНТСКОЙ, ни СЕРВЕРНОЙ частей программы \"" +
                        request.ProjectCode + "\"");
  }
  // Held until the run has ended, however it ends: a second updater on the
  // same folder must not act while this run changes it.
  const ProductFolderLock lock =
      ProductFolderLock::Take(run.platform, context.ProgramPath, request.ProductFolder);

  const PromptAnswer answer = front.prompt.AskYesNoFocusNo(
      "В указанном каталоге: \"" + request.ProductFolder + "\" - обнаружены " + parts +
      " программы \"" + request.ProjectCode + "\"\rПродолжить обновление?");
  if (answer != PromptAnswer::Yes) throw SilentAbort();

  if (request.ProjectCode == "Marlix" && context.HasServerPart && request.AdmnPassword.empty()) {
    throw UpdateFailure(kAdmnPasswordMissing);
  }

  if (context.HasServerPart) phases.PrepareServer(run);

  // Staging, the update proper and the clean-up run under one guard: whatever
  // happens in them, the database is brought online afterwards, and a
  // failure to do so is the run's failure, with everything gone wrong before.
  std::string failures;
  return RunThenAlways(
      [&] { return InstallNewVersion(run, phases, failures); },
      [&] {
        if (!context.HasServerPart) return;
        if (const std::optional<std::string> not_online = phases.BringDatabaseOnlineAtEnd(run)) {
          throw UpdateFailure(AppendErrorText(failures, *not_online));
        }
      });
}

}  // namespace

std::optional<std::string> RollBackWithJournal(UpdateRun& run, UpdatePhases& phases,
                                               const std::string& failure_message) {
  try {
    EnterJournalPhase(run, JournalPhase::kRollback);
  } catch (...) {
    // The journal still names the phase that failed, which leads to the
    // same restore.
    update_steps::LogSafely(run, FailureMessage(std::current_exception()));
  }
  run.RolledBack = true;
  std::optional<std::string> not_restored = phases.RollBack(run, failure_message);
  if (!not_restored) FinishJournal(run);
  return not_restored;
}

UpdateOutcome RunUpdate(const UpdateRequest& request, const ProjectProfile& profile,
                        const TFBServParams& server_params, platform::Platform& platform,
                        FrontEnd& front, UpdatePhases& phases) {
  // An earlier run cut short is dealt with before this one begins.
  const RecoveryOutcome recovery =
      RecoverInterruptedUpdates(request, profile, server_params, platform, front, phases);
  if (recovery.outcome.end != UpdateOutcome::End::kSucceeded) return recovery.outcome;

  UpdateRun run{.Request = request,
                .Profile = profile,
                .ServerParams = server_params,
                .platform = platform,
                .front = front};
  UpdateOutcome outcome;
  try {
    outcome = Update(run, phases);
  } catch (const SilentAbort&) {
    outcome.end = UpdateOutcome::End::kAbandoned;
  } catch (...) {
    outcome.end = UpdateOutcome::End::kFailed;
    outcome.Message = FailureMessage(std::current_exception());
  }
  outcome.RolledBack = run.RolledBack;
  if (!run.LogFailure.empty()) {
    // The restore and the closing step went on without their log entries;
    // the operator learns of it here, once.
    try {
      front.prompt.ShowError(run.LogFailure);
    } catch (...) {
      // A front end that cannot show a box has nowhere else to put it: the
      // outcome is what matters now.
    }
  }
  return outcome;
}

std::string OutcomeCaption(const UpdateOutcome& outcome) {
  if (outcome.end == UpdateOutcome::End::kSucceeded) return kSucceededCaption;
  if (outcome.RolledBack) return kRolledBackCaption;
  return kInterruptedCaption;
}

}  // namespace updater

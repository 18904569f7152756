/*
 * Runs the update and the recovery from the terminal. UpdateCommand builds a copy of the platform
 * whose clock is a PauseCountingClock, so the run's sleeps pass through it. It hands the product's
 * phases to RunUpdate wrapped in TimedPhases, which records each phase's wall time and fixed
 * pauses as the phase ends. After the run come the outcome caption, the success log entry and the
 * PhaseTimesText table, in that order; only then is the outcome turned into SilentAbort or
 * UpdateFailure. RecoverCommand runs with untimed phases and raises the same way.
 */
#include "ui/console/console_update.h"

#include <cstdio>

#include "common/failures.h"
#include "firebird/uFbService.h"
#include "firebird/uIBEScript.h"

namespace updater::console {
namespace {

// Seconds with one decimal after a comma: 48213 ms gives "48,2".
std::string Seconds(uint64_t ms) {
  // Rounds to the nearest tenth: 48213 + 50 = 48263, / 100 = 482 tenths, printed as "48,2"; 949 ms
  // gives "0,9" and 950 ms gives "1,0".
  const uint64_t tenths = (ms + 50) / 100;
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}

}  // namespace

void PauseCountingClock::Sleep(uint32_t milliseconds) {
  // Only sleeps of exactly these two lengths are counted as pauses; a wait of any other length is
  // passed on uncounted, but it is still slept.
  if (milliseconds == kSettleAfterStopMs || milliseconds == kShutdownSettleMs) {
    paused_ms_ += milliseconds;
  }
  clock_.Sleep(milliseconds);
}

template <typename Phase>
auto TimedPhases::Timed(const char* name, Phase phase) {
  // Both readings are taken before the phase runs, so the differences taken in the destructor
  // cover exactly this phase.
  const uint64_t started = clock_.MonotonicMs();
  const uint64_t paused = clock_.PausedMs();
  // Recorded however the phase ends: a failed phase took its time too.
  struct Record {
    TimedPhases& self;
    const char* name;
    uint64_t started, paused;
    // Runs when `record` leaves scope, after phase() has produced its result or while an exception
    // passes through, so times_ gets one entry per phase call, in call order.
    ~Record() {
      self.times_.push_back(
          PhaseTime{name, self.clock_.MonotonicMs() - started, self.clock_.PausedMs() - paused});
    }
  } record{*this, name, started, paused};
  return phase();
}

void TimedPhases::PrepareServer(UpdateRun& run) {
  Timed("Подготовка сервера", [&] { phases_.PrepareServer(run); });
}
void TimedPhases::StageAndBackup(UpdateRun& run, StagingMilestones& milestones) {
  Timed("Блокировки, временные каталоги, резервная копия",
        [&] { phases_.StageAndBackup(run, milestones); });
}
void TimedPhases::RebuildDatabase(UpdateRun& run) {
  Timed("Формирование базы UTF8", [&] { phases_.RebuildDatabase(run); });
}
void TimedPhases::UpdateServerPart(UpdateRun& run) {
  Timed("Обновление серверной части", [&] { phases_.UpdateServerPart(run); });
}
void TimedPhases::UpdateClientPart(UpdateRun& run) {
  Timed("Обновление клиентской части", [&] { phases_.UpdateClientPart(run); });
}
std::optional<std::string> TimedPhases::RollBack(UpdateRun& run,
                                                 const std::string& failure_message) {
  return Timed("Откат изменений", [&] { return phases_.RollBack(run, failure_message); });
}
void TimedPhases::RemovePayloadFolder(UpdateRun& run) {
  Timed("Удаление временной папки", [&] { phases_.RemovePayloadFolder(run); });
}
std::optional<std::string> TimedPhases::BringDatabaseOnlineAtEnd(UpdateRun& run) {
  return Timed("Перевод базы данных в многопользовательский режим",
               [&] { return phases_.BringDatabaseOnlineAtEnd(run); });
}

std::string PhaseTimesText(const std::vector<PhaseTime>& times) {
  std::string text = "Время этапов, с (в скобках: из них фиксированные паузы):\n";
  uint64_t total = 0;
  uint64_t paused = 0;
  for (const PhaseTime& time : times) {
    // A phase of 20000 ms that held one 15000 ms service-stop pause prints as "20,0 (15,0)".
    text +=
        "  " + time.name + ": " + Seconds(time.elapsed_ms) + " (" + Seconds(time.paused_ms) + ")\n";
    total += time.elapsed_ms;
    paused += time.paused_ms;
  }
  // The total is rounded once from the summed milliseconds, so it can differ by a tenth from the
  // sum of the printed lines.
  return text + "  Всего: " + Seconds(total) + " (" + Seconds(paused) + ")\n";
}

void UpdateCommand(const UpdateRequest& request, const ProjectProfile& profile,
                   const TFBServParams& server_params, platform::Platform& platform,
                   FrontEnd& front, std::ostream& out) {
  front.captions.ShowCaption("Идет обновление...");
  // Every service except the clock is the caller's own; only the clock is swapped, so that the
  // pauses are counted.
  PauseCountingClock clock(platform.clock);
  platform::Platform timed_platform{
      platform.files,     platform.volumes,   platform.registry,  platform.services,
      platform.processes, platform.libraries, platform.resources, clock};
  ProductUpdatePhases product;
  TimedPhases phases(product, clock);
  const UpdateOutcome outcome =
      RunUpdate(request, profile, server_params, timed_platform, front, phases);
  front.captions.ShowCaption(OutcomeCaption(outcome));
  if (outcome.end == UpdateOutcome::End::kSucceeded) {
    front.log.SaveExceptionToLog(kUpdateSucceededLogEntry);
  }
  // Printed before the throws below, so a failed or abandoned run still shows its timings; nothing
  // is printed when no phase ran.
  if (!phases.times().empty()) out << PhaseTimesText(phases.times()) << std::flush;
  if (outcome.end == UpdateOutcome::End::kAbandoned) throw SilentAbort();
  if (outcome.end == UpdateOutcome::End::kFailed) throw UpdateFailure(outcome.Message);
}

void RecoverCommand(const UpdateRequest& request, const ProjectProfile& profile,
                    const TFBServParams& server_params, platform::Platform& platform,
                    FrontEnd& front) {
  ProductUpdatePhases phases;
  const RecoveryOutcome recovery =
      RecoverInterruptedUpdates(request, profile, server_params, platform, front, phases);
  if (recovery.outcome.end == UpdateOutcome::End::kAbandoned) throw SilentAbort();
  if (recovery.outcome.end == UpdateOutcome::End::kFailed) {
    throw UpdateFailure(recovery.outcome.Message);
  }
  // Reached only after a recovery that neither failed nor was abandoned.
  if (recovery.found == 0) {
    front.log.SaveExceptionToLog("Прерванных обновлений в каталоге \"" + request.ProductFolder +
                                 "\" не обнаружено.");
  }
}

}  // namespace updater::console

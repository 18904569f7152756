/*
 * Tests RunUpdate's order of steps and its outcomes with faked platform, front end and phases.
 * Phase events and the front end's boxes land in one transcript, and Steps reduces that transcript
 * to a list of names to compare. Each test makes the client or server part's files, sets failures
 * or answers, calls Run and checks the outcome text, the step order, the boxes or rolled_back. The
 * same fixture may run several times in one test, so each run must start from the request and
 * flags as left by the previous one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "common/failures.h"
#include "engine/uUpdate.h"
#include "engine/uUpdate_lock.h"
#include "engine/update_journal.h"
#include "fsutil/uWexrRout.h"
#include "platform/paths.h"
#include "support/fake_platform.h"
#include "support/recording_front_end.h"
#include "support/temp_folder.h"

namespace updater {
namespace {

using platform::DriveType;
using testing::FakePlatform;
using testing::RecordingFrontEnd;
using testing::TempFolder;
using testing::Transcript;

// Phases that log their name, and fail or decline on request. The rollback and
// the closing online step keep the contract of the real ones: the rollback
// returns the restore's failure, when asked to fail; the online step returns
// its failure.
class FakePhases final : public UpdatePhases {
 public:
  explicit FakePhases(Transcript& transcript) : transcript_(transcript) {}

  std::map<std::string, std::string> fail;  // phase name -> failure message
  std::string decline;                      // phase name that raises SilentAbort
  std::string restore_failure;              // non-empty: the rollback's restore fails
  // When set, BringDatabaseOnlineAtEnd returns the text "online failed" instead of nothing.
  bool online_fails = false;
  // A failing staging fails once it has begun the working folder (a working
  // folder failure, with this text about the folder's removal when set),
  // unless it fails at the lock check, before.
  std::optional<std::string> staging_folder_not_removed;
  // When set, a failing StageAndBackup throws a plain UpdateFailure instead of a
  // WorkingFolderFailure.
  bool staging_fails_at_lock_check = false;

  // Called before the decline and failure checks, so it also runs in a phase that fails.
  std::function<void()> during;  // runs within every phase

  void PrepareServer(UpdateRun& run) override { Step("PrepareServer", run); }
  void StageAndBackup(UpdateRun& run, StagingMilestones&) override { Step("StageAndBackup", run); }
  void RebuildDatabase(UpdateRun& run) override { Step("RebuildDatabase", run); }
  void UpdateServerPart(UpdateRun& run) override { Step("UpdateServerPart", run); }
  void UpdateClientPart(UpdateRun& run) override { Step("UpdateClientPart", run); }
  void RemovePayloadFolder(UpdateRun& run) override { Step("RemovePayloadFolder", run); }

  // The failure message is written into the transcript, so tests can check what the run passed on.
  // With restore_failure set, the result is the heading joined to it by AppendErrorText.
  std::optional<std::string> RollBack(UpdateRun&, const std::string& failure_message) override {
    transcript_.events.push_back("phase: RollBack(" + failure_message + ")");
    if (restore_failure.empty()) return std::nullopt;
    return AppendErrorText("Восстановление каталогов программы завершено с ошибками",
                           restore_failure);
  }

  std::optional<std::string> BringDatabaseOnlineAtEnd(UpdateRun&) override {
    transcript_.events.push_back("phase: BringDatabaseOnlineAtEnd");
    if (!online_fails) return std::nullopt;
    return "online failed";
  }

 private:
  // Logs the phase first, so a failing phase still shows in Steps. A declined phase throws
  // SilentAbort before any failure set for the same name is looked at.
  void Step(const std::string& name, UpdateRun&) {
    transcript_.events.push_back("phase: " + name);
    if (during) during();
    if (decline == name) throw SilentAbort();
    if (const auto it = fail.find(name); it != fail.end()) {
      // Only StageAndBackup can raise a WorkingFolderFailure, carrying the optional text about the
      // folder's removal.
      if (name == "StageAndBackup" && !staging_fails_at_lock_check) {
        throw WorkingFolderFailure(it->second, staging_folder_not_removed);
      }
      throw UpdateFailure(it->second);
    }
  }

  Transcript& transcript_;
};

class RunUpdateTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: fake before ui, which uses its files and clock, and ui
  // before phases, which writes into ui.transcript.
  RunUpdateTest() : ui(fake.files, fake.clock), phases(ui.transcript) {
    ApplyDefaultProfile(fields);
    // The temporary folder is registered as a fixed drive on the fake volumes, as the run's drive
    // checks need.
    fake.volumes.AddDrive(temp.path(), DriveType::kFixed);
    product = temp.MakeFolder("Marlix");
    // The request points at the product folder, logs into ui.log and carries project code Marlix;
    // tests change single fields of it between runs.
    request = {product, "vormelduka", "admn", "Marlix", &ui.log};
  }

  // A Program/Marlix.exe file is what marks the client part as present.
  void WithClientPart() { temp.MakeFile("Marlix/Program/Marlix.exe", "exe"); }
  // A DB_Data/Marlix.fdb file is what marks the server part as present.
  void WithServerPart() { temp.MakeFile("Marlix/DB_Data/Marlix.fdb", "db"); }

  // Runs the update and tells how it ended: "ok", "silent" or "failure: <message>".
  std::string Run() {
    // Default server parameters; the fake phases never use them.
    const UpdateOutcome outcome =
        RunUpdate(request, fields.Profile, TFBServParams{}, fake.platform, ui.front, phases);
    rolled_back = outcome.RolledBack;
    return testing::OutcomeText(outcome);
  }

  // The transcript without the context's two log lines and boxes' texts cut
  // to their operation, for checking the order of what happened.
  std::vector<std::string> Steps() const {
    std::vector<std::string> out;
    for (const std::string& event : ui.transcript.events) {
      if (event.find("инициализация переменных") != std::string::npos ||
          event.find("Инициализация переменных") != std::string::npos) {
        continue;
      }
      // An event is cut at its first colon, so a box such as "ShowError: text" becomes
      // "ShowError"; an event without a colon is kept whole.
      out.push_back(event.substr(0, event.find(':')));
      // Phase events are restored in full, since cutting "phase: X" would leave only "phase".
      if (event.rfind("phase: ", 0) == 0) out.back() = event;
    }
    return out;
  }

  TempFolder temp;
  FakePlatform fake;
  RecordingFrontEnd ui;
  FakePhases phases;
  ProfileFields fields;
  std::string product;
  UpdateRequest request;
  // Starts true so a run that never sets it still shows up as clearing it.
  bool rolled_back = true;  // a previous run's flag; every run clears it first
};

TEST_F(RunUpdateTest, ClientOnlyRunSkipsEveryServerStepAndNeedsNoAdmnPassword) {
  WithClientPart();
  // With no server part, an empty ADMN password is never checked.
  request.AdmnPassword = "";
  EXPECT_EQ(Run(), "ok");
  EXPECT_EQ(Steps(),
            (std::vector<std::string>{"AskYesNoFocusNo", "phase: StageAndBackup",
                                      "phase: UpdateClientPart", "phase: RemovePayloadFolder"}));
  EXPECT_FALSE(rolled_back);
}

TEST_F(RunUpdateTest, BothPartsRunEveryPhaseInOrder) {
  WithClientPart();
  WithServerPart();
  EXPECT_EQ(Run(), "ok");
  // The closing online step comes last, after the payload folder is removed.
  EXPECT_EQ(Steps(),
            (std::vector<std::string>{
                "AskYesNoFocusNo", "phase: PrepareServer", "phase: StageAndBackup",
                "phase: RebuildDatabase", "phase: UpdateServerPart", "phase: UpdateClientPart",
                "phase: RemovePayloadFolder", "phase: BringDatabaseOnlineAtEnd"}));
}

TEST_F(RunUpdateTest, ConfirmationNamesThePartsAsTyped) {
  const struct {
    bool client, server;
    const char* wording;
  } cases[] = {{true, true, "КЛИЕНТСКАЯ и СЕРВЕРНАЯ части"},
               {true, false, "КЛИЕНТСКАЯ часть"},
               {false, true, "СЕРВЕРНАЯ часть"}};
  for (const auto& c : cases) {
    // A fresh folder per case, registered as a fixed drive, holds only the part files the case
    // asks for.
    TempFolder folder;
    fake.volumes.AddDrive(folder.path(), DriveType::kFixed);
    if (c.client) folder.MakeFile("Program/Marlix.exe");
    if (c.server) folder.MakeFile("DB_Data/Marlix.fdb");
    // Typed with a trailing delimiter: the box shows the text as typed.
    request.ProductFolder = platform::IncludeTrailingDelimiter(folder.path());
    ui.transcript.events.clear();
    // Answering No ends each run silently right after the box, so only its text is checked.
    ui.prompt.answers = {PromptAnswer::No};
    EXPECT_EQ(Run(), "silent");
    EXPECT_EQ(ui.transcript.Boxes(),
              (std::vector<std::string>{"AskYesNoFocusNo: В указанном каталоге: \"" +
                                        request.ProductFolder + "\" - обнаружены " + c.wording +
                                        " программы \"Marlix\"\rПродолжить обновление?"}));
  }
}

TEST_F(RunUpdateTest, FolderWithNeitherPartFailsBeforeAnyQuestion) {
  // No part files are made, so the run fails with no box shown at all.
  EXPECT_EQ(Run(), "failure: В каталоге \"" + product +
                       "\" не обнаружено ни КЛИЕНТСКОЙ, ни СЕРВЕРНОЙ частей программы \"Marlix\"");
  EXPECT_TRUE(ui.transcript.Boxes().empty());
}

TEST_F(RunUpdateTest, OnlyYesGoesOnAtTheConfirmation) {
  WithClientPart();
  // Cancel and Ok are treated like No: the run stops silently after the question.
  for (PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Cancel, PromptAnswer::Ok}) {
    ui.transcript.events.clear();
    ui.prompt.answers = {answer};
    EXPECT_EQ(Run(), "silent");
    EXPECT_EQ(Steps(), (std::vector<std::string>{"AskYesNoFocusNo"}));
  }
}

TEST_F(RunUpdateTest, MarlixServerPartNeedsAnAdmnPasswordAfterTheConfirmation) {
  WithServerPart();
  request.AdmnPassword = "";
  EXPECT_EQ(Run(), "failure: Не задан пароль пользователя ADMN!");
  // The password is refused after the confirmation and before any phase.
  EXPECT_EQ(Steps(), (std::vector<std::string>{"AskYesNoFocusNo"}));

  // The rule is for the exact code "Marlix" only.
  for (const char* code : {"marlix", "TESSAM"}) {
    ui.transcript.events.clear();
    request.ProjectCode = code;
    EXPECT_EQ(Run(), "ok") << code;
  }
}

TEST_F(RunUpdateTest, ServerPreparationFailureEndsTheRunWithNothingElseDone) {
  WithServerPart();
  phases.fail["PrepareServer"] = "Exception Message: service";
  EXPECT_EQ(Run(), "failure: Exception Message: service");
  // Unlike a staging failure, this one is followed by no closing online step.
  EXPECT_EQ(Steps(), (std::vector<std::string>{"AskYesNoFocusNo", "phase: PrepareServer"}));

  ui.transcript.events.clear();
  phases.fail.clear();
  phases.decline = "PrepareServer";
  EXPECT_EQ(Run(), "silent");
  EXPECT_EQ(Steps(), (std::vector<std::string>{"AskYesNoFocusNo", "phase: PrepareServer"}));
}

TEST_F(RunUpdateTest, StagingFailureKeepsItsMessageAndStillBringsTheDatabaseOnline) {
  WithServerPart();
  phases.fail["StageAndBackup"] = "Невозможно создать папку X!";
  // The staging message comes back as it was thrown, with no prefix, and no rollback runs.
  EXPECT_EQ(Run(), "failure: Невозможно создать папку X!");
  EXPECT_EQ(Steps(),
            (std::vector<std::string>{"AskYesNoFocusNo", "phase: PrepareServer",
                                      "phase: StageAndBackup", "phase: BringDatabaseOnlineAtEnd"}));
  EXPECT_FALSE(rolled_back);
}

TEST_F(RunUpdateTest, UpdateFailureIsShownThenRolledBackAndEndsWithAnEmptyMessage) {
  WithClientPart();
  WithServerPart();
  phases.fail["UpdateClientPart"] = "Невозможно определить язык программы!";
  // The message is shown in an error box first, then passed to the rollback, and the outcome's own
  // message is empty.
  EXPECT_EQ(Run(), "failure: ");
  EXPECT_EQ(Steps(),
            (std::vector<std::string>{
                "AskYesNoFocusNo", "phase: PrepareServer", "phase: StageAndBackup",
                "phase: RebuildDatabase", "phase: UpdateServerPart", "phase: UpdateClientPart",
                "ShowError", "phase: RollBack(Невозможно определить язык программы!)",
                "phase: BringDatabaseOnlineAtEnd"}));
  EXPECT_EQ(ui.transcript.Boxes().back(), "ShowError: Невозможно определить язык программы!");
  EXPECT_TRUE(rolled_back);
}

TEST_F(RunUpdateTest, FailedRestoreEndsTheRunWithTheRestoreMessage) {
  WithServerPart();
  phases.fail["RebuildDatabase"] = "Ошибка применения скрипта!";
  phases.restore_failure = "Невозможно удалить файл Y!";
  // The rollback's restore failure replaces the outcome's empty message.
  EXPECT_EQ(Run(),
            "failure: Восстановление каталогов программы завершено с ошибками\r"
            "Exception Message: Невозможно удалить файл Y!");
  EXPECT_TRUE(rolled_back);
}

TEST_F(RunUpdateTest, ClosingOnlineFailureReplacesEveryOtherOutcome) {
  WithServerPart();
  phases.online_fails = true;
  // On its own, the online failure's text comes with the "Exception Message: " prefix.
  EXPECT_EQ(Run(), "failure: Exception Message: online failed");

  // Also in place of a staging failure already on its way out, which it
  // names with the working folder's removal when that failed too; a lock
  // check failure, before any working folder, it does not name.
  phases.fail["StageAndBackup"] = "staging";
  // Texts are joined with CR, staging first and the online failure last.
  EXPECT_EQ(Run(), "failure: Exception Message: staging\rException Message: online failed");
  phases.staging_folder_not_removed = "folder kept";
  EXPECT_EQ(Run(),
            "failure: Exception Message: staging\rException Message: folder kept\r"
            "Exception Message: online failed");
  phases.staging_fails_at_lock_check = true;
  // With the lock check failure, only the online failure is left in the message.
  EXPECT_EQ(Run(), "failure: Exception Message: online failed");
}

TEST_F(RunUpdateTest, ASecondRunStartsWithRolledBackCleared) {
  WithServerPart();
  phases.fail["RebuildDatabase"] = "boom";
  EXPECT_EQ(Run(), "failure: ");
  EXPECT_TRUE(rolled_back);

  request.AdmnPassword = "";  // refused early this time
  // The second run refuses early and still reports rolled_back as false, so the flag is reset at
  // the start of each run.
  EXPECT_EQ(Run(), "failure: Не задан пароль пользователя ADMN!");
  EXPECT_FALSE(rolled_back);
}

TEST_F(RunUpdateTest, TheProductFolderIsLockedForTheWholeRunAndFreedHoweverItEnds) {
  WithClientPart();
  const std::string lock = platform::JoinPath(product, kProductFolderLockName);
  // The run's own process is registered under the same program name as the lock expects.
  fake.processes.own_pid = fake.processes.Add("Updater_Marlix");
  bool held_during_run = false;
  phases.during = [&] { held_during_run = std::filesystem::exists(testing::FsPath(lock)); };
  // An empty name means no phase fails; the other two fail after and during staging.
  for (const char* failing : {"", "UpdateClientPart", "StageAndBackup"}) {
    SCOPED_TRACE(failing);
    phases.fail.clear();
    if (*failing != '\0') phases.fail[failing] = "boom";
    held_during_run = false;
    Run();
    EXPECT_TRUE(held_during_run);
    EXPECT_FALSE(std::filesystem::exists(testing::FsPath(lock)));
  }
  // A declined confirmation also frees the lock.
  ui.prompt.answers = {PromptAnswer::No};
  EXPECT_EQ(Run(), "silent");
  EXPECT_FALSE(std::filesystem::exists(testing::FsPath(lock)));
}

TEST_F(RunUpdateTest, ASecondUpdaterOnTheSameFolderStopsBeforeAskingAnything) {
  WithClientPart();
  const uint32_t first = fake.processes.Add("Updater_Marlix");
  // A lock naming another live process of the same program, with a different process id from the
  // run's own.
  temp.MakeFile("Marlix/Updater.lock",
                "pid=" + std::to_string(first) + "\r\nprogram=Updater_Marlix\r\nstarted=x\r\n");
  fake.processes.own_pid = fake.processes.Add("Updater_Marlix");
  const std::string outcome = Run();
  // Compared as a prefix, since the message may go on past the part the test checks.
  EXPECT_EQ(outcome.rfind("failure: Обновление программы в каталоге \"" + product +
                              "\" уже выполняется другой программой обновления (процесс " +
                              std::to_string(first) + " Updater_Marlix, начато x).",
                          0),
            0u)
      << outcome;
  EXPECT_TRUE(ui.transcript.Boxes().empty());
  // The other updater's lock is left in place.
  EXPECT_TRUE(std::filesystem::exists(testing::FsPath(temp.Path("Marlix/Updater.lock"))));
}

TEST_F(RunUpdateTest, AnInterruptedEarlierRunIsDealtWithBeforeTheRunAsksAnything) {
  WithClientPart();
  WithServerPart();
  // A journal record of a run interrupted at the database phase, after its backup was complete.
  JournalRecord record;
  record.TimeStamp = "020226235959";
  record.ProgramPath = product;
  record.HasServerPart = record.HasClientPart = true;
  record.BackupComplete = true;
  record.Phase = JournalPhase::kDatabase;
  // The working folder's name ends in the record's time stamp, and its Old subfolder holds the
  // backed-up parts.
  const std::string tmp_dir = temp.MakeFolder("Marlix/Tmp$020226235959");
  temp.MakeFile("Marlix/Tmp$020226235959/Old/Program/Marlix.exe", "exe");
  temp.MakeFile("Marlix/Tmp$020226235959/Old/DB_Data/Marlix.fdb", "db");
  ASSERT_TRUE(WriteJournal(fake.files, tmp_dir, record));

  // Declined: the start stops there, before the update's own question.
  ui.prompt.answers = {PromptAnswer::No};
  EXPECT_EQ(Run(), "silent");
  const auto not_logged = [this] {
    std::vector<std::string> steps = Steps();
    // Screen events are dropped so only the boxes and phases are compared.
    std::erase(steps, "screen");
    return steps;
  };
  EXPECT_EQ(not_logged(), std::vector<std::string>{"AskYesNo"});
  // The twelve-digit time stamp is shown split into pairs with dots and colons.
  EXPECT_NE(ui.transcript.Boxes()[0].find("от 02.02.26 23:59:59"), std::string::npos);

  // Accepted: restored and brought online, then the update goes on as asked.
  ui.transcript.events.clear();
  EXPECT_EQ(Run(), "ok");
  const std::vector<std::string> steps = not_logged();
  ASSERT_GE(steps.size(), 4u);
  EXPECT_EQ(
      std::vector<std::string>(steps.begin(), steps.begin() + 4),
      (std::vector<std::string>{"AskYesNo",
                                "phase: RollBack(Обновление программы от 02.02.26 23:59:59 было "
                                "прервано на этапе \"формирование базы UTF8\".)",
                                "phase: BringDatabaseOnlineAtEnd", "AskYesNoFocusNo"}));
  // Once the interrupted run is dealt with, its journal is no longer found.
  EXPECT_FALSE(ReadJournal(fake.files, tmp_dir).found);
}

}  // namespace
}  // namespace updater

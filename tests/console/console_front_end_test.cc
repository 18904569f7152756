// The terminal front end in-process: its boxes and questions, and its
// start-up and commands on the fake platform, with a scripted terminal.
#include "ui/console/console_front_end.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <sstream>

#include "engine/run_journal.h"
#include "engine/update_fixture.h"
#include "platform/paths.h"
#include "support/fake_platform.h"
#include "support/temp_folder.h"
#include "ui/console/console_app.h"

namespace updater::console {
namespace {

// A terminal that reads the lines it was given and then reaches its end.
class ScriptedTerminal final : public Terminal {
 public:
  // The one flag answers both Interactive and OutputIsTerminal, so a test makes the terminal able
  // to answer questions and take the redrawn load bar together, or neither.
  bool interactive = false;
  std::deque<std::string> lines;
  // Counts calls to ReadSecretLine. The tests reset it to zero before each run and check how many
  // passwords were asked for without echo.
  int secret_reads = 0;

  bool Interactive() override { return interactive; }
  bool OutputIsTerminal() override { return interactive; }
  // Hands out the scripted lines in order and gives nullopt once they run out, which the prompt
  // treats as the input having ended, e.g. Cancel in the question cases.
  std::optional<std::string> ReadLine() override {
    if (lines.empty()) return std::nullopt;
    std::string line = lines.front();
    lines.pop_front();
    return line;
  }
  std::optional<std::string> ReadSecretLine() override {
    ++secret_reads;
    // Secret reads take from the same queue as plain reads, so one script covers both in order;
    // {"", "", "n"} in the ADMN test is the system password, the ADMN password, then the
    // confirmation.
    return ReadLine();
  }
};

// The environment of a test: the variables of `environment`, none else.
EnvironmentLookup LookupIn(const std::map<std::string, std::string>& environment) {
  // The lambda holds `environment` by reference, so the map must outlive the lookup. Both fixtures
  // pass their member map, and Run builds a new lookup each time, so edits made between runs are
  // seen.
  return [&environment](const std::string& name) -> std::optional<std::string> {
    const auto it = environment.find(name);
    if (it == environment.end()) return std::nullopt;
    return it->second;
  };
}

TEST(BoxText, TheCaptionThenOneTerminalLinePerLineOfTheText) {
  // "\r", "\r\n" and "\n" each end one line, and a final break adds no empty line. "А\r\rБ" keeps
  // its empty middle line and still gains a closing "\n".
  EXPECT_EQ(BoxText("Warning", "Один\rДва\r\nТри\n"), "[Warning] Один\nДва\nТри\n");
  EXPECT_EQ(BoxText("Updater_Marlix", "А\r\rБ"), "[Updater_Marlix] А\n\nБ\n");
}

// The load's bar: one terminal line redrawn in place and cleared at the
// end, the pump's signs of life held back meanwhile; nothing at all when
// the output is a pipe or a file.
TEST(TerminalCaptions, TheLoadsBarIsRedrawnOnTheTerminalAndNeverReachesAPipe) {
  // The bar text shows the field order: tables done, tables in all, rows done, rows in all;
  // `first` reads "таблиц 0 из 12, строк 9 из 120 000".
  const LoadProgress first{0, 12, 9, 120000};
  const LoadProgress last{12, 12, 120000, 120000};
  EXPECT_EQ(LoadProgressBar(first),
            "Загрузка [----------------]   0%  таблиц 0 из 12, строк 9 из 120 000");
  // The rows drive the bar, not the tables: 40 000 of 120 000 is 33%, and 16 × 40 000 / 120 000 =
  // 5.33 gives 5 hashes, where 3 tables of 12 would give 4.
  EXPECT_EQ(LoadProgressBar({3, 12, 40000, 120000}),
            "Загрузка [#####-----------]  33%  таблиц 3 из 12, строк 40 000 из 120 000");
  EXPECT_EQ(LoadProgressBar(last),
            "Загрузка [################] 100%  таблиц 12 из 12, строк 120 000 из 120 000");
  // With both totals zero there is no bar or percentage, only the two counters, and the digits are
  // still grouped by spaces.
  EXPECT_EQ(LoadProgressBar({2, 0, 1234567, 0}), "Загрузка данных: таблиц 2, строк 1 234 567");

  // The same sequence runs once with the output as a terminal and once as a pipe or file, so only
  // the `terminal` flag differs.
  for (const bool terminal : {true, false}) {
    testing::FakeClock clock;
    std::ostringstream out;
    std::ostringstream signs;
    ProgressPump pump(clock, signs, 10000);
    TerminalCaptions captions(out, terminal, pump);
    captions.ShowCaption("Идет обновление...");
    const std::string caption = out.str();
    // The pump starts timing its quiet stretch here, just after the caption.
    pump.ProcessMessages();
    for (const LoadProgress& figures : {first, last}) {
      // Two 6000 ms steps come to 12 000 ms, past the 10 000 ms interval. A pipe therefore gets a
      // sign of life, and the empty `signs` on a terminal shows the bar held it back.
      clock.Advance(6000);
      captions.ShowLoadProgress(figures);
      pump.ProcessMessages();
    }
    // Clears the bar's line. On a pipe, where no bar was drawn, it writes nothing.
    captions.EndLoadProgress();
    EXPECT_EQ(caption, "** Идет обновление...\n");
    if (terminal) {
      // Cleared over the width of the longest line, 75 characters.
      EXPECT_EQ(out.str(), caption + "\r" + LoadProgressBar(first) + "\r" + LoadProgressBar(last) +
                               "\r" + std::string(75, ' ') + "\r");
      EXPECT_EQ(signs.str(), "");
    } else {
      // On a pipe only the caption line reaches `out`; both LoadProgress updates are dropped.
      EXPECT_EQ(out.str(), caption);
      EXPECT_NE(signs.str(), "");  // the signs of life instead
    }
  }
}

// Trace: calls at 0, 9999 and 10 000 ms make a 10 s stretch of 3 steps, which is shown. The call
// at 15 000 is dropped by LineShown. Calls at 25 000 and 35 000 make the second line, with 2
// steps.
TEST(ProgressPump, ShowsAQuietStretchOncePerIntervalAndStartsAgainAfterALogLine) {
  testing::FakeClock clock;
  std::ostringstream progress;
  ProgressPump pump(clock, progress, 10000);
  pump.ProcessMessages();
  clock.Advance(9999);
  pump.ProcessMessages();
  clock.Advance(1);
  pump.ProcessMessages();
  clock.Advance(5000);
  pump.ProcessMessages();
  // A shown log line ends the quiet stretch, so the step counted at 15 000 ms is never reported.
  pump.LineShown();
  clock.Advance(10000);
  pump.ProcessMessages();  // the quiet stretch starts here
  clock.Advance(10000);
  pump.ProcessMessages();
  EXPECT_EQ(progress.str(), "... выполняется: 10 с, шагов: 3\n... выполняется: 10 с, шагов: 2\n");
}

class TerminalPromptTest : public ::testing::Test {
 protected:
  // Every prompt built here shares the fixture's streams and terminal, and its own caption
  // "Обновление" labels the notice and failure boxes.
  TerminalPrompt Prompt(Answering answering) {
    return TerminalPrompt(out, err, terminal, answering, "Обновление");
  }

  std::ostringstream out;
  std::ostringstream err;
  ScriptedTerminal terminal;
};

// Warning, information and notice go to `out`; error and failure go to `err`. None of them reads a
// line, so the one scripted line is still there at the end.
TEST_F(TerminalPromptTest, BoxesWithOneButtonArePrintedWithoutWaiting) {
  TerminalPrompt prompt = Prompt(Answering::kAsk);
  terminal.lines = {"not for the boxes"};
  EXPECT_EQ(prompt.ShowWarning("w"), PromptAnswer::Ok);
  EXPECT_EQ(prompt.ShowInformation("i"), PromptAnswer::Ok);
  EXPECT_EQ(prompt.ShowNotice("n"), PromptAnswer::Ok);
  EXPECT_EQ(prompt.ShowError("e"), PromptAnswer::Ok);
  prompt.ShowFailure("f.");
  EXPECT_EQ(out.str(), "[Warning] w\n[Information] i\n[Обновление] n\n");
  EXPECT_EQ(err.str(), "[Error] e\n[Обновление] f.\n");
  EXPECT_EQ(terminal.lines.size(), 1u);
}

TEST_F(TerminalPromptTest, QuestionsReadAnswersUntilOneFitsAndTheEndCancels) {
  TerminalPrompt prompt = Prompt(Answering::kAsk);
  const struct {
    std::vector<std::string> typed;
    bool focus_no;
    PromptAnswer answer;
  } cases[] = {
      {{""}, false, PromptAnswer::Yes},  // Enter: the focused Yes
      {{""}, true, PromptAnswer::No},    // Enter: the focused No
      {{"perhaps", " Да "}, true, PromptAnswer::Yes},
      {{"NO"}, false, PromptAnswer::No},
      {{"нет"}, false, PromptAnswer::No},
      {{"y"}, true, PromptAnswer::Yes},
      {{}, false, PromptAnswer::Cancel},  // the input ended: closed without a button
  };
  // Each case replaces the script and must use up every typed line: a rejected answer such as
  // "perhaps" is read and the question is asked again.
  for (const auto& c : cases) {
    terminal.lines.assign(c.typed.begin(), c.typed.end());
    const PromptAnswer answer =
        c.focus_no ? prompt.AskYesNoFocusNo("Продолжить?") : prompt.AskYesNo("Продолжить?");
    EXPECT_EQ(answer, c.answer) << (c.typed.empty() ? "<end>" : c.typed.back());
    EXPECT_TRUE(terminal.lines.empty());
  }
  // AskYesNo asks under a Warning caption with Yes as the Enter answer, and AskYesNoFocusNo under
  // Information with No.
  EXPECT_NE(out.str().find("[Warning] Продолжить?\nYes/No [Yes]: "), std::string::npos);
  EXPECT_NE(out.str().find("[Information] Продолжить?\nYes/No [No]: "), std::string::npos);
}

// kYes and kNo answer at once and echo the answer with "(--answer)". The untouched "n" shows
// nothing was read, even for the focus-No question answered Yes.
TEST_F(TerminalPromptTest, TheAnswerOptionAnswersEveryQuestionWithoutReading) {
  terminal.lines = {"n"};
  TerminalPrompt yes = Prompt(Answering::kYes);
  EXPECT_EQ(yes.AskYesNoFocusNo("Обновить?"), PromptAnswer::Yes);
  TerminalPrompt no = Prompt(Answering::kNo);
  EXPECT_EQ(no.AskYesNo("Остановить?"), PromptAnswer::No);
  EXPECT_EQ(terminal.lines.size(), 1u);
  EXPECT_EQ(out.str(),
            "[Information] Обновить?\nYes/No: Yes (--answer)\n"
            "[Warning] Остановить?\nYes/No: No (--answer)\n");
}

// RunConsole over the fake platform: the executable in a folder of its own
// on a fixed drive, no server registered unless a test registers one.
class RunConsoleTest : public ::testing::Test {
 protected:
  // The executable lives in its own "bin" folder, so any log ends up under bin/Logs, which
  // LogFiles counts. The product folder's Cyrillic name puts non-ASCII paths in every run.
  RunConsoleTest() {
    fake.volumes.AddDrive(temp.path(), platform::DriveType::kFixed);
    fake.processes.own_executable = platform::JoinPath(temp.MakeFolder("bin"), "Updater_Marlix");
    product = temp.MakeFolder("Продукт");
  }

  int Run(const std::vector<std::string>& arguments) {
    return RunConsole(arguments, fake.platform, {out, err, terminal}, LookupIn(environment));
  }

  // Returns zero when the Logs folder does not exist, so a zero means the command never reached
  // the start-up that opens a log.
  size_t LogFiles() const {
    const std::filesystem::path logs = testing::FsPath(temp.Path("bin")) / "Logs";
    if (!std::filesystem::is_directory(logs)) return 0;
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(logs), {}));
  }

  testing::TempFolder temp;
  testing::FakePlatform fake;
  ScriptedTerminal terminal;
  std::map<std::string, std::string> environment;
  std::ostringstream out;
  std::ostringstream err;
  std::string product;
};

// Help, an unknown command and a database command without a usable folder all end before start-up,
// as the zero log count at the end shows.
TEST_F(RunConsoleTest, HelpAWrongCommandLineAndAMissingFolderDoNothingElse) {
  EXPECT_EQ(Run({"help"}), kExitDone);
  EXPECT_EQ(out.str().rfind("Usage: Updater_Marlix COMMAND", 0), 0u) << out.str();
  EXPECT_EQ(Run({"restart"}), kExitUsage);
  EXPECT_EQ(err.str().rfind("Updater_Marlix: unknown command \"restart\"\n\nUsage: ", 0), 0u)
      << err.str();
  // The project's default folder is a Windows path, which Linux would take
  // from the current folder: the database commands ask for one instead.
  for (const char* command : {"online", "shutdown"}) {
    // Clearing `err` lets rfind(…, 0) check that this run's message starts the stream.
    err.str("");
    EXPECT_EQ(Run({command}), kExitUsage);
    EXPECT_EQ(err.str().rfind("Updater_Marlix: give the product folder with --folder: the "
                              "project's default C:\\WEXR\\Marlix is not a full path on this "
                              "system\n\nUsage: ",
                              0),
              0u)
        << err.str();
  }
  EXPECT_EQ(LogFiles(), 0u);
}

// A folder that does not exist fails only after start-up: one log file is made, the message
// appears in `out` as a log entry after ": ", and it appears on `err` as a box.
TEST_F(RunConsoleTest, StartUpOpensTheLogAndACommandsFailureEndsOnStandardError) {
  const std::string missing = temp.Path("Нет такой");
  EXPECT_EQ(Run({"online", "--folder", missing}), kExitFailed);
  EXPECT_EQ(LogFiles(), 1u);
  const std::string message = "Путь к обновляемой программе \"" + missing + "\" не найден!";
  EXPECT_NE(out.str().find(": " + message + "\n"), std::string::npos) << out.str();
  EXPECT_EQ(err.str(), "[Updater_Marlix] " + message + "\n");
}

TEST_F(RunConsoleTest, TheSystemPasswordComesFromTheEnvironmentTheTerminalOrTheDefault) {
  temp.MakeFile("Продукт/DB_Data/Marlix.fdb", "not a database");
  const std::string blank = "[Updater_Marlix] Не задан пароль!\n";
  // The fake platform has no client library: a password gets as far as that.
  const std::string loading = "[Updater_Marlix] Невозможно загрузить клиентскую библиотеку";
  const struct {
    std::optional<std::string> variable;
    bool interactive;
    std::vector<std::string> typed;
    std::string failure;
    int secret_reads;
  } cases[] = {
      {"", false, {}, blank, 0},               // set but empty: a blank field
      {"secret", true, {}, loading, 0},        // set: never asked
      {std::nullopt, false, {}, loading, 0},   // nobody to ask: the profile's default
      {std::nullopt, true, {""}, loading, 1},  // Enter keeps the default
      {std::nullopt, true, {"  "}, blank, 1},  // blanks are no password
  };
  for (const auto& c : cases) {
    environment.clear();
    // The variable is set only when the case gives a value, so nullopt means absent while "" means
    // present and empty; these are the two cases that end differently.
    if (c.variable) environment["UPDATER_SYSTEM_PASSWORD"] = *c.variable;
    terminal.interactive = c.interactive;
    terminal.lines.assign(c.typed.begin(), c.typed.end());
    terminal.secret_reads = 0;
    err.str("");
    // Every case fails, either at the blank-password check or at loading the client library; the
    // prefix of `err` says which one was reached. The --folder option comes before the command
    // here.
    EXPECT_EQ(Run({"--folder", product, "shutdown"}), kExitFailed);
    EXPECT_EQ(err.str().rfind(c.failure, 0), 0u) << err.str();
    EXPECT_EQ(terminal.secret_reads, c.secret_reads);
  }
}

// The server is found by the ImagePath of its service registration under `root`, and the
// registered process is running. The stop must end it, as RunningNames shows.
TEST_F(RunConsoleTest, TheServiceCommandsUseTheServerDetectedAtStartUp) {
  const std::string root = platform::IncludeTrailingDelimiter(temp.MakeFolder("FB"));
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\BrenvikFireXBirdServer";
  fake.registry.SetString(key, "ImagePath",
                          root + "bin" + platform::PathDelimiter() + "fb_inet_srvmrlx.exe");
  fake.services.AddService("BrenvikFireXBirdServer", {.process_name = "fb_inet_srvmrlx.exe"},
                           platform::kServiceRunning);
  fake.processes.Add("fb_inet_srvmrlx.exe");

  EXPECT_EQ(Run({"service-stop"}), kExitDone);
  EXPECT_EQ(out.str(), "[Updater_Marlix] Служба FireBird остановлена.\n");
  EXPECT_TRUE(fake.processes.RunningNames().empty());
  EXPECT_EQ(Run({"service-start"}), kExitDone);
  EXPECT_EQ(fake.services.StateOf("BrenvikFireXBirdServer"), platform::kServiceRunning);
  EXPECT_EQ(err.str(), "");

  // A registration the detection cannot read: reported with the advice,
  // and the command then has no server to stop.
  fake.registry.SetString(key, "ImagePath", root + "bin" + platform::PathDelimiter() + "x.exe");
  // Only `out` is cleared: `err` was checked empty just above, so the expectation below covers
  // this run alone.
  out.str("");
  EXPECT_EQ(Run({"service-stop"}), kExitFailed);
  EXPECT_EQ(err.str(),
            "[Updater_Marlix] Тип сервера FB определить не удалось.\n"
            "Возможно, сервер Firebird не отвечает, поврежден или установлен\n"
            "сторонним разработчиком. Закройте Updater, перезагрузите\n"
            "компьютер и повторите запуск программы.\n\n"
            "Если ошибка повторится - обратитесь к разработчику.\n"
            "[Updater_Marlix] Невозможно остановить службу FireBird-сервера. Попробуйте "
            "перезагрузить компьютер и снова запустить приложение.\n");
  // The failed detection stopped nothing; the service is still running.
  EXPECT_EQ(fake.services.StateOf("BrenvikFireXBirdServer"), platform::kServiceRunning);
}

// UPDATER_VERSION is joined to the literals at compile time. The zero log count shows --version
// answers before start-up.
TEST_F(RunConsoleTest, VersionNamesTheUpdaterAndWhatItCarriesWithoutStartingUp) {
  EXPECT_EQ(Run({"--version"}), kExitDone);
  EXPECT_EQ(out.str().rfind("Updater_Marlix " UPDATER_VERSION "\n", 0), 0u) << out.str();
  EXPECT_NE(out.str().find("Marlix"), std::string::npos);
  EXPECT_EQ(LogFiles(), 0u);
}

// The update command on a client-only product of the fake platform, whose
// payload a stand-in program unpacks.
class UpdateCommandTest : public ::testing::Test {
 protected:
  // `temp` is declared before `f`, so it is built first and its path exists when `f` is made from
  // it.
  UpdateCommandTest() : f(temp.path()) {
    f.fake.processes.own_executable = platform::JoinPath(temp.MakeFolder("bin"), "Updater_Marlix");
    // Installs the old client part, then prepares and registers the payload that the update
    // command applies.
    f.InstallClientPart("[Language]\r\nProgram_Language=3\r\n");
    f.PayloadClientFiles();
    f.RegisterPayload();
  }

  int Run(const std::vector<std::string>& arguments) {
    return RunConsole(arguments, f.platform, {out, err, terminal}, LookupIn(environment));
  }

  testing::TempFolder temp;
  testing::UpdateFixture f;
  ScriptedTerminal terminal;
  std::map<std::string, std::string> environment;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(UpdateCommandTest, RunsTheUpdateAndShowsItsOutcomeAsTheWindowDoes) {
  EXPECT_EQ(Run({"update", "--folder", f.product, "--answer", "yes"}), kExitDone) << err.str();
  EXPECT_EQ(testing::ReadBytes(
                platform::JoinPath(platform::JoinPath(f.product, "Program"), "Marlix.chm")),
            "new DE_Marlix.chm");
  const std::string text = out.str();
  // The chained EXPECT_LT checks put the caption, the success box, its log entry and the stage
  // times in that order in one output.
  const size_t busy = text.find("** Идет обновление...\n");
  const size_t done =
      text.find("** Обновление прошло успешно.\n** Завершите работу с программой.\n");
  const size_t entry = text.find(": Обновление прошло успешно. Завершите работу с программой.\n");
  const size_t times = text.find("Время этапов, с (в скобках: из них фиксированные паузы):\n");
  EXPECT_LT(busy, done) << text;
  EXPECT_LT(done, entry) << text;
  EXPECT_LT(entry, times) << text;
  EXPECT_NE(text.find("  Обновление клиентской части: "), std::string::npos) << text;
  EXPECT_EQ(err.str(), "");
}

// A No at the confirmation leaves files as they were, prints no stage times and writes nothing to
// `err`.
TEST_F(UpdateCommandTest, ANoAtTheConfirmationIsAnInterruptedUpdate) {
  EXPECT_EQ(Run({"update", "--folder", f.product, "--answer", "no"}), kExitAbandoned);
  EXPECT_NE(out.str().find("** Обновление прервано!\n"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("Время этапов"), std::string::npos);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(testing::ReadBytes(
                platform::JoinPath(platform::JoinPath(f.product, "Program"), "Marlix.exe")),
            "old program");
}

TEST_F(UpdateCommandTest, TheAdmnPasswordComesFromTheEnvironmentOrTheTerminalNeverTheLine) {
  // With a database file present the run needs both passwords, which it would not need for a
  // client part alone.
  testing::WriteBytes(platform::JoinPath(platform::JoinPath(f.product, "DB_Data"), "Marlix.fdb"),
                      "db");
  // Asked after the system password, both without echo.
  terminal.interactive = true;
  // Two Enters keep the default passwords, and "n" declines the confirmation, so the run ends as
  // abandoned after both reads.
  terminal.lines = {"", "", "n"};
  EXPECT_EQ(Run({"update", "--folder", f.product}), kExitAbandoned);
  EXPECT_EQ(terminal.secret_reads, 2);
  EXPECT_LT(out.str().find("Системный пароль (Enter: по умолчанию): "),
            out.str().find("Пароль пользователя ADMN (Enter: по умолчанию): "));

  // An empty one from the environment is an empty field: refused after the
  // confirmation, before anything is touched.
  environment["UPDATER_ADMN_PASSWORD"] = "";
  terminal.secret_reads = 0;
  EXPECT_EQ(Run({"update", "--folder", f.product, "--answer", "yes"}), kExitFailed);
  // Only the system password is read from the terminal; the empty ADMN variable is taken as given
  // rather than prompting.
  EXPECT_EQ(terminal.secret_reads, 1);
  EXPECT_NE(err.str().find("[Updater_Marlix] Не задан пароль пользователя ADMN!\n"),
            std::string::npos)
      << err.str();
}

TEST_F(UpdateCommandTest, RecoverRestoresAnInterruptedUpdateOnlyWhenAnsweredYes) {
  const std::string program =
      platform::JoinPath(platform::JoinPath(f.product, "Program"), "Marlix.exe");
  // A run cut short in its client part, after its backup.
  UpdateRun& run = f.StartRun();
  f.Stage(run);
  EnterJournalPhase(run, JournalPhase::kClientPart);
  f.phases.UpdateClientPart(run);
  ASSERT_EQ(testing::ReadBytes(program), "new Marlix.exe");

  // Declining still reports the interrupted run with its time stamp, but leaves the new program in
  // place.
  EXPECT_EQ(Run({"recover", "--folder", f.product, "--answer", "no"}), kExitAbandoned);
  EXPECT_EQ(testing::ReadBytes(program), "new Marlix.exe");
  EXPECT_NE(out.str().find("Обнаружено незавершенное обновление программы от " +
                           StampText(run.Context.TimeStamp)),
            std::string::npos)
      << out.str();

  EXPECT_EQ(Run({"recover", "--folder", f.product, "--answer", "yes"}), kExitDone) << err.str();
  EXPECT_EQ(testing::ReadBytes(program), "old program");

  out.str("");
  // The restore leaves no interrupted run behind, so a third recover only reports that none was
  // found and still exits done.
  EXPECT_EQ(Run({"recover", "--folder", f.product, "--answer", "yes"}), kExitDone) << err.str();
  EXPECT_NE(out.str().find("Прерванных обновлений в каталоге \"" + f.product + "\" не обнаружено."),
            std::string::npos)
      << out.str();
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace updater::console

// The script runner over stand-ins of the engine library (a shelf that
// hands out fake engines under the name "IBEScript.dll" and counts the
// loaded ones) and over the real library next to the test program.
#include <gtest/gtest.h>

#include <map>

#include "firebird/uIBEScript.h"
#include "platform/text.h"
#include "support/failure_of.h"
#include "support/fake_platform.h"
#include "support/recording_front_end.h"
#include "support/temp_folder.h"

namespace updater {
namespace {

using testing::FailureOf;
using testing::ReadBytes;

// Libraries by name, each name standing for a file beside the test
// program; counts what is loaded and what is still loaded.
class LibraryShelf final : public platform::Libraries {
 public:
  // Load looks up the requested name here and loads the mapped file through the system platform. A
  // name that is not in the map fails with code 126 before any system load, so clearing the map
  // makes every load fail.
  std::map<std::string, std::string> files;  // name asked for -> file loaded
  // Counts only loads that succeeded. A name missing from the map, or a failed system load, leaves
  // it unchanged, so a count of 0 proves nothing reached the loader's success path.
  int loads = 0;
  // Raised by each Counted constructor and lowered by its destructor, so 0 after a run means every
  // library handed out has been released.
  int live = 0;

  platform::Result<std::unique_ptr<platform::Library>> Load(const std::string& name) override {
    const auto found = files.find(name);
    if (found == files.end()) return platform::SystemError{"Load", name, 126, "not on the shelf"};
    auto loaded = platform::SystemPlatform().libraries.Load(found->second);
    // The system error is passed on unchanged, and loads is not counted.
    if (!loaded.ok()) return loaded.error();
    ++loads;
    // Each successful load is wrapped in a Counted that shares this shelf's live counter. The
    // wrapper is converted to the base pointer that the Result type holds.
    return std::unique_ptr<platform::Library>(
        std::make_unique<Counted>(std::move(loaded).value(), live));
  }

 private:
  // Forwards symbol lookup to the real library and records its own lifetime in the shelf's
  // counter. It keeps a reference to that counter, so the shelf must outlive every Counted it
  // hands out.
  class Counted final : public platform::Library {
   public:
    Counted(std::unique_ptr<platform::Library> inner, int& live)
        : inner_(std::move(inner)), live_(live) {
      ++live_;
    }
    ~Counted() override { --live_; }
    void* FindSymbol(const std::string& name) override { return inner_->FindSymbol(name); }

   private:
    std::unique_ptr<platform::Library> inner_;
    int& live_;
  };
};

// Builds a Platform from the FakePlatform's parts but with the shelf as its libraries, so only
// library loading touches real files. temp, fake and shelf are declared before platform and ui, so
// they are constructed before the initializers that name them.
class ScriptRunnerTest : public ::testing::Test {
 protected:
  ScriptRunnerTest()
      : platform{fake.files,     fake.volumes, fake.registry,  fake.services,
                 fake.processes, shelf,        fake.resources, fake.clock},
        ui(fake.files, fake.clock) {
    // Every test starts with IBEScript.dll mapped to fake_engine.dll. Tests that remap or clear it
    // change only their own fixture.
    shelf.files["IBEScript.dll"] = "fake_engine.dll";
  }

  // Uses a fixed login with fbclient.dll, SYSDBA, WIN1251 and an empty role. By default the
  // database is "db", there is no log view and the password is "pw". Every call uses ui.pump, so
  // ui.pump.count adds up over the calls in one test.
  void RunText(const std::string& script, const std::string& database = "db",
               LogView* view = nullptr, const std::string& password = "pw") {
    RunScriptText(ScriptLogin{"fbclient.dll", database, "SYSDBA", password, "WIN1251", ""}, script,
                  {.log_view = view, .pump = ui.pump}, platform);
  }
  // Reads j.txt, which scripts open with their "journal" line, and converts it from ANSI to UTF-8
  // so it compares with the UTF-8 literals here.
  std::string Journal() const { return platform::AnsiToUtf8(ReadBytes(temp.Path("j.txt"))); }
  std::vector<std::string> Screen() const { return ui.screen.lines; }

  testing::TempFolder temp;
  testing::FakePlatform fake;
  LibraryShelf shelf;
  platform::Platform platform;
  testing::RecordingFrontEnd ui;
};

// The script file has a Cyrillic name and is passed with two leading spaces and a trailing "
// \r\n". The journal shows that path trimmed. The password " pass word " keeps its outer spaces in
// the connect string. The connect string lists db_name, password, user_name, lc_ctype, an empty
// sql_role_name, sql_dialect=3, and clientlib in quotes.
TEST_F(ScriptRunnerTest, HandsTheEngineTheConnectStringAndTheTrimmedScript) {
  const std::string script = temp.MakeFile("Скрипт.sql", "journal " + temp.Path("j.txt") + "\n");
  RunScriptFile(ScriptLogin{"fbclient.dll", "localhost/3051:C:\\Б\\MARLIX.FDB", "ADMN",
                            " pass word ", "UTF8", ""},
                "  " + script + " \r\n", {.log_view = &ui.log, .pump = ui.pump}, platform);
  EXPECT_EQ(Journal(),
            "connect db_name=localhost/3051:C:\\Б\\MARLIX.FDB; password= pass word ; "
            "user_name=ADMN; lc_ctype=UTF8; sql_role_name=; sql_dialect=3; "
            "clientlib=\"fbclient.dll\"\n"
            "script " +
                script + "\n");
  // One load and nothing still live: the library is loaded once per run and released when the run
  // ends.
  EXPECT_EQ(shelf.loads, 1);
  EXPECT_EQ(shelf.live, 0);
}

// Both failing statements reach the log view, but the thrown failure carries only the second one's
// message and statement.
TEST_F(ScriptRunnerTest, ShowsEveryFailureButReportsOnlyTheLast) {
  const std::string failure = FailureOf([&] {
    RunText(
        "echo create table A\nfail create table A|Table A exists\n"
        "echo insert into B\nfail insert into B|Table unknown B",
        "db", &ui.log);
  });
  EXPECT_EQ(failure,
            "Ошибка применения скрипта!\r-------   ERROR   --------\rTable unknown B\r\r"
            "------- STATEMENT --------\rinsert into B");
  // The log view gets each echo line. Each failure then adds a STATEMENT header, the statement, an
  // ERROR header and the server's message, in that order.
  EXPECT_EQ(Screen(), (std::vector<std::string>{"create table A", "------- STATEMENT --------",
                                                "create table A", "-------   ERROR   --------",
                                                "Table A exists", "insert into B",
                                                "------- STATEMENT --------", "insert into B",
                                                "-------   ERROR   --------", "Table unknown B"}));
  EXPECT_EQ(ui.pump.count, 4);  // two echoes, two failures
  EXPECT_EQ(shelf.live, 0);
}

// Upper case with argument 2 and mixed case with argument 7 both get the extra mismatch paragraph
// between the heading and the ERROR part.
TEST_F(ScriptRunnerTest, AFailedVersionCheckIsPresentedAsAVersionMismatch) {
  for (const char* statement :
       {"EXECUTE PROCEDURE CHECK_VERSIO(2)", "execute procedure Check_Versio(7)"}) {
    const std::string failure =
        FailureOf([&] { RunText(std::string("fail ") + statement + "|Version 1 expected"); });
    EXPECT_EQ(failure,
              std::string("Ошибка применения скрипта!\r\rВероятно, имеет место несоответствие "
                          "между версией обновления и версией обновляемой базы данных!\r\r"
                          "-------   ERROR   --------\rVersion 1 expected\r\r"
                          "------- STATEMENT --------\r") +
                  statement);
  }
}

// Without a log view nothing is written to the screen, yet the failure text is as complete as when
// a view is given.
TEST_F(ScriptRunnerTest, WithoutALogViewNothingIsShownAndTheFailureIsWhole) {
  const std::string failure = FailureOf([&] { RunText("echo one\nfail two|bad"); });
  EXPECT_EQ(failure,
            "Ошибка применения скрипта!\r-------   ERROR   --------\rbad\r\r"
            "------- STATEMENT --------\rtwo");
  EXPECT_TRUE(Screen().empty());
  EXPECT_EQ(ui.pump.count, 1);  // the echo lets the window breathe all the same
}

// Each case's database name selects the connect outcome the engine library reports. The failure is
// the heading, \r, and the engine's message, so "mute" leaves the bare heading.
TEST_F(ScriptRunnerTest, AConnectionFailureStopsTheRunBeforeTheScript) {
  const struct {
    const char* database;
    const char* failure;
  } cases[] = {
      {"refuse", "Ошибка подключения к базе данных!\rYour user name and password are not defined"},
      {"warn", "Ошибка подключения к базе данных!\rconnected, but something is wrong"},
      {"mute", "Ошибка подключения к базе данных!\r"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureOf([&] { RunText("echo never shown", c.database, &ui.log); }), c.failure);
  }
  // The echo never appears because each run stops at the connect. Each of the three runs still
  // loads the library once and releases it.
  EXPECT_TRUE(Screen().empty());
  EXPECT_EQ(shelf.loads, 3);
  EXPECT_EQ(shelf.live, 0);
}

// Each journal line reads "result N -> answer": the callback answers 0 for 1 and 1 for 0, 2 and
// -1. find is used rather than equality because the journal also holds the connect line before
// them.
TEST_F(ScriptRunnerTest, TheResultCallbackAnswersZeroOnlyForOne) {
  RunText("journal " + temp.Path("j.txt") + "\nresult 1\nresult 0\nresult 2\nresult -1");
  const std::string journal = Journal();
  EXPECT_NE(journal.find("result 1 -> 0\nresult 0 -> 1\nresult 2 -> 1\nresult -1 -> 1\n"),
            std::string::npos)
      << journal;
}

// The cases are a file name of spaces and a tab, a missing file given with a trailing space (named
// trimmed in the message), a script of only whitespace, a password of one space, and a client
// library of one space. A zero load count shows each check fails before any library is loaded.
TEST_F(ScriptRunnerTest, InputsAreCheckedBeforeTheLibraryIsLoaded) {
  const std::string missing = temp.Path("none.sql");
  const struct {
    std::function<void()> run;
    std::string failure;
  } cases[] = {
      {[&] {
         RunScriptFile(ScriptLogin{"fbclient.dll", "db", "SYSDBA", "pw", "WIN1251", ""}, " \t ",
                       {.log_view = nullptr, .pump = ui.pump}, platform);
       },
       "Не задан файл скрипта!"},
      {[&] {
         RunScriptFile(ScriptLogin{"fbclient.dll", "db", "SYSDBA", "pw", "WIN1251", ""},
                       missing + " ", {.log_view = nullptr, .pump = ui.pump}, platform);
       },
       "Файл скрипта \"" + missing + "\" не найден!"},
      {[&] { RunText("\r\n "); }, "Скрипт пустой!"},
      {[&] { RunText("echo x", "db", nullptr, " "); }, "Не задан пароль!"},
      {[&] {
         RunScriptText(ScriptLogin{" ", "db", "SYSDBA", "pw", "WIN1251", ""}, "x",
                       {.log_view = nullptr, .pump = ui.pump}, platform);
       },
       "Не задана клиентская библиотека!"},
  };
  // Each case's whole failure text must match.
  for (const auto& c : cases) EXPECT_EQ(FailureOf(c.run), c.failure);
  EXPECT_EQ(shelf.loads, 0);
}

// The first run fails before the shelf counts a load, so the three loads come from the remaining
// runs. A library without Connect names it in quotes, while one without script exports names
// ExecScriptText or ExecScriptFile in parentheses, depending on which runner was called.
TEST_F(ScriptRunnerTest, ALibraryThatIsMissingOrLacksAnExportIsUnloadedAndNamed) {
  shelf.files.clear();
  EXPECT_EQ(FailureOf([&] { RunText("echo x"); }),
            "Невозможно загрузить библиотеку \"IBEScript.dll\"!");

  shelf.files["IBEScript.dll"] = "fake_engine_without_connect.dll";
  EXPECT_EQ(FailureOf([&] { RunText("echo x"); }),
            "В библиотеке \"IBEScript.dll\" не найдена функция \"Connect\"!");

  shelf.files["IBEScript.dll"] = "fake_engine_without_scripts.dll";
  EXPECT_EQ(FailureOf([&] { RunText("echo x"); }),
            "В библиотеке \"IBEScript.dll\" не найдена функция! (ExecScriptText)");
  const std::string script = temp.MakeFile("s.sql", "echo x");
  EXPECT_EQ(FailureOf([&] {
              RunScriptFile(ScriptLogin{"fbclient.dll", "db", "SYSDBA", "pw", "WIN1251", ""},
                            script, {.log_view = nullptr, .pump = ui.pump}, platform);
            }),
            "В библиотеке \"IBEScript.dll\" не найдена функция! (ExecScriptFile)");
  EXPECT_EQ(shelf.loads, 3);
  EXPECT_EQ(shelf.live, 0);
}

// The figures of a data load go to the caller's view as the engine reports
// them, never to the log view; an engine without the entry point loads
// without them, and that is no failure.
TEST_F(ScriptRunnerTest, HandsTheLoadsFiguresOnWhenTheEngineReportsThem) {
  const std::string script =
      temp.MakeFile("Data.sql", "echo insert\nprogress 1 3 256 1000\nprogress 3 3 1000 1000\n");
  // Each engine gets a fresh front end, so the figures captured with the first engine cannot reach
  // the second's checks.
  for (const char* engine : {"fake_engine.dll", "fake_engine_without_progress.dll"}) {
    SCOPED_TRACE(engine);
    shelf.files["IBEScript.dll"] = engine;
    testing::RecordingFrontEnd front(fake.files, fake.clock);
    RunScriptFile(ScriptLogin{"fbclient.dll", "db", "SYSDBA", "pw", "WIN1251", ""}, script,
                  {.log_view = &front.log, .pump = front.pump, .progress = &front.captions},
                  platform);
    // With fake_engine_without_progress.dll the run still succeeds and simply captures no figures.
    const std::vector<LoadProgress> expected =
        engine == std::string("fake_engine.dll")
            ? std::vector<LoadProgress>{{1, 3, 256, 1000}, {3, 3, 1000, 1000}}
            : std::vector<LoadProgress>{};
    EXPECT_EQ(front.captions.progress, expected);
    // The progress lines never reach the log view; only the echoed "insert" does.
    EXPECT_EQ(front.screen.lines, (std::vector<std::string>{"insert"}));
  }
  // Without a view the engine is not asked for figures.
  shelf.files["IBEScript.dll"] = "fake_engine.dll";
  RunScriptFile(ScriptLogin{"fbclient.dll", "db", "SYSDBA", "pw", "WIN1251", ""}, script,
                {.log_view = nullptr, .pump = ui.pump}, platform);
  EXPECT_TRUE(ui.captions.progress.empty());
  // All five runs of this test have released their library.
  EXPECT_EQ(shelf.live, 0);
}

// The real engine next to the test program, found by the platform's own
// search, reports a database it cannot reach through the contract.
TEST(ScriptRunnerWithTheRealEngine, ReportsADatabaseItCannotReach) {
  // Every part is faked except the libraries, which come from the system platform, so
  // IBEScript.dll is found by the system loader's own search.
  testing::FakePlatform fake;
  platform::Platform real{fake.files,     fake.volumes,   fake.registry,
                          fake.services,  fake.processes, platform::SystemPlatform().libraries,
                          fake.resources, fake.clock};
  testing::CountingPump pump;
  const std::string failure = FailureOf([&] {
    RunScriptText(
        ScriptLogin{"fbclient.dll", "localhost/1:/nowhere/none.fdb", "SYSDBA", "pw", "WIN1251", ""},
        "SELECT 1 FROM RDB$DATABASE;", {.log_view = nullptr, .pump = pump}, real);
  });
  const std::string expected = "Ошибка подключения к базе данных!\r";
  // rfind at position 0 checks that the failure starts with the heading. The next check requires
  // some engine text after it, whatever its wording.
  EXPECT_EQ(failure.rfind(expected, 0), 0u) << failure;
  EXPECT_GT(failure.size(), expected.size()) << "the engine gave no reason";
}

}  // namespace
}  // namespace updater

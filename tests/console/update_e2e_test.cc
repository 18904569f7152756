// Whole update runs of the built Updater_Marlix with the sample product's
// payload, as an operator starts it, with the real clock (every fixed pause
// of the run included), against the private server of
// tests/support/with_private_server on port 3051, through the service
// control stand-in. The old version is installed by scripts/sample-product;
// the failing payload is made by scripts/payload-variant.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/product_fixture.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "scriptengine/firebird/fb_database.h"
#include "support/firebird_server.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using testing::ContentOf;
using testing::DatabaseContent;
using testing::FsPath;
using testing::ProgramRun;
using testing::ReadBytes;
using testing::RequireTestServer;

std::string Join(const std::string& folder, const std::string& name) {
  return platform::JoinPath(folder, name);
}

// The rows of `sql` on `database` over a UTF8 connection, a line per row,
// "|" between values: NULL as "NULL", texts of CHAR columns without their
// padding, blobs as their bytes.
std::string Rows(const std::string& database, const std::string& sql) {
  scriptengine::FbDatabase db(platform::SystemPlatform().libraries,
                              testing::TestConnection(database, "UTF8"));
  std::unique_ptr<scriptengine::Cursor> cursor = db.Open(sql, {});
  std::string rows;
  while (cursor->Next()) {
    for (size_t i = 0; i < cursor->Columns().size(); ++i) {
      const scriptengine::Value& v = cursor->Get(i);
      std::string text = v.IsNull() ? "NULL" : scriptengine::ValueText(v);
      if (v.kind == scriptengine::Value::Kind::kBlob) {
        text.clear();
        cursor->ReadBlob(i, [&](std::string_view piece) { text.append(piece); });
      } else if (cursor->Columns()[i].kind == scriptengine::ColumnKind::kChar && !v.IsNull()) {
        text.erase(text.find_last_not_of(' ') + 1);
      }
      rows += (i > 0 ? "|" : "") + text;
    }
    rows += "\n";
  }
  cursor.reset();
  db.Close();
  return rows;
}

// The roles granted to users (but SYSDBA, ADMN and PUBLIC), with the grant
// option, and the roles' own privileges on whole objects.
const char kRoleMemberships[] =
    "SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$USER), RDB$GRANT_OPTION FROM RDB$USER_PRIVILEGES "
    "WHERE RDB$PRIVILEGE = 'M' AND RDB$USER_TYPE = 8 "
    "AND RDB$USER NOT IN ('SYSDBA', 'ADMN', 'PUBLIC') ORDER BY 1, 2";
const char kRolePrivileges[] =
    "SELECT TRIM(RDB$USER), TRIM(RDB$RELATION_NAME), RDB$PRIVILEGE FROM RDB$USER_PRIVILEGES "
    "WHERE RDB$USER_TYPE = 13 AND RDB$FIELD_NAME IS NULL ORDER BY 1, 2, 3";

// Checks, as GoogleTest expectations, the database `database` of the sample
// product after an update from 3.1 to 3.2 that succeeded: the old data's
// extremes and big blob as they were, the columns the new version adds
// filled with their defaults, the metadata update's version and release
// notes (from `release_notes`, its blob file), a generator of a Cyrillic
// name among those carried over, the roles granted as `old_memberships`
// says and every privilege in `old_privileges` kept, the view and procedure
// of the server function library working, and the constraints and triggers
// on.
void ExpectTheSamplesNewVersion(const std::string& database, const std::string& old_memberships,
                                const std::string& old_privileges,
                                const std::string& release_notes) {
  EXPECT_EQ(Rows(database, "SELECT N18_4, B, D18_18 FROM AMOUNTS WHERE ID IN (1, 2) ORDER BY ID"),
            "922337203685477.5807|9223372036854775807|9.223372036854775807\n"
            "-922337203685477.5808|-9223372036854775808|-9.223372036854775808\n");
  EXPECT_EQ(Rows(database,
                 "SELECT OCTET_LENGTH(TEXT_VALUE) > 4000000 FROM SETTINGS WHERE NAME = 'MANUAL'"),
            "TRUE\n");

  EXPECT_EQ(Rows(database, "SELECT DISTINCT CATEGORY, EMAIL, PHONE FROM CLIENTS"), "1||\n");
  EXPECT_EQ(Rows(database, "SELECT DISTINCT \"СТАТУС\" FROM \"ДОКУМЕНТЫ\""), "Принят\n");
  EXPECT_EQ(Rows(database, "SELECT DISTINCT CITY FROM DEPARTMENTS"), "Москва\n");
  EXPECT_EQ(Rows(database, "SELECT TEXT_VALUE FROM SETTINGS WHERE NAME = 'RELEASE_NOTES'"),
            release_notes + "\n");
  EXPECT_EQ(Rows(database, "SELECT MAJOR, MINOR FROM SP_DB_VERSION"), "3|2\n");

  // Among the generators whose values were compared, one of a Cyrillic name.
  EXPECT_EQ(
      Rows(database, "SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'НОМЕР_АКТА'"),
      "1\n");

  EXPECT_EQ(Rows(database, kRoleMemberships), old_memberships);
  EXPECT_NE(old_memberships.find("БУХГАЛТЕР|КАССИР|0\n"), std::string::npos);
  const std::string privileges = Rows(database, kRolePrivileges);
  for (size_t start = 0, end; (end = old_privileges.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string privilege = old_privileges.substr(start, end - start + 1);
    EXPECT_NE(privileges.find(privilege), std::string::npos) << privilege;
  }

  // The library's upper case is the server's.
  EXPECT_EQ(Rows(database,
                 "SELECT COUNT(*), MIN(LIBRARY_VERSION) FROM V_CLIENT_CARDS V JOIN CLIENTS C "
                 "ON C.ID = V.ID WHERE V.NAME_UPPER = UPPER(C.NAME)"),
            Rows(database, "SELECT COUNT(*), 32 FROM CLIENTS"));
  EXPECT_EQ(Rows(database, "SELECT CARD FROM SP_CLIENT_CARD(1)"), "О'БРАЙЕН № 1\n");

  {
    scriptengine::FbDatabase db(platform::SystemPlatform().libraries,
                                testing::TestConnection(database, "UTF8"));
    EXPECT_ANY_THROW(db.Execute("INSERT INTO CLIENTS (ID, NAME) VALUES (1, 'x')", {}, false))
        << "the primary key is on";
  }
  scriptengine::FbDatabase db(platform::SystemPlatform().libraries,
                              testing::TestConnection(database, "UTF8"));
  db.Execute("INSERT INTO \"ДОКУМЕНТЫ\" (\"НОМЕР\", CLIENT_ID, CHANGE_COUNT) VALUES (-1, 1, 41)",
             {}, false);
  db.Commit();
  db.Close();
  EXPECT_EQ(Rows(database, "SELECT CHANGE_COUNT FROM \"ДОКУМЕНТЫ\" WHERE \"НОМЕР\" = -1"), "42\n")
      << "the trigger is on";
}

class UpdateEndToEndTest : public ::testing::Test {
 protected:
  UpdateEndToEndTest()
      : server(RequireTestServer()),
        product(temp.Path("Marlix")),
        database(server.prefix + Join(Join(product, "DB_Data"), "MARLIX.FDB")) {}

  // The old version (Marlix 3.1), both parts unless said otherwise.
  void Install(bool client, bool server_part) {
    const ProgramRun installed =
        testing::RunProgram(std::string(UPDATER_SOURCE_DIR) + "/scripts/sample-product",
                            {"install", product, "--rows", "100", "--build", UPDATER_BUILD_DIR});
    ASSERT_EQ(installed.exit_status, 0) << installed.err;
    before = ContentOf(database);
    if (!server_part) {
      // Not attached any more: the server lets go of the file at once.
      fs::remove_all(FsPath(Join(product, "DB_Data")));
    }
    if (!client) fs::remove_all(FsPath(Join(product, "Program")));
  }

  // The build's updater, or a copy of it with the payload whose
  // "script.sql" fails, beside its script engine.
  void FailingUpdater() {
    const std::string failing =
        temp.MakeFile("failing.sql", "ALTER TABLE NO_SUCH_TABLE ADD X INTEGER;\r\n");
    const fs::path folder = FsPath(temp.MakeFolder("variant"));
    updater = testing::Utf8(folder / "Updater_Marlix");
    const ProgramRun made = testing::RunProgram(
        std::string(UPDATER_SOURCE_DIR) + "/scripts/payload-variant",
        {updater, "--replace", "script.sql=" + failing, "--build", UPDATER_BUILD_DIR});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    fs::copy_file(fs::path(UPDATER_CONSOLE_PATH).parent_path() / "IBEScript.dll",
                  folder / "IBEScript.dll");
  }

  ProgramRun Update() {
    return testing::RunProgram(updater, {"update", "--folder", product, "--answer", "yes"},
                               {{"UPDATER_ADMN_PASSWORD", server.admn_password}},
                               {"UPDATER_SYSTEM_PASSWORD"});
  }

  std::string Program(const std::string& name) const {
    return Join(Join(product, "Program"), name);
  }
  std::string ProgramVersion() const {
    return testing::RunProgram(Program("Marlix.exe"), {"--version"}).out;
  }
  std::string Library() const { return Join(Join(server.root, "UDF"), "wexr_udf_u8.dll"); }

  const testing::TestServer& server;
  testing::TempFolder temp;
  std::string product;
  std::string database;
  std::string updater = UPDATER_CONSOLE_PATH;
  DatabaseContent before;
};

// Run where the loopback keeps its TIME_WAIT sockets, as a user's machine
// does: the server restarted by the run may find its port held for a while.
TEST_F(UpdateEndToEndTest, BothPartsUpdatedWhileASecondUpdaterIsTurnedAway) {
  Install(true, true);
  ASSERT_EQ(ProgramVersion(), "Marlix 3.1\n");
  const std::string memberships = Rows(database, kRoleMemberships);
  const std::string privileges = Rows(database, kRolePrivileges);
  ProgramRun first;
  std::thread running([&] { first = Update(); });
  // The second updater is started once the first holds the product folder.
  const fs::path lock = FsPath(Join(product, "Updater.lock"));
  for (int i = 0; i < 600 && !fs::exists(lock); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const ProgramRun second = Update();
  running.join();

  EXPECT_EQ(second.exit_status, 1) << second.out;
  EXPECT_NE(second.err.find("\" уже выполняется другой программой обновления (процесс "),
            std::string::npos)
      << second.err;
  EXPECT_EQ(first.exit_status, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("** Обновление прошло успешно.\n** Завершите работу с программой.\n"),
            std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("Время этапов"), std::string::npos);
  // Standard output is a pipe here: the data load's bar is the terminal's
  // alone.
  EXPECT_EQ(first.out.find("Загрузка"), std::string::npos) << first.out;
  EXPECT_EQ(ProgramVersion(), "Marlix 3.2\n");
  EXPECT_EQ(ReadBytes(Program("storage.ini")), "<missing>");
  EXPECT_TRUE(fs::exists(FsPath(Program("Marlix.chm"))));
  EXPECT_TRUE(fs::exists(FsPath(Library())));
  EXPECT_FALSE(fs::exists(lock));
  testing::ExpectEveryValueCarriedOver(before, database, "UTF8");
  ExpectTheSamplesNewVersion(
      database, memberships, privileges,
      ReadBytes(std::string(UPDATER_BUILD_DIR) + "/sample/new-version/script.lob"));
}

TEST_F(UpdateEndToEndTest, AFailingScriptRollsTheServerPartBackOnline) {
  FailingUpdater();
  Install(false, true);
  const ProgramRun run = Update();
  EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("** Обновление завершено с ошибками.\n** Выполняется откат изменений!\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("** Обновление прошло с ошибками!\n** Откат изменений завершен.\n"),
            std::string::npos);
  EXPECT_NE(run.err.find("[Error] Ошибка применения скрипта!"), std::string::npos) << run.err;
  // The library the run installed went again with the rollback.
  EXPECT_FALSE(fs::exists(FsPath(Library())));
  const DatabaseContent after = ContentOf(database);
  EXPECT_EQ(after.rows, before.rows);
  EXPECT_EQ(after.privileges, before.privileges);
  testing::ExpectEveryValueCarriedOver(before, database, "WIN1251");
}

TEST_F(UpdateEndToEndTest, AClientPartAloneIsUpdatedWithoutTheServer) {
  Install(true, false);
  const ProgramRun run = Update();
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(ProgramVersion(), "Marlix 3.2\n");
  EXPECT_EQ(run.out.find("Остановка службы FireBird."), std::string::npos);
  EXPECT_FALSE(fs::exists(FsPath(Library())));
}

}  // namespace
}  // namespace updater

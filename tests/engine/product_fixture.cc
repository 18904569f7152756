/*
 * Builds a small Firebird product for the update run's tests and reads databases back for
 * comparison. MakeNewDatabase creates the new version's schema over a UTF8 attachment.
 * FillOldDatabase creates the old version's schema, with keys, a set generator and rows of every
 * kind, over WIN1251. WritePayloadFiles copies the detached new database next to the scripts and
 * small program and help files. ContentOf turns a database into maps and ordered lines of text,
 * and ExpectEveryValueCarriedOver compares a snapshot taken before a run with the database after
 * it. Every attachment goes through TestConnection and the test server's passwords.
 */
#include "engine/product_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/paths.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "scriptengine/firebird/fb_database.h"
#include "support/firebird_server.h"
#include "support/temp_folder.h"

namespace updater::testing {

namespace fs = std::filesystem;
using scriptengine::ConnectParams;
using scriptengine::FbDatabase;
using scriptengine::Value;

namespace {

// Literals in this file are UTF-8, so text meant for a WIN1251 attachment is converted first; each
// Cyrillic letter becomes one byte.
std::string Win(const std::string& utf8) { return platform::Utf8ToCp1251(utf8); }

// Every statement of the fixture goes through here with the same fixed third argument to
// FbDatabase::Execute, so the call sites only differ in SQL and parameters.
void Execute(FbDatabase& db, const std::string& sql, const std::vector<Value>& values = {}) {
  db.Execute(sql, values, true);
}

// A NULL is printed as "<null>" so that it never compares equal to an empty text. For example,
// client 3's empty NOTE gives "" while client 2's NULL NOTE gives "<null>". Blobs are read piece
// by piece and concatenated, so a binary photo comes back byte for byte.
std::string CellText(scriptengine::Cursor& cursor, size_t column) {
  const Value& value = cursor.Get(column);
  if (value.IsNull()) return "<null>";
  if (value.kind != Value::Kind::kBlob) return scriptengine::ValueText(value);
  std::string bytes;
  cursor.ReadBlob(column, [&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

// Each row becomes one string of its cells joined by single spaces, in SELECT order. A query of
// two columns X and Y yields "X Y". A cell that itself contains spaces cannot be told apart from
// two cells.
std::vector<std::string> Lines(FbDatabase& db, const std::string& sql) {
  std::vector<std::string> lines;
  auto cursor = db.Open(sql, {});
  while (cursor->Next()) {
    std::string line;
    for (size_t i = 0; i < cursor->Columns().size(); ++i) {
      line += (i > 0 ? " " : "") + CellText(*cursor, i);
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

// ADMN gets the server's ADMN password; any other user name, including the default, gets the
// SYSDBA password.
ConnectParams TestConnection(const std::string& database, const std::string& charset,
                             const std::string& user) {
  const testing::TestServer& server = RequireTestServer();
  ConnectParams params;
  params.database = database;
  params.user = user;
  params.password = user == "ADMN" ? server.admn_password : server.sysdba_password;
  params.charset = charset;
  return params;
}

// The new version's empty database, made once per variant of its schema.
void MakeNewDatabase(const std::string& connect, const ProductVariant& variant) {
  {
    // This SYSDBA attachment lives in its own block and is closed before ADMN attaches. ADMN can
    // only grant on CLIENTS and ORDERS after the grants WITH GRANT OPTION below are committed.
    FbDatabase db(platform::SystemPlatform().libraries, TestConnection(connect, "UTF8"));
    Execute(db, "CREATE EXCEPTION E_VERSION 'Версия базы данных не подходит'");
    // NAME's length comes from the variant; the old database always has VARCHAR(60). Unlike the
    // old schema, neither table has a primary key here, so Meta_Constraints.sql must add them.
    Execute(db, "CREATE TABLE CLIENTS (ID INTEGER NOT NULL, NAME VARCHAR(" +
                    std::to_string(variant.new_name_length) +
                    "), BALANCE NUMERIC(15,2), BORN DATE, NOTE BLOB SUB_TYPE TEXT, PHOTO BLOB "
                    "SUB_TYPE 0)");
    Execute(db,
            "CREATE TABLE ORDERS (ID INTEGER NOT NULL, CLIENT_ID INTEGER, ITEM VARCHAR(100), "
            "PLACED TIMESTAMP)");
    Execute(db, "CREATE GENERATOR GEN_ORDERS");
    // Created INACTIVE; the payload's Triggers_ Active.sql turns it on.
    Execute(db,
            "CREATE TRIGGER ORDERS_BI FOR ORDERS INACTIVE BEFORE INSERT AS BEGIN IF (NEW.ID IS "
            "NULL) THEN NEW.ID = GEN_ID(GEN_ORDERS, 1); END");
    // Accepts only 2, where the old database's procedure accepts only 1.
    Execute(db,
            "CREATE PROCEDURE CHECK_VERSIO (V INTEGER) AS BEGIN IF (V <> 2) THEN EXCEPTION "
            "E_VERSION; END");
    Execute(db, "CREATE ROLE MANAGER");
    Execute(db, "GRANT SELECT ON CLIENTS TO MANAGER");
    Execute(db, "GRANT ALL ON CLIENTS TO ADMN WITH GRANT OPTION");
    Execute(db, "GRANT ALL ON ORDERS TO ADMN WITH GRANT OPTION");
    Execute(db, "GRANT MANAGER TO ADMN WITH ADMIN OPTION");
    Execute(db, "GRANT SELECT ON CLIENTS TO PUBLIC");
    // Left from building the new version: the clean-up removes these.
    Execute(db, "GRANT SELECT ON ORDERS TO OLDCLERK");
    db.Close();
  }
  FbDatabase admn(platform::SystemPlatform().libraries, TestConnection(connect, "UTF8", "ADMN"));
  // Run as ADMN so that ADMN is the grantor of these two privileges, unlike the SYSDBA grants
  // above.
  Execute(admn, "GRANT UPDATE (ITEM) ON ORDERS TO OLDCLERK");
  Execute(admn, "GRANT DELETE ON CLIENTS TO OLDCLERK");
  admn.Close();
}

// The installed old version's database, WIN1251, with data of every kind
// the product keeps.
void FillOldDatabase(const std::string& connect, const ProductVariant& variant) {
  // The whole old database is written over a WIN1251 attachment, so every Cyrillic literal passes
  // through Win first.
  FbDatabase db(platform::SystemPlatform().libraries, TestConnection(connect, "WIN1251"));
  Execute(db, Win("CREATE EXCEPTION E_VERSION 'Версия базы данных не подходит'"));
  Execute(db,
          "CREATE TABLE CLIENTS (ID INTEGER NOT NULL, NAME VARCHAR(60), BALANCE NUMERIC(15,2), "
          "BORN DATE, NOTE BLOB SUB_TYPE TEXT, PHOTO BLOB SUB_TYPE 0, CONSTRAINT PK_CLIENTS "
          "PRIMARY KEY (ID))");
  Execute(db,
          "CREATE TABLE ORDERS (ID INTEGER NOT NULL, CLIENT_ID INTEGER, ITEM VARCHAR(100), "
          "PLACED TIMESTAMP, CONSTRAINT PK_ORDERS PRIMARY KEY (ID))");
  Execute(db, "CREATE GENERATOR GEN_ORDERS");
  // The next GEN_ID(GEN_ORDERS, 1) gives 1005, above the order ids 1001 to 1003 inserted below.
  Execute(db, "SET GENERATOR GEN_ORDERS TO 1004");
  Execute(db,
          "CREATE PROCEDURE CHECK_VERSIO (V INTEGER) AS BEGIN IF (V <> 1) THEN EXCEPTION "
          "E_VERSION; END");
  Execute(db, "CREATE ROLE MANAGER");
  Execute(db, "GRANT SELECT ON CLIENTS TO MANAGER");
  Execute(db, "GRANT MANAGER TO IVANOV");
  Execute(db, "GRANT MANAGER TO PETROV WITH ADMIN OPTION");
  // A photo over a mebibyte makes the database large enough for the free
  // space check to count it.
  std::string photo;
  // Builds 1,500,000 bytes cycling through varied byte values, so the photo blob holds zero bytes
  // and high bytes alike.
  for (int i = 0; photo.size() < 1'500'000; ++i) photo += static_cast<char>(i * 7 % 256);
  const char* insert_client =
      "INSERT INTO CLIENTS (ID, NAME, BALANCE, BORN, NOTE, PHOTO) VALUES (?, ?, ?, ?, ?, ?)";
  // The NOTE holds a CR LF pair, a percent sign and single quotes. The scale 2 passed with 1234567
  // matches BALANCE's NUMERIC(15,2).
  Execute(db, insert_client,
          {Value::Integer(1), Value::Text(Win("Иванов Пётр")), Value::Integer(1234567, 2),
           Value::Date(scriptengine::DayNumber(1970, 5, 17)),
           Value::Text(Win("Постоянный клиент;\r\nскидка 5% 'всегда'")), Value::Text(photo)});
  // The long name is 50 characters, so it only breaks the new NAME column when its length is below
  // 50; with the default length of 60 the short name is used.
  Execute(
      db, insert_client,
      {Value::Integer(2),
       Value::Text(Win(variant.new_name_length < 60
                           ? "Общество с ограниченной ответственностью «Ромашка»"
                           : "ООО «Ромашка»")),
       Value::Integer(-5, 2), Value::Null(), Value::Null(), Value::Text(std::string("\0\xFF", 2))});
  // An ASCII name needs no conversion; the empty NOTE and NULL PHOTO cover the two kinds of absent
  // value.
  Execute(db, insert_client,
          {Value::Integer(3), Value::Text("Smith & Sons"), Value::Integer(0, 2),
           Value::Date(scriptengine::DayNumber(2001, 12, 31)), Value::Text(""), Value::Null()});
  const char* insert_order = "INSERT INTO ORDERS (ID, CLIENT_ID, ITEM, PLACED) VALUES (?, ?, ?, ?)";
  Execute(db, insert_order,
          {Value::Integer(1001), Value::Integer(1), Value::Text(Win("Стол письменный")),
           Value::Timestamp(scriptengine::DayNumber(2025, 1, 9), 10 * 3600 * 10000)});
  Execute(db, insert_order,
          {Value::Integer(1002), Value::Integer(2), Value::Text(Win("Кресло")), Value::Null()});
  // With orphan_order the order points at client 77, which does not exist, so FK_ORDERS_CLIENTS
  // from Meta_Constraints.sql cannot be added.
  Execute(db, insert_order,
          {Value::Integer(1003), Value::Integer(variant.orphan_order ? 77 : 1), Value::Null(),
           Value::Timestamp(scriptengine::DayNumber(2026, 2, 1), 1)});
  db.Close();
}

void WritePayloadFiles(const std::string& folder, const std::string& new_database,
                       const ProductVariant& variant) {
  const auto write = [&](const std::string& name, const std::string& bytes) {
    WriteBytes(platform::JoinPath(folder, name), bytes);
  };
  // Overwrites any earlier copy so the same folder can be written again.
  fs::copy_file(FsPath(new_database), FsPath(platform::JoinPath(folder, "MARLIX.FDB")),
                fs::copy_options::overwrite_existing);
  // The export blocks come from the source tree's sample payload. Only Sys_Data.sql can be
  // spoiled, by appending a line that is not a statement.
  for (const char* block : {"Sys_Generators.sql", "Sys_Roles.sql", "Sys_Data.sql"}) {
    std::string bytes = ReadBytes(std::string(UPDATER_SOURCE_DIR) + "/sample/payload/" + block);
    if (variant.broken_data_block && std::string(block) == "Sys_Data.sql") {
      bytes += "\r\nthis is not a statement;\r\n";
    }
    write(block, bytes);
  }
  write("Check_Version.sql", variant.check_version);
  write("Meta_Constraints.sql", variant.constraints);
  // The file name contains a space, as the payload's file list uses it.
  write("Triggers_ Active.sql", "ALTER TRIGGER ORDERS_BI ACTIVE;\r\n");
  write("script.sql", variant.script);
  write("wexr_udf_u8.dll", "new library");
  // Each program and help file holds "new " followed by its own name, so a test can tell which
  // copy was installed.
  for (const char* name :
       {"Marlix.exe", "RU_Marlix.chm", "EN_Marlix.chm", "DE_Marlix.chm", "FR_Marlix.chm"}) {
    write(name, std::string("new ") + name);
  }
}

// Reads over WIN1251 whatever the database's own character set is, so old and new databases are
// compared as the same bytes.
DatabaseContent ContentOf(const std::string& connect) {
  FbDatabase db(platform::SystemPlatform().libraries, TestConnection(connect, "WIN1251"));
  DatabaseContent content;
  for (const scriptengine::Table& table : db.UserTables()) {
    // Cell i is stored under table.columns[i], so the cursor's columns must come in the same order
    // as the table's list.
    auto cursor = db.ReadTable(table);
    auto& rows = content.rows[table.name];
    while (cursor->Next()) {
      std::map<std::string, std::string> row;
      for (size_t i = 0; i < table.columns.size(); ++i) {
        row[table.columns[i].name] = CellText(*cursor, i);
      }
      rows.push_back(std::move(row));
    }
  }
  for (const std::string& name : Lines(db,
                                       "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE "
                                       "COALESCE(RDB$SYSTEM_FLAG, 0) = 0")) {
    std::string quoted = "\"";
    // Doubles each double quote inside the name, so a name A"B becomes "A""B", and the closing
    // quote is added in the query.
    for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    // GEN_ID with step 0 reads the value without changing it; at(0) throws if the query returns no
    // row.
    content.generators[name] =
        Lines(db, "SELECT GEN_ID(" + quoted + "\", 0) FROM RDB$DATABASE").at(0);
  }
  // System relations, rows without a grantor and SYSDBA's own privileges are left out. Ordering by
  // the first five columns makes the list comparable line by line.
  content.privileges = Lines(
      db,
      "SELECT TRIM(RDB$USER), TRIM(RDB$PRIVILEGE), TRIM(RDB$RELATION_NAME), "
      "COALESCE(TRIM(RDB$FIELD_NAME), '-'), TRIM(RDB$GRANTOR), RDB$GRANT_OPTION FROM "
      "RDB$USER_PRIVILEGES WHERE RDB$RELATION_NAME NOT STARTING 'RDB$' AND RDB$RELATION_NAME NOT "
      "STARTING 'MON$' AND RDB$RELATION_NAME NOT STARTING 'SEC$' AND RDB$GRANTOR IS NOT NULL AND "
      "RDB$USER <> 'SYSDBA' ORDER BY 1, 2, 3, 4, 5");
  content.active_triggers = Lines(
      db,
      "SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
      "AND RDB$TRIGGER_INACTIVE = 0 ORDER BY 1");
  content.constraints =
      Lines(db,
            "SELECT TRIM(RDB$CONSTRAINT_NAME), TRIM(RDB$CONSTRAINT_TYPE) FROM "
            "RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'FOREIGN KEY') "
            "ORDER BY 1");
  // The default character set as stored in RDB$DATABASE, compared with the expected one by
  // ExpectEveryValueCarriedOver.
  content.charset = Lines(db, "SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE").at(0);
  db.Close();
  return content;
}

// Whether the database takes a user's attachment, as it does online only.
bool DatabaseOnline(const std::string& connect) {
  // Any std::exception from attaching counts as offline; other exception types pass through.
  try {
    FbDatabase db(platform::SystemPlatform().libraries, TestConnection(connect, "WIN1251", "ADMN"));
    db.Close();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void ExpectEveryValueCarriedOver(const DatabaseContent& before, const std::string& connect,
                                 const std::string& charset) {
  // The after snapshot is read the same way as the before one, so both sides hold the same texts.
  const DatabaseContent after = ContentOf(connect);
  EXPECT_EQ(after.charset, charset);
  for (const auto& [table, rows] : before.rows) {
    // ASSERT_EQ returns from this function, so a missing table also skips the generator and online
    // checks. Tables only in the new database are not checked.
    ASSERT_EQ(after.rows.count(table), 1u) << table;
    std::multiset<std::map<std::string, std::string>> now;
    for (const auto& row : after.rows.at(table)) {
      std::map<std::string, std::string> old_columns;
      // Each new row is cut down to the old table's columns, taken from its first old row, so
      // columns the new version adds, such as EMAIL, do not count. A column dropped from the new
      // table reads "<no column>", which matches no old value.
      for (const auto& [column, value] : rows.empty() ? row : rows.front()) {
        old_columns[column] = row.count(column) != 0 ? row.at(column) : "<no column>";
      }
      // A multiset keeps duplicates, so two identical old rows need two matching new rows.
      now.insert(old_columns);
    }
    for (auto row : rows) {
      // The one value the new version's metadata update changes.
      if (table == "SETTINGS" && row.at("NAME") == "VERSION" && charset == "UTF8") {
        // The old row is adjusted only for this comparison; the loop works on a copy.
        row["VAL"] = "3.2";
      }
      const auto found = now.find(row);
      EXPECT_NE(found, now.end()) << table << ": a row is missing or changed, "
                                  << ::testing::PrintToString(row).substr(0, 300);
      // Each new row is used once, so it cannot match a second old row.
      if (found != now.end()) now.erase(found);
    }
  }
  // The whole map must match, so an extra or missing generator fails as well as a changed value.
  EXPECT_EQ(after.generators, before.generators);
  EXPECT_TRUE(DatabaseOnline(connect));
}

}  // namespace updater::testing

/*
 * Runs ScriptExecutor end to end over in-memory scripts against FakeDatabase. Each test checks
 * four things: what RecordingReporter heard, which statements the fake committed, prepared or
 * rolled back, and the failure count Run returned. Each Run call wraps the script in a TextSource
 * and builds a fresh executor, so terminator, AUTODDL, BAIL, PLANONLY and blob file settings start
 * anew each time. The fixture keeps one database and reporter for a whole test, while the
 * table-driven tests build new ones per case so counters such as rollbacks and sibling_requests
 * start from zero. Blob files are made in a temporary folder, which the fixture hands the executor
 * as the folder SET BLOBFILE names are found in.
 */
#include "scriptengine/script_executor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/platform.h"
#include "scriptengine/fake_database.h"
#include "scriptengine/recording_reporter.h"
#include "scriptengine/script/errors.h"
#include "support/temp_folder.h"

namespace updater::scriptengine {
namespace {

using testing::FakeDatabase;
using testing::RecordingReporter;

// Shared state for the TEST_F cases: one temporary folder, one fake database and one reporter, all
// living for the whole test, so a second Run would see what the first left behind.
class ScriptExecutorTest : public ::testing::Test {
 protected:
  // Builds a new executor per call over the fixture's database and reporter, with the temporary
  // folder as its base folder, and returns the number of failed statements.
  int Run(const std::string& script) {
    TextSource source(script);
    ScriptExecutor executor(db, platform::SystemPlatform().files, reporter, temp.path());
    return executor.Run(source);
  }
  // Keeps only the SQL texts of what the fake committed, in commit order, dropping the parameters
  // and AUTODDL flag each entry also carries.
  std::vector<std::string> CommittedSql() const {
    std::vector<std::string> sql;
    for (const auto& executed : db.Committed()) sql.push_back(executed.sql);
    return sql;
  }

  ::updater::testing::TempFolder temp;
  FakeDatabase db;
  RecordingReporter reporter;
};

TEST_F(ScriptExecutorTest, ReportsEveryStatementAndGoesOnAfterAFailure) {
  // Any statement whose text holds "BROKEN" fails with this message; its CR LF reaches the error
  // event unchanged.
  db.FailOn("BROKEN", "Table unknown\r\nBROKEN");
  const int failures =
      Run("INSERT INTO A VALUES (1);\n"
          "INSERT INTO BROKEN VALUES (2);\n"
          "INSERT INTO A VALUES (3);");
  // Only the second statement fails; the third still runs because BAIL is off unless a script
  // turns it on.
  EXPECT_EQ(failures, 1);
  // Each statement yields "text N" and "done N", with an "error" event between them on failure
  // that joins the statement and the server's message by " | ". The failed statement ends with 0
  // where the others end with 1.
  EXPECT_EQ(reporter.events, (std::vector<std::string>{
                                 "text 1: INSERT INTO A VALUES (1)", "done 1: 1",
                                 "text 2: INSERT INTO BROKEN VALUES (2)",
                                 "error: INSERT INTO BROKEN VALUES (2) | Table unknown\r\nBROKEN",
                                 "done 2: 0", "text 3: INSERT INTO A VALUES (3)", "done 3: 1"}));
  // The end of the script commits what the statements did.
  EXPECT_EQ(CommittedSql(),
            (std::vector<std::string>{"INSERT INTO A VALUES (1)", "INSERT INTO A VALUES (3)"}));
  // Nothing is left pending once Run returns.
  EXPECT_TRUE(db.Pending().empty());
}

TEST_F(ScriptExecutorTest, CarriesOutItsOwnCommands) {
  const int failures =
      Run("SET SQL DIALECT 1;\n"
          "CREATE TABLE A (X INTEGER);\n"  // committed at once: AUTODDL is on
          "INSERT INTO A VALUES (1);\n"
          "ROLLBACK;\n"  // takes the insert back
          "SET AUTODDL OFF;\n"
          "CREATE TABLE B (X INTEGER);\n"  // waits for the COMMIT
          "SET TERM !! ;\n"
          "EXECUTE BLOCK AS BEGIN INSERT INTO A VALUES (2); END !!\n"
          "COMMIT WORK!!\n"
          "SET TERM ;!!\n"
          "SET NAMES UTF8;\n"
          "RECONNECT;\n"
          "SET ECHO ON;\n"
          "SET AUTODDL SOMETIMES;\n");
  // Only SET AUTODDL SOMETIMES is refused; SET ECHO is accepted and ignored, SET NAMES and
  // RECONNECT act on the connection.
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(reporter.errors, (std::vector<std::string>{"SET AUTODDL takes ON or OFF"}));
  // SET SQL DIALECT changes the database's dialect rather than going to the server as SQL.
  EXPECT_EQ(db.dialect, 1);
  // Table A was committed at its own statement, B and the block together at COMMIT WORK under the
  // !! terminator, which is stripped from the block's text; the INSERT of 1 was rolled back.
  EXPECT_EQ(CommittedSql(),
            (std::vector<std::string>{"CREATE TABLE A (X INTEGER)", "CREATE TABLE B (X INTEGER)",
                                      "EXECUTE BLOCK AS BEGIN INSERT INTO A VALUES (2); END"}));
  EXPECT_EQ(db.rollbacks, 1);
  // RECONNECT opens a second connection after the one Run started with.
  EXPECT_EQ(db.connections, 2);
  EXPECT_EQ(db.Charset(), "UTF8");
  // Each committed entry records whether AUTODDL was on when it ran: on for table A, off for table
  // B.
  ASSERT_EQ(db.Committed().size(), 3u);
  EXPECT_TRUE(db.Committed()[0].auto_ddl);
  EXPECT_FALSE(db.Committed()[1].auto_ddl);
}

// What a script leaves behind when commits fail, when it ends early and
// when it only plans: the committed statements, the failures and the
// engine's own lines about an early end.
TEST(ScriptExecutor, EndsTransactionsAsIsqlDoesAndLosesOnlyWhatFailed) {
  // The message FailAtCommit gives a statement holding "T_UQ": the statement itself runs, and the
  // failure comes when its transaction commits.
  const std::string kDuplicates = "attempt to store duplicate value in unique index \"T_UQ\"";
  const struct {
    const char* name;
    const char* script;
    int failures;
    // Sorted SQL of the commits. In the bare SET AUTODDL case AUTODDL starts on, so the first one
    // turns it off and CREATE TABLE A is rolled back, while the second turns it on again and B
    // commits before its ROLLBACK.
    std::vector<std::string> committed;
    // In the bail case CREATE TABLE T was already committed under AUTODDL, so the rollback loses
    // only the INSERT of 1.
    std::vector<std::string> errors;
    std::vector<std::string> notes;  // texts with number 0
  } cases[] = {
      {"a DDL statement that fails at its commit loses only itself",
       "INSERT INTO T VALUES (1);\nCREATE UNIQUE INDEX T_UQ ON T (ID);\n"
       "CREATE TABLE T2 (A INT);\nINSERT INTO T2 VALUES (42);",
       1,
       {"CREATE TABLE T2 (A INT)", "INSERT INTO T VALUES (1)", "INSERT INTO T2 VALUES (42)"},
       {kDuplicates},
       {}},
      {"a failed COMMIT rolls its transaction back; later work commits",
       "SET AUTODDL OFF;\nINSERT INTO T VALUES (1);\nCREATE UNIQUE INDEX T_UQ ON T (ID);\n"
       "COMMIT;\nCREATE TABLE T2 (A INT);\nCOMMIT;",
       1,
       {"CREATE TABLE T2 (A INT)"},
       {kDuplicates +
        "\r\nThe transaction is rolled back: its work since the last commit is lost."},
       {}},
      {"a failed commit at the end is reported once",
       "SET AUTO OFF;\nCREATE UNIQUE INDEX T_UQ ON T (ID);",
       1,
       {},
       {kDuplicates +
        "\r\nThe transaction is rolled back: its work since the last commit is lost."},
       {}},
      {"SET AUTODDL alone switches it the other way",
       "SET AUTODDL;\nCREATE TABLE A (X INT);\nROLLBACK;\nSET AUTODDL;\n"
       "CREATE TABLE B (X INT);\nROLLBACK;",
       0,
       {"CREATE TABLE B (X INT)"},
       {},
       {}},
      {"SET BAIL ON ends the script at its first failure and rolls back",
       "CREATE TABLE T (A INT);\nINSERT INTO T VALUES (1);\nSET BAIL ON;\n"
       "INSERT INTO BROKEN VALUES (2);\nINSERT INTO T VALUES (3);",
       1,
       {"CREATE TABLE T (A INT)"},
       {"Table unknown BROKEN"},
       {"SET BAIL ON: the failure at line 4 ends the script; the work since the last commit is "
        "rolled back; the statements after it are not run"}},
      {"EXIT commits and ends the script",
       "INSERT INTO T VALUES (1);\nEXIT;\nINSERT INTO T VALUES (2);",
       0,
       {"INSERT INTO T VALUES (1)"},
       {},
       {"EXIT at line 2 ends the script; the statements after it are not run"}},
      {"EXIT as the last statement says nothing more",
       "INSERT INTO T VALUES (1);\nEXIT;",
       0,
       {"INSERT INTO T VALUES (1)"},
       {},
       {}},
      {"QUIT rolls back and ends the script",
       "INSERT INTO T VALUES (1);\nQUIT;",
       0,
       {},
       {},
       {"QUIT at line 2 ends the script; the work since the last commit is rolled back"}},
  };
  // Each case gets its own database, reporter and executor so rollbacks, errors and notes of one
  // case cannot reach the next; no case sets a blob file, so the folder is left empty.
  for (const auto& c : cases) {
    FakeDatabase db;
    db.FailOn("BROKEN", "Table unknown BROKEN");
    db.FailAtCommit("T_UQ", kDuplicates);
    RecordingReporter reporter;
    TextSource source(c.script);
    ScriptExecutor executor(db, platform::SystemPlatform().files, reporter, "");
    EXPECT_EQ(executor.Run(source), c.failures) << c.name;
    std::vector<std::string> committed;
    for (const auto& executed : db.Committed()) committed.push_back(executed.sql);
    // Sorted because commit order differs from script order: under AUTODDL a DDL statement commits
    // at once while earlier DML waits for the end of the script.
    std::sort(committed.begin(), committed.end());
    EXPECT_EQ(committed, c.committed) << c.name;
    EXPECT_TRUE(db.Pending().empty()) << c.name;
    EXPECT_EQ(reporter.errors, c.errors) << c.name;
    std::vector<std::string> notes;
    for (const std::string& event : reporter.events) {
      // "text 0: " is eight characters long; events numbered 0 are the engine's own lines about
      // ending early, kept here without that prefix.
      if (event.rfind("text 0: ", 0) == 0) notes.push_back(event.substr(8));
    }
    EXPECT_EQ(notes, c.notes) << c.name;
  }
}

// Data blocks run while the statements after them are read: what the
// reporter hears stays in the script's order, a failure is its own block's,
// and SET BAIL ON reports nothing after the failed block.
TEST(ScriptExecutor, DataBlocksAreReportedInTheScriptsOrderWhileTheNextOnesAreRead) {
  // Builds one EXECUTE BLOCK of two INSERTs into "T" ending with the ^ terminator, so all three
  // blocks share one table and column list.
  const auto block = [](const std::string& first, const std::string& second) {
    return "EXECUTE BLOCK\nAS BEGIN\nINSERT INTO \"T\" (\"A\") VALUES (" + first +
           ");\nINSERT INTO \"T\" (\"A\") VALUES (" + second + ");\nEND^\n";
  };
  // Statements count from 1: SET DATA BEGIN, SET TERM, the three blocks as 3 to 5, COMMIT WORK,
  // SET TERM and SET DATA END as 8. A leading SET BAIL ON moves each up by one, so the failing
  // block becomes 5.
  const std::string data = "SET DATA BEGIN;\nSET TERM ^ ;\n" + block("1", "2") +
                           block("3", "'BAD'") + block("5", "6") +
                           "COMMIT WORK^\nSET TERM ; ^\nSET DATA END;\n";
  const struct {
    const char* name;
    bool bail;
    bool refuse_second;              // the database refuses a second attachment
    std::vector<std::string> order;  // the events without their texts
    // Without bail the first and third blocks commit and the failing second does not; with bail
    // the rollback also takes back the first block, so nothing commits.
    size_t committed;                // blocks
  } cases[] = {
      {"no bail",
       false,
       false,
       {"text 1", "done 1", "text 2", "done 2", "text 3", "done 3", "text 4", "error", "done 4",
        "text 5", "done 5", "text 6", "done 6", "text 7", "done 7", "text 8", "done 8"},
       2},
      // The load goes on over the one attachment, and says nothing of it.
      {"no second attachment",
       false,
       true,
       {"text 1", "done 1", "text 2", "done 2", "text 3", "done 3", "text 4", "error", "done 4",
        "text 5", "done 5", "text 6", "done 6", "text 7", "done 7", "text 8", "done 8"},
       2},
      {"bail",
       true,
       false,
       {"text 1", "done 1", "text 2", "done 2", "text 3", "done 3", "text 4", "done 4", "text 5",
        "error", "done 5", "text 0"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDatabase db;
    // refuse_sibling makes the fake deny the second attachment the executor asks for; the expected
    // events are the same either way.
    db.refuse_sibling = c.refuse_second;
    db.accept_bulk = false;  // the blocks go as their texts, which FailOn sees
    // Matches only the second block's second row, which is row 4 of T's data counted across
    // blocks: 1 and 2 in the first block, 3 and 'BAD' in the second.
    db.FailOn("'BAD'", "conversion error from string \"BAD\"");
    RecordingReporter reporter;
    const std::string script = (c.bail ? "SET BAIL ON;\n" : "") + data;
    TextSource source(script);
    ScriptExecutor executor(db, platform::SystemPlatform().files, reporter, "");
    // With or without bail exactly one statement fails.
    EXPECT_EQ(executor.Run(source), 1);
    std::vector<std::string> order;
    for (const std::string& event : reporter.events)
      order.push_back(event.substr(0, event.find(':')));
    EXPECT_EQ(order, c.order);
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].rfind("the data of \"T\", row 4: conversion error", 0), 0u)
        << reporter.errors[0];
    EXPECT_EQ(db.Committed().size(), c.committed);
    EXPECT_TRUE(db.Pending().empty());
    // Exactly one request for a second attachment per run, granted or refused.
    EXPECT_EQ(db.sibling_requests, 1);
  }
}

TEST_F(ScriptExecutorTest, PlanOnlyPreparesStatementsCommitAndRollbackIncluded) {
  // After SET PLANONLY ON statements are only prepared, COMMIT included, so table X is never
  // committed and the blob reference becomes ? without any blob file. The bare SET PLANONLY
  // switches it back off, so the ROLLBACK really runs and takes back the INSERT of 1 left pending
  // from before.
  EXPECT_EQ(Run("INSERT INTO T VALUES (1);\nSET PLANONLY ON;\nCREATE TABLE X (A INT);\nCOMMIT;\n"
                "INSERT INTO T VALUES (:h00000000_00000001);\nSET PLANONLY;\nROLLBACK;\n"
                "INSERT INTO T VALUES (7);"),
            0);
  // ROLLBACK is missing here because plan-only was already off when it came.
  EXPECT_EQ(db.prepared, (std::vector<std::string>{"CREATE TABLE X (A INT)", "COMMIT",
                                                   "INSERT INTO T VALUES (?)"}));
  EXPECT_EQ(CommittedSql(), (std::vector<std::string>{"INSERT INTO T VALUES (7)"}));
}

TEST_F(ScriptExecutorTest, SetTermTypedWithTheTerminatorInForceReturnsToTheSemicolon) {
  // "SET TERM ^;" typed while ^ is in force ends at the ^, leaving a bare "SET TERM", which
  // returns the terminator to the semicolon; "SET TERM!!" does the same under !!.
  EXPECT_EQ(Run("SET TERM ^ ;\nINSERT INTO T VALUES (1)^\nSET TERM ^;\nINSERT INTO T VALUES (2);\n"
                "SET TERM !! ;\nSET TERM!!\nINSERT INTO T VALUES (3);"),
            0);
  EXPECT_EQ(CommittedSql(),
            (std::vector<std::string>{"INSERT INTO T VALUES (1)", "INSERT INTO T VALUES (2)",
                                      "INSERT INTO T VALUES (3)"}));
}

// A source that fails after handing out its text.
class BrokenSource final : public ByteSource {
 public:
  explicit BrokenSource(std::string text) : text_(std::move(text)) {}
  // Copies as much of the remaining text as the buffer takes and drops it from the front; once
  // nothing remains the next read throws instead of returning 0.
  size_t Read(char* buffer, size_t size) override {
    if (text_.empty()) throw ScriptError("the script file cannot be read: EIO");
    const size_t n = std::min(size, text_.size());
    text_.copy(buffer, n);
    text_.erase(0, n);
    return n;
  }

 private:
  // What is still to be handed out.
  std::string text_;
};

TEST(ScriptExecutor, AScriptThatCannotBeReadToItsEndCommitsWhatRanUnlessItBails) {
  // The trailing "INSERT INTO A" is never finished, so it never runs. Without bail the first
  // INSERT commits at the end; with bail the read failure ends the script and rolls it back.
  for (const bool bail : {false, true}) {
    FakeDatabase db;
    RecordingReporter reporter;
    BrokenSource source(std::string(bail ? "SET BAIL ON;\n" : "") +
                        "INSERT INTO A VALUES (1);\nINSERT INTO A");
    ScriptExecutor executor(db, platform::SystemPlatform().files, reporter, "");
    EXPECT_EQ(executor.Run(source), 1) << bail;
    EXPECT_EQ(reporter.errors, (std::vector<std::string>{"the script file cannot be read: EIO"}));
    EXPECT_EQ(db.Committed().size(), bail ? 0u : 1u) << bail;
    EXPECT_EQ(db.rollbacks, bail ? 1 : 0) << bail;
  }
}

TEST_F(ScriptExecutorTest, BindsBlobFileReferencesAsParameters) {
  // The explicit length 12 keeps the NUL at byte 5 in the file, so "first" is bytes 0 to 4 and
  // "second" bytes 6 to 11.
  temp.MakeFile("data.lob", std::string("first\0second", 12));
  // References read as hex offset_length: 0_5 gives "first", 6_6 gives "second", and 6_7 would end
  // at byte 13 of a 12-byte file.
  const int failures =
      Run("INSERT INTO T VALUES (:h00000000_00000001);\n"  // before SET BLOBFILE
          "SET BLOBFILE 'data.lob';\n"
          "INSERT INTO T VALUES (:h00000000_00000005, ':h0_1', :h00000006_00000006);\n"
          "INSERT INTO T VALUES (:h00000006_00000007);\n"  // one byte too far
          "SET BLOBFILE 'missing.lob';\n"
          "INSERT INTO T VALUES (:h00000000_00000001);\n");
  // Three failures: the reference before any SET BLOBFILE, the reference past the file's end, and
  // the missing blob file.
  EXPECT_EQ(failures, 3);
  ASSERT_EQ(reporter.errors.size(), 3u);
  EXPECT_EQ(reporter.errors[0],
            "the statement refers to a blob file, but no SET BLOBFILE came before it");
  EXPECT_EQ(reporter.errors[1].rfind("the blob file reference :h00000006_00000007 lies outside "
                                     "the blob file",
                                     0),
            0u);
  EXPECT_EQ(reporter.errors[2].rfind("the blob file cannot be opened: ", 0), 0u);
  ASSERT_EQ(db.Committed().size(), 1u);
  // The reference inside the string literal stays text; only the two outside it became parameters.
  EXPECT_EQ(db.Committed()[0].sql, "INSERT INTO T VALUES (?, ':h0_1', ?)");
  EXPECT_EQ(db.Committed()[0].params, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ScriptExecutorTest, LoadsDataBlocksAsRowsAndOtherBlocksAsText) {
  // The fake loads rows directly only into tables it knows with their column kinds.
  db.AddTable(
      "T",
      {{"ID", ColumnKind::kInteger}, {"NAME", ColumnKind::kVarchar}, {"DATA", ColumnKind::kBlob}});
  temp.MakeFile("d.lob", "blob bytes");
  // The first block only inserts into "T" with the same columns, so it loads as rows, its B0
  // taking bytes 0 to 9 of d.lob, all ten of "blob bytes"; the second block also updates, so it
  // runs as text.
  const int failures =
      Run("SET BLOBFILE 'd.lob';\n"
          "SET TERM ^ ;\n"
          "EXECUTE BLOCK (B0 BLOB SUB_TYPE 0 = :h00000000_0000000A) AS BEGIN\n"
          "INSERT INTO \"T\" (\"ID\", \"NAME\", \"DATA\") VALUES (-1, 'it''s', :B0);\n"
          "INSERT INTO \"T\" (\"ID\", \"NAME\", \"DATA\") VALUES (2, NULL, 'literal');\n"
          "END^\n"
          "EXECUTE BLOCK AS BEGIN\n"
          "INSERT INTO \"T\" (\"ID\") VALUES (3);\n"
          "UPDATE T SET ID = 4;\n"
          "END^\n");
  EXPECT_EQ(failures, 0);
  const auto& rows = db.Tables().at("T").rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].integer, -1);
  EXPECT_EQ(rows[0][1].text, "it's");
  EXPECT_EQ(db.BlobContent(rows[0][2].blob_id), "blob bytes");
  // NULL loads as a null value, and the text 'literal' given for the BLOB column is stored as a
  // blob.
  EXPECT_TRUE(rows[1][1].IsNull());
  EXPECT_EQ(db.BlobContent(rows[1][2].blob_id), "literal");
  // Rows loaded in bulk do not appear among the committed SQL; the single entry is the block that
  // ran as text.
  ASSERT_EQ(db.Committed().size(), 1u);
  EXPECT_EQ(db.Committed()[0].sql.rfind("EXECUTE BLOCK AS BEGIN\nINSERT INTO \"T\" (\"ID\")", 0),
            0u);
}

TEST_F(ScriptExecutorTest, ADataBlockTheDatabaseDoesNotTakeRunsAsItsText) {
  // The fake refuses bulk loads, so the data block falls back to its text, its reference turned
  // into ? and bound to bytes 1 to 2 of "xyz", which is "yz".
  db.accept_bulk = false;
  temp.MakeFile("d.lob", "xyz");
  Run("SET BLOBFILE 'd.lob';\nSET TERM ^;\n"
      "EXECUTE BLOCK (B0 BLOB = :h00000001_00000002) AS BEGIN\n"
      "INSERT INTO T (A) VALUES (:B0);\nEND^");
  ASSERT_EQ(db.Committed().size(), 1u);
  EXPECT_EQ(db.Committed()[0].sql,
            "EXECUTE BLOCK (B0 BLOB = ?) AS BEGIN\nINSERT INTO T (A) VALUES (:B0);\nEND");
  EXPECT_EQ(db.Committed()[0].params, (std::vector<std::string>{"yz"}));
}

TEST_F(ScriptExecutorTest, AStatementTheScriptCannotFinishOrTheServerWouldCutShortIsAFailure) {
  using std::string_literals::operator""s;
  EXPECT_EQ(
      Run("INSERT INTO A VALUES (1);\nDELETE FROM A\0 WHERE ID = 2;\nINSERT INTO A VALUES ('open"s),
      2);
  EXPECT_EQ(reporter.errors,
            (std::vector<std::string>{
                "the statement holds a NUL byte, which would cut it short at the server",
                "string literal not closed at the end of the script (it starts at line 3)"}));
  EXPECT_EQ(CommittedSql(), (std::vector<std::string>{"INSERT INTO A VALUES (1)"}));
}

// A data block that runs as its text and fails at one of its rows (a NaN,
// which only the bulk load can bind): the failure names the table and the
// row's place in the table's data, and the statement is that row's INSERT.
TEST_F(ScriptExecutorTest, ARefusedDataBlockRunAsTextIsNamedByItsTableAndRow) {
  // Forces the blocks to run as text so FailOn sees each row's INSERT.
  db.accept_bulk = false;
  // Matches only id 5, the second INSERT of the second block and the fifth row of T's data counted
  // across both blocks.
  db.FailOn("VALUES (5,", "conversion error from string \"NaN\"");
  std::string script = "SET TERM ^;\n";
  for (int block = 0; block < 2; ++block) {
    script += "EXECUTE BLOCK AS BEGIN\n";
    // Block 0 writes ids 1 to 3 and block 1 ids 4 to 6.
    for (int id = block * 3 + 1; id <= block * 3 + 3; ++id) {
      script += "INSERT INTO \"T\" (\"ID\", \"D\") VALUES (" + std::to_string(id) + ", " +
                (id == 5 ? "CAST('NaN' AS DOUBLE PRECISION)" : "1.5e+00") + ");\n";
    }
    script += "END^\n";
  }
  EXPECT_EQ(Run(script), 1);
  EXPECT_EQ(
      reporter.errors,
      (std::vector<std::string>{"the data of \"T\", row 5: conversion error from string \"NaN\""}));
  // The error event shows the block cut down to its failing INSERT between "..." marks, followed
  // by the block's row count.
  const auto error = std::find_if(reporter.events.begin(), reporter.events.end(),
                                  [](const std::string& e) { return e.starts_with("error: "); });
  ASSERT_NE(error, reporter.events.end());
  EXPECT_TRUE(error->starts_with(
      "error: EXECUTE BLOCK ... INSERT INTO \"T\" (\"ID\", \"D\") VALUES (5, CAST('NaN' AS DOUBLE "
      "PRECISION)); ... END (3 rows, "))
      << *error;
}

}  // namespace
}  // namespace updater::scriptengine

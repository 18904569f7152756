/*
 * Tests ExportTableData, which writes a data script, a blob file beside it at the path
 * BlobFilePathFor derives, and a manifest of each table's row count and checksum. Most tests
 * round-trip the data. FillKinds fills a FakeDatabase with awkward values, the export writes the
 * files, LoadData runs the script through a ScriptExecutor into a fresh FakeDatabase, and Shown
 * compares the two tables as text. Other tests inject file faults through FaultyFileSystem and
 * expect a failed export to leave none of its three files behind. Some cut the script short, or
 * break reading of the blob file, and check what a load then keeps.
 */
#include "scriptengine/data/data_export.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/platform.h"
#include "scriptengine/data/data_manifest.h"
#include "scriptengine/fake_database.h"
#include "scriptengine/recording_reporter.h"
#include "scriptengine/script/errors.h"
#include "scriptengine/script_executor.h"
#include "support/faulty_platform.h"
#include "support/temp_folder.h"

namespace updater::scriptengine {
namespace {

using testing::FakeDatabase;
using testing::FakeTable;
using ::updater::testing::Fault;
using ::updater::testing::FaultyFileSystem;
using ::updater::testing::FileCall;
using ::updater::testing::kEveryTime;
using ::updater::testing::ReadBytes;
using ::updater::testing::TempFolder;
using ::updater::testing::WriteBytes;

std::vector<Column> KindsTable() {
  // One column of each kind the export handles. AMOUNT's third field is its scale, 4. For the text
  // columns the fifth and sixth fields are a character set number and a length; GUID is an OCTETS
  // CHAR of 4 bytes.
  return {{"ID", ColumnKind::kInteger},
          {"AMOUNT", ColumnKind::kBigint, 4},
          {"RATE", ColumnKind::kDouble},
          {"DAY", ColumnKind::kDate},
          {"AT", ColumnKind::kTimestamp},
          {"CLOCK", ColumnKind::kTime},
          {"CODE", ColumnKind::kChar, 0, 0, 52, 10},
          {"NAME", ColumnKind::kVarchar, 0, 0, 52, 8000},
          {"GUID", ColumnKind::kChar, 0, 0, kCharsetOctets, 4},
          {"NOTE", ColumnKind::kBlob, 0, 1, 52},
          {"IMAGE", ColumnKind::kBlob, 0, 0},
          {"FLAG", ColumnKind::kBoolean}};
}

// Every byte value from 0 to 255 once, in order, so the binary blob covers them all.
std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

// Fills `db` with rows that test the export's choices: quotes, line
// breaks, control characters, padding, binary strings, long texts and
// blobs, the extremes of the numbers, NULL in every column.
void FillKinds(FakeDatabase& db, int extra_rows) {
  db.AddTable("KINDS", KindsTable());
  // Row 1 holds the low extremes: INT64 minimum at scale 4, the first day, a timestamp one tick
  // short of a day, a CHAR padded with spaces, quotes and CR LF in one text, zero and 0xFF bytes
  // in the OCTETS GUID, and the all-bytes blob.
  db.AddRow("KINDS", {Value::Integer(1), Value::Integer(std::numeric_limits<int64_t>::min(), 4),
                      Value::Double(0.1), Value::Date(DayNumber(1, 1, 1)),
                      Value::Timestamp(DayNumber(1899, 12, 31), kTicksPerDay - 1), Value::Time(1),
                      Value::Text("AB        "), Value::Text("It's\r\nO'Brien"),
                      Value::Text(std::string("\0 \x01\xFF", 4)), db.Blob("short text"),
                      db.Blob(AllBytes()), Value::Boolean(true)});
  // Row 2 holds the high extremes: INT64 maximum, the last day, a blank CHAR, a 5000-byte text,
  // spaces in GUID, a 300,000-byte blob ending in a control byte, and an empty blob.
  db.AddRow("KINDS",
            {Value::Integer(2), Value::Integer(std::numeric_limits<int64_t>::max(), 4),
             Value::Double(-1e300), Value::Date(DayNumber(9999, 12, 31)), Value::Timestamp(0, 0),
             Value::Time(kTicksPerDay - 1), Value::Text("          "),
             Value::Text(std::string(5000, 'x')), Value::Text("    "),
             db.Blob(std::string(300000, 'y') + "\x01"), db.Blob(""), Value::Boolean(false)});
  // Row 3 is NULL in every column except ID and NAME. NAME is the empty string, which must load
  // back as empty rather than as NULL.
  db.AddRow("KINDS", {Value::Integer(3), Value::Null(), Value::Null(), Value::Null(), Value::Null(),
                      Value::Null(), Value::Null(), Value::Text(""), Value::Null(), Value::Null(),
                      Value::Null(), Value::Null()});
  db.AddRow("KINDS", {Value::Integer(4), Value::Integer(0), Value::Double(0), Value::Null(),
                      Value::Null(), Value::Null(), Value::Null(), Value::Text("tab\there"),
                      Value::Null(), db.Blob("with\nbreak"), Value::Null(), Value::Null()});
  // Extra rows vary NAME's length from 0 to 49 q's, so the blocks vary in size.
  for (int i = 0; i < extra_rows; ++i) {
    db.AddRow("KINDS", {Value::Integer(100 + i), Value::Integer(i, 4), Value::Double(i / 3.0),
                        Value::Null(), Value::Null(), Value::Null(), Value::Text("row"),
                        Value::Text(std::string(i % 50, 'q')), Value::Null(), Value::Null(),
                        Value::Null(), Value::Null()});
  }
}

// A value as text for comparing tables: blobs by content, CHAR values
// without their padding (the column pads them again).
std::string Show(const FakeDatabase& db, const Column& column, const Value& value) {
  // NULL is shown as a word of its own, so it never compares equal to an empty text.
  if (value.IsNull()) return "NULL";
  // Blobs are compared by their content, because the two databases' blob ids need not match.
  if (value.kind == Value::Kind::kBlob) return "blob:" + db.BlobContent(value.blob_id);
  std::string text = ValueText(value);
  // Only non-OCTETS CHAR values are trimmed. In an OCTETS value the trailing spaces are bytes of
  // the value, as GUID's four spaces in row 2 show.
  if (column.kind == ColumnKind::kChar && column.charset != kCharsetOctets) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
  }
  return text;
}

std::vector<std::vector<std::string>> Shown(const FakeDatabase& db, const std::string& table) {
  std::vector<std::vector<std::string>> rows;
  // at() throws for a table the fake lacks, so a misnamed table fails the test rather than
  // comparing as empty.
  const FakeTable& t = db.Tables().at(table);
  for (const auto& row : t.rows) {
    std::vector<std::string> shown;
    for (size_t c = 0; c < row.size(); ++c) shown.push_back(Show(db, t.columns[c], row[c]));
    rows.push_back(shown);
  }
  return rows;
}

// Loads the data script "Data.sql" of `temp` into `target` as the engine
// runs a script file; the failures it reported.
std::vector<std::string> LoadData(FakeDatabase& target, const TempFolder& temp) {
  platform::FileSystem& files = platform::SystemPlatform().files;
  testing::RecordingReporter reporter;
  ScriptExecutor executor(target, files, reporter, temp.path());
  platform::Result<std::unique_ptr<platform::InputFile>> file =
      files.OpenInputFile(temp.Path("Data.sql"));
  if (!file.ok()) return {"cannot open " + temp.Path("Data.sql")};
  FileSource script(std::move(file).value(), temp.Path("Data.sql"));
  // A nonzero result with nothing reported still counts as a failure, so the caller's check for an
  // empty list cannot pass by accident.
  if (executor.Run(script) != 0 && reporter.errors.empty()) return {"a statement failed"};
  return reporter.errors;
}

TEST(DataExport, WhatItWritesLoadsBackToTheSameValues) {
  TempFolder temp;
  platform::FileSystem& files = platform::SystemPlatform().files;
  FakeDatabase source;
  FillKinds(source, 500);
  source.AddTable("EMPTY \"ONE\"", {{"X", ColumnKind::kInteger}});
  std::vector<std::string> progress;
  const int64_t rows = ExportTableData(source, files, temp.Path("Data.sql"), ExportOptions{},
                                       [&](std::string_view text) { progress.emplace_back(text); });
  // FillKinds's four rows plus the 500 extra make 504. The empty table adds none.
  EXPECT_EQ(rows, 504);
  // The name is quoted with its inner quotes doubled, and each table reports its row count as it
  // finishes.
  EXPECT_EQ(progress,
            (std::vector<std::string>{"\"EMPTY \"\"ONE\"\"\": 0 rows", "\"KINDS\": 504 rows"}));

  FakeDatabase target;
  target.AddTable("KINDS", KindsTable());
  target.AddTable("EMPTY \"ONE\"", {{"X", ColumnKind::kInteger}});
  EXPECT_EQ(LoadData(target, temp), std::vector<std::string>{});
  // Every block went in as rows: none was left for the server to compile.
  EXPECT_TRUE(target.Committed().empty());
  EXPECT_EQ(Shown(target, "KINDS"), Shown(source, "KINDS"));

  // The manifest beside the script holds what the loaded database holds.
  const std::vector<TableFigures> manifest = ReadManifest(files, temp.Path("Data.manifest"));
  // One entry per table, and the second is KINDS with its 504 rows.
  ASSERT_EQ(manifest.size(), 2u);
  EXPECT_EQ(manifest[1].rows, 504);
  // ReadFigures pairs each manifest entry with the figures found in the loaded target, so the
  // checksums must agree as well as the row counts.
  ReadFigures(target, manifest, [](const TableFigures& expected, const TableFigures& found) {
    EXPECT_EQ(found.rows, expected.rows) << expected.name;
    EXPECT_EQ(found.checksum, expected.checksum) << expected.name;
  });
}

// A row whose texts, each short enough for a literal, together make an
// INSERT too long: they go to the blob file, a padded CHAR and a short text
// blob among them, and load back as they were.
TEST(DataExport, ARowTooLongForItsLiteralsSendsThemToTheBlobFile) {
  TempFolder temp;
  platform::FileSystem& files = platform::SystemPlatform().files;
  std::vector<Column> columns = {{"ID", ColumnKind::kInteger},
                                 {"PADDED", ColumnKind::kChar, 0, 0, 52, 4000},
                                 {"NOTE", ColumnKind::kBlob, 0, 1, 52}};
  // Six VARCHAR(4000) columns follow ID, PADDED and NOTE.
  for (int i = 0; i < 6; ++i) {
    columns.push_back({"T" + std::to_string(i), ColumnKind::kVarchar, 0, 0, 52, 4000});
  }
  FakeDatabase source;
  source.AddTable("WIDE", columns);
  for (int id : {1, 2}) {
    // Row 1 is too long as literals; row 2 stays literal.
    const size_t size = id == 1 ? 3990 : 10;
    // For row 1, PADDED is 3985 p's, a quote and four spaces, 3990 bytes in all. NOTE and each T
    // column hold 3990 letters and a quote. Each fits a literal alone, but the row together does
    // not. Row 2 uses 10 in place of 3990.
    std::vector<Value> row = {Value::Integer(id), Value::Text(std::string(size - 5, 'p') + "'    "),
                              source.Blob(std::string(size, 'n') + "'")};
    for (int i = 0; i < 6; ++i) {
      row.push_back(Value::Text(std::string(size, static_cast<char>('a' + i)) + "'"));
    }
    source.AddRow("WIDE", row);
  }
  ExportTableData(source, files, temp.Path("Data.sql"), ExportOptions{}, [](std::string_view) {});
  const std::string script = ReadBytes(temp.Path("Data.sql"));
  // No run of 3990 a's is in the script, so row 1's T0 went to the blob file. Row 2's T0 is a
  // literal: ten a's, the doubled quote, then the closing quote.
  EXPECT_EQ(script.find(std::string(3990, 'a')), std::string::npos);
  EXPECT_NE(script.find("'" + std::string(10, 'a') + "'''"), std::string::npos);

  FakeDatabase target;
  target.AddTable("WIDE", columns);
  EXPECT_EQ(LoadData(target, temp), std::vector<std::string>{});
  // Row 1's trailing spaces in PADDED and its short text blob come back unchanged from the blob
  // file.
  EXPECT_EQ(Shown(target, "WIDE"), Shown(source, "WIDE"));
}

TEST(DataExport, KeepsBlocksWithinTheServersLimits) {
  TempFolder temp;
  platform::FileSystem& files = platform::SystemPlatform().files;
  FakeDatabase source;
  FillKinds(source, 1000);
  ExportOptions options;
  // 250 INSERTs at most per EXECUTE BLOCK, so 1004 rows need at least 5 blocks.
  options.rows_per_block = 250;
  ExportTableData(source, files, temp.Path("d.sql"), options, [](std::string_view) {});
  const std::string script = ReadBytes(temp.Path("d.sql"));
  // The script names its blob file by bare name: d.lob beside d.sql.
  EXPECT_NE(script.find("SET BLOBFILE 'd.lob';"), std::string::npos);
  size_t blocks = 0;
  // Each block is taken from its EXECUTE BLOCK up to the next END^.
  for (size_t start = script.find("EXECUTE BLOCK"); start != std::string::npos;
       start = script.find("EXECUTE BLOCK", start + 1)) {
    const size_t end = script.find("END^", start);
    const std::string block = script.substr(start, end - start);
    size_t inserts = 0;
    for (size_t at = block.find("INSERT INTO"); at != std::string::npos;
         at = block.find("INSERT INTO", at + 1)) {
      ++inserts;
    }
    EXPECT_LE(inserts, 250u);
    // Each block must also stay within 48 KiB, whatever its row count.
    EXPECT_LE(block.size(), 48u * 1024);
    ++blocks;
  }
  EXPECT_GE(blocks, 5u);
  // The long text went to the blob file, the short one stayed a literal.
  EXPECT_EQ(script.find(std::string(5000, 'x')), std::string::npos);
  // Row 1's NAME stays a literal, with every quote doubled and its CR LF inside it.
  EXPECT_NE(script.find("'It''s\r\nO''Brien'"), std::string::npos);
  // The padded CODE value is written without its trailing spaces.
  EXPECT_NE(script.find("'AB'"), std::string::npos);
}

TEST(DataExport, AFailedWriteIsReportedAndLeavesNoScriptBehind) {
  const struct {
    const char* name;
    FileCall call;
    const char* file;
    int nth;
  } cases[] = {
      {"the script's first write", FileCall::kStreamWrite, "Data.sql", 1},
      {"a write within the table", FileCall::kStreamWrite, "Data.sql", 6},
      {"a write of the blob file", FileCall::kStreamWrite, "Data.lob", 3},
      {"creating the blob file", FileCall::kOpenOutputFile, "Data.lob", 1},
      {"closing the blob file", FileCall::kStreamClose, "Data.lob", 1},
      {"closing the script", FileCall::kStreamClose, "Data.sql", 1},
      {"writing the manifest", FileCall::kWriteFile, "Data.manifest", 1},
  };
  // Each case fails one file call once: the nth write to the script or the blob file, the creation
  // or closing of one of them, or the writing of the manifest.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    FakeDatabase source;
    FillKinds(source, 600);
    FaultyFileSystem files(platform::SystemPlatform().files);
    // The fault matches by kind of call, path and occurrence, so only the named call fails.
    files.Inject(Fault(c.call).Path(temp.Path(c.file)).Nth(c.nth));

    std::string failure;
    try {
      ExportTableData(source, files, temp.Path("Data.sql"), ExportOptions{},
                      [](std::string_view) {});
    } catch (const ScriptError& e) {
      failure = e.what();
    }

    // The failure quotes the failing file's path in parentheses, followed by the injected reason.
    EXPECT_NE(failure.find("(" + temp.Path(c.file) + "): Access is denied (injected)."),
              std::string::npos)
        << failure;
    // Exactly one fault was raised, so the named call was reached.
    EXPECT_EQ(files.Injected(), 1);
    // Whichever call failed, all three outputs are gone, including files that were already
    // complete when the failure came.
    EXPECT_FALSE(files.FileExists(temp.Path("Data.sql")));
    EXPECT_FALSE(files.FileExists(temp.Path("Data.lob")));
    EXPECT_FALSE(files.FileExists(temp.Path("Data.manifest")));
  }
}

TEST(DataExport, ABlobFileThatCannotBeReadFailsTheStatementsThatNeedIt) {
  TempFolder temp;
  FakeDatabase source;
  FillKinds(source, 0);
  // The script is exported once with the real file system. Each pass below loads it while every
  // open or every read of Data.lob fails.
  ExportTableData(source, platform::SystemPlatform().files, temp.Path("Data.sql"), ExportOptions{},
                  [](std::string_view) {});
  const std::string text = ReadBytes(temp.Path("Data.sql"));
  for (const FileCall call : {FileCall::kOpenInputFile, FileCall::kStreamRead}) {
    SCOPED_TRACE(call == FileCall::kOpenInputFile ? "open" : "read");
    FaultyFileSystem files(platform::SystemPlatform().files);
    files.Inject(Fault(call).Path(temp.Path("Data.lob")).Times(kEveryTime));
    FakeDatabase target;
    target.AddTable("KINDS", KindsTable());
    testing::RecordingReporter reporter;
    ScriptExecutor executor(target, files, reporter, temp.path());
    TextSource script(text);

    // The statement that needs the blob file fails, and Run gives 1.
    EXPECT_EQ(executor.Run(script), 1);

    ASSERT_EQ(reporter.errors.size(), 1u);
    // The single error says the blob file cannot be opened or read and carries the injected
    // reason.
    EXPECT_NE(reporter.errors[0].find("the blob file cannot be "), std::string::npos)
        << reporter.errors[0];
    EXPECT_NE(reporter.errors[0].find("Access is denied (injected)."), std::string::npos);
    // No row of KINDS is loaded at all.
    EXPECT_TRUE(Shown(target, "KINDS").empty());
  }
}

TEST(DataExport, ArraysGoAsNullAndAnArrayThatHoldsValuesStopsTheExportByPlace) {
  Column array{"LEVELS", ColumnKind::kInteger};
  array.array = true;
  // An array column is exported as NULL while every one of its values is NULL. A value in it stops
  // the export and names the table, the column and the row.
  for (const bool holds : {false, true}) {
    SCOPED_TRACE(holds ? "an array with values" : "empty arrays");
    TempFolder temp;
    // An earlier export's files, which a failed one does not leave behind.
    WriteBytes(temp.Path("Data.sql"), "SET DATA BEGIN;\nSET DATA END;\n");
    WriteBytes(temp.Path("Data.lob"), "");
    FakeDatabase source;
    source.AddTable("T", {{"ID", ColumnKind::kInteger}, array});
    source.AddRow("T", {Value::Integer(1), Value::Null()});
    source.AddRow("T", {Value::Integer(2), holds ? Value::Integer(1) : Value::Null()});
    std::string failure;
    try {
      ExportTableData(source, platform::SystemPlatform().files, temp.Path("Data.sql"),
                      ExportOptions{}, [](std::string_view) {});
    } catch (const ScriptError& e) {
      failure = e.what();
    }
    if (holds) {
      // The rows are numbered from 1, so the second row is row 2.
      EXPECT_NE(failure.find("\"T\" holds an array in its column \"LEVELS\" (row 2)"),
                std::string::npos)
          << failure;
      // The failed export removed even the files of the earlier export written above.
      EXPECT_FALSE(platform::SystemPlatform().files.FileExists(temp.Path("Data.sql")));
      EXPECT_FALSE(platform::SystemPlatform().files.FileExists(temp.Path("Data.lob")));
    } else {
      EXPECT_EQ(failure, "");
      // Row 2's empty array went into its INSERT as NULL.
      EXPECT_NE(ReadBytes(temp.Path("Data.sql")).find("VALUES (2, NULL)"), std::string::npos);
    }
  }
}

TEST(DataExport, Win1251TextsWithTheByteThatIsNoCharacterStopTheExportWhateverTheConnection) {
  const struct {
    const char* connection;
    int charset;
    const char* charset_name;
    bool refused;
  } cases[] = {
      {"WIN1251", 52, "WIN1251", true},
      {"UTF8", 52, "WIN1251", true},  // read as stored, in WIN1251
      {"WIN1251", kCharsetNone, "NONE", false},
      {"WIN1251", kCharsetOctets, "OCTETS", false},
  };
  // A WIN1251 column that holds the byte 0x98 is refused on both a WIN1251 and a UTF8 connection.
  // NONE and OCTETS columns accept the byte.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.connection) + " " + c.charset_name);
    TempFolder temp;
    FakeDatabase source(c.connection);
    Column text{"V", ColumnKind::kVarchar, 0, 0, c.charset, 20};
    text.charset_name = c.charset_name;
    Column blob{"B", ColumnKind::kBlob, 0, 1, c.charset};
    blob.charset_name = c.charset_name;
    source.AddTable("T", {{"ID", ColumnKind::kInteger}, text, blob});
    source.AddRow("T", {Value::Integer(1), Value::Text("ok"), source.Blob("ok")});
    source.AddRow("T", {Value::Integer(2), Value::Text("a\x98"), Value::Null()});
    // The bad byte sits after 9000 b's at the end of the blob, and it must still be found there.
    source.AddRow("T",
                  {Value::Integer(3), Value::Null(), source.Blob(std::string(9000, 'b') + "\x98")});
    std::string failure;
    try {
      ExportTableData(source, platform::SystemPlatform().files, temp.Path("Data.sql"),
                      ExportOptions{}, [](std::string_view) {});
    } catch (const ScriptError& e) {
      failure = e.what();
    }
    if (c.refused) {
      // One failure lists every offending place, each on its own line: V in row 2 and the blob B
      // in row 3.
      EXPECT_NE(failure.find(":\r\n  \"T\".\"V\" row 2\r\n  \"T\".\"B\" row 3"), std::string::npos)
          << failure;
      EXPECT_FALSE(platform::SystemPlatform().files.FileExists(temp.Path("Data.sql")));
    } else {
      EXPECT_EQ(failure, "");
    }
  }
}

TEST(DataExport, AScriptCutShortOfItsEndFailsAndKeepsOnlyWhatItCommitted) {
  TempFolder temp;
  FakeDatabase source;
  FillKinds(source, 0);
  ExportTableData(source, platform::SystemPlatform().files, temp.Path("Data.sql"), ExportOptions{},
                  [](std::string_view) {});
  const std::string whole = ReadBytes(temp.Path("Data.sql"));
  const struct {
    const char* name;
    std::string text;
    const char* error;
    bool committed;  // the table's COMMIT WORK came before the cut
  } cases[] = {
      {"without its last line", whole.substr(0, whole.rfind("SET DATA END;")),
       "the data script ends before its SET DATA END", true},
      {"within its table's block", whole.substr(0, whole.find("END^")),
       "the data script ends before its SET DATA END", false},
      {"an end without a beginning", "SET DATA END;", "SET DATA END without SET DATA BEGIN", false},
  };
  // The first cut keeps the table's COMMIT WORK, so its rows stay even though the script fails.
  // The second ends inside the first EXECUTE BLOCK, before any commit. The third has only the
  // closing marker.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDatabase target;
    target.AddTable("KINDS", KindsTable());
    testing::RecordingReporter reporter;
    ScriptExecutor executor(target, platform::SystemPlatform().files, reporter, temp.path());
    TextSource script(c.text);
    // At least one failure is reported, and the last one is the message about the script's end.
    EXPECT_GE(executor.Run(script), 1);
    ASSERT_FALSE(reporter.errors.empty());
    EXPECT_NE(reporter.errors.back().find(c.error), std::string::npos) << reporter.errors.back();
    // Rows are present exactly when the commit came before the cut.
    EXPECT_EQ(Shown(target, "KINDS").empty(), !c.committed);
  }
}

TEST(DataExport, OptionsMustAskForTheData) {
  ExportOptions options;
  std::string why;
  // Words match in any case and may be separated by a comma or a space. DATA must be present, and
  // ROWS= sets the rows per block.
  EXPECT_TRUE(ParseExportOptions("data, rows=10", options, why));
  EXPECT_EQ(options.rows_per_block, 10);
  EXPECT_FALSE(ParseExportOptions("", options, why));
  EXPECT_FALSE(ParseExportOptions("DATA ROWS=251", options, why));
  EXPECT_EQ(why, "ROWS= takes a number from 1 to 250, not \"251\"");
  // Another word alongside DATA, DDL here, is refused as well.
  EXPECT_FALSE(ParseExportOptions("DATA DDL", options, why));
  // .sql is replaced with .lob, and a name without an extension gets .lob appended. The dot in the
  // folder x.y does not count, and a name already ending in .lob gets a second one.
  EXPECT_EQ(BlobFilePathFor("/a/b/Data.sql"), "/a/b/Data.lob");
  EXPECT_EQ(BlobFilePathFor("C:\\x.y\\Data"), "C:\\x.y\\Data.lob");
  EXPECT_EQ(BlobFilePathFor("/a/Data.lob"), "/a/Data.lob.lob");
}

}  // namespace
}  // namespace updater::scriptengine

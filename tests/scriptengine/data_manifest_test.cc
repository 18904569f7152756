/*
 * Tests the data manifest: the figures of each table (a row count and a checksum) as read from a
 * database, how they are written to a manifest file and read back, and the SET DATA CHECK command
 * that compares a loaded database against that file. FiguresOf and Texts build one-column fake
 * tables, so that pairs of cases can be compared on their figures alone. WriteOldManifest reads
 * two tables over a WIN1251 connection into a manifest. Loaded builds the same two tables over
 * UTF8 with optional changes, and the executor's reports for each change are checked against the
 * expected lines.
 */
#include "scriptengine/data/data_manifest.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "scriptengine/fake_database.h"
#include "scriptengine/recording_reporter.h"
#include "scriptengine/script/errors.h"
#include "scriptengine/script_executor.h"
#include "support/temp_folder.h"

namespace updater::scriptengine {
namespace {

using testing::FakeDatabase;
using ::updater::testing::TempFolder;

// Given as the fifth Column field of the text and blob columns below; the connection character set
// is a separate name passed to FakeDatabase, so the same column can be read over either WIN1251 or
// UTF8.
constexpr int kWin1251Charset = 52;

// The figures of the one table "T" with column `column` and the rows
// `make` adds to a fake database of connection character set `charset`.
TableFigures FiguresOf(const std::string& charset, const Column& column,
                       const std::function<std::vector<Value>(FakeDatabase&)>& make) {
  FakeDatabase db(charset);
  db.AddTable("T", {column});
  // Each value from make becomes its own one-column row; make receives the database so that it can
  // create blobs through db.Blob before the rows are added.
  for (Value& value : make(db)) db.AddRow("T", {std::move(value)});
  std::vector<TableFigures> found;
  // The request names only T and the column, with zero rows and checksum; the callback's second
  // argument carries the figures actually read, and since one table is asked for, at(0) is that
  // table's (std::out_of_range if the callback was never called).
  ReadFigures(db, {TableFigures{"T", {column.name}, 0, 0}},
              [&](const TableFigures&, const TableFigures& figures) { found.push_back(figures); });
  return found.at(0);
}

using Rows = std::function<std::vector<Value>(FakeDatabase&)>;

// Captures the texts by value, so the returned generator stays usable after the argument is gone
// and may be called by each FiguresOf it is passed to.
Rows Texts(std::vector<std::string> texts) {
  return [texts](FakeDatabase&) {
    std::vector<Value> values;
    for (const std::string& text : texts) values.push_back(Value::Text(text));
    return values;
  };
}

// Each case reads two tables holding equal data in different forms and expects equal rows and
// checksums. The checksum must ignore the connection character set, CHAR padding, blob against
// text storage, the scale a number is written with (1250 at scale 2 and 125000 at scale 4 both
// give 12.50) and row order (a, b, c against c, a, b).
TEST(DataManifest, TheSameValuesGiveTheSameChecksumOverEitherCharacterSet) {
  const Column name{"NAME", ColumnKind::kVarchar, 0, 0, kWin1251Charset, 100};
  const Column code{"CODE", ColumnKind::kChar, 0, 0, kWin1251Charset, 10};
  const Column note{"NOTE", ColumnKind::kBlob, 0, 1, kWin1251Charset};
  const Column money{"MONEY", ColumnKind::kBigint, 4};
  const struct {
    const char* what;
    std::string charset_a;
    Column column_a;
    Rows rows_a;
    std::string charset_b;
    Column column_b;
    Rows rows_b;
  } cases[] = {
      {"Cyrillic text over WIN1251 and over UTF8", "WIN1251", name,
       Texts({"\xCF\xF0\xE8\xE2\xE5\xF2", ""}), "UTF8", name,
       Texts({"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", ""})},
      {"CHAR padding of another length", "UTF8", code, Texts({"AB        "}), "UTF8", code,
       Texts({"AB  "})},
      {"a text blob and the same text", "WIN1251", note,
       [](FakeDatabase& db) { return std::vector<Value>{db.Blob("\xC0\xE1")}; }, "UTF8", name,
       Texts({"\xD0\x90\xD0\xB1"})},
      {"the same number under another scale", "UTF8", money,
       [](FakeDatabase&) { return std::vector<Value>{Value::Integer(1250, 2)}; }, "UTF8", money,
       [](FakeDatabase&) { return std::vector<Value>{Value::Integer(125000, 4)}; }},
      {"rows in another order", "UTF8", name, Texts({"a", "b", "c"}), "UTF8", name,
       Texts({"c", "a", "b"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each side gets a fresh fake database, so nothing carries over from one case or side to the
    // other.
    const TableFigures a = FiguresOf(c.charset_a, c.column_a, c.rows_a);
    const TableFigures b = FiguresOf(c.charset_b, c.column_b, c.rows_b);
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.checksum, b.checksum);
  }
}

// The opposite direction: each pair, all read over UTF8, differs in one way the checksum must
// still see. These are NULL against empty text and an empty blob against NULL, and the same bytes
// in a text column and a kCharsetOctets column. Others are a 70000-byte blob against the same less
// its first byte, two equal rows both changed from a to b, and ab|c against a|bc, whose values
// joined end to end give the same abc.
TEST(DataManifest, DifferentValuesGiveDifferentChecksums) {
  const Column text{"X", ColumnKind::kVarchar, 0, 0, kWin1251Charset, 100};
  const Column bytes{"X", ColumnKind::kVarchar, 0, 0, kCharsetOctets, 100};
  const Column image{"X", ColumnKind::kBlob, 0, 0, 0};
  // Captured by reference in the lambdas below, which are only called inside this test while blob
  // lives.
  const std::string blob(70000, 'z');
  const struct {
    const char* what;
    Column column_a;
    Rows rows_a;
    Column column_b;
    Rows rows_b;
  } cases[] = {
      {"NULL and an empty text", text, [](FakeDatabase&) { return std::vector<Value>{Value()}; },
       text, Texts({""})},
      {"a text and the same bytes as a binary string", text, Texts({"ab"}), bytes, Texts({"ab"})},
      {"a blob cut by one byte", image,
       [&](FakeDatabase& db) { return std::vector<Value>{db.Blob(blob)}; }, image,
       [&](FakeDatabase& db) { return std::vector<Value>{db.Blob(blob.substr(1))}; }},
      {"two equal rows both changed alike", text, Texts({"a", "a"}), text, Texts({"b", "b"})},
      {"a value moved to another row", text, Texts({"ab", "c"}), text, Texts({"a", "bc"})},
      {"an empty blob and a NULL", image,
       [](FakeDatabase& db) { return std::vector<Value>{db.Blob("")}; }, image,
       [](FakeDatabase&) { return std::vector<Value>{Value()}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(FiguresOf("UTF8", c.column_a, c.rows_a).checksum,
              FiguresOf("UTF8", c.column_b, c.rows_b).checksum);
  }
}

// GONE is not in the database and B is not a column of T, so both give rows -1, while T with A
// alone exists and holds 1 row; the callback is called once per requested table, in request order,
// missing tables included.
TEST(DataManifest, ATableOrColumnTheDatabaseLacksIsReportedAsMissing) {
  FakeDatabase db("UTF8");
  db.AddTable("T", {{"A", ColumnKind::kInteger}});
  db.AddRow("T", {Value::Integer(1)});
  std::vector<TableFigures> found;
  ReadFigures(db, {{"GONE", {"A"}, 1, 0}, {"T", {"A", "B"}, 1, 0}, {"T", {"A"}, 1, 0}},
              [&](const TableFigures&, const TableFigures& figures) { found.push_back(figures); });
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].rows, -1);
  EXPECT_EQ(found[1].rows, -1);
  EXPECT_EQ(found[2].rows, 1);
}

TEST(DataManifest, AManifestReadsBackAndOneCutShortIsRefused) {
  TempFolder temp;
  platform::FileSystem& files = platform::SystemPlatform().files;
  // The first name holds non-ASCII letters, a percent sign, double quotes and a newline, and its
  // columns a space, a lone percent sign and a Cyrillic letter, so whatever escaping the manifest
  // uses must survive the trip; the checksum has its top bit set, and the second entry has zero
  // rows and checksum.
  const std::vector<TableFigures> tables = {
      {"Клиенты и % \"счета\"\n", {"A B", "%", "Ж"}, 12, 0xfedcba9876543210ull},
      {"EMPTY", {"X"}, 0, 0},
  };
  WriteManifest(files, temp.Path("Data.manifest"), tables);
  const std::vector<TableFigures> read = ReadManifest(files, temp.Path("Data.manifest"));
  ASSERT_EQ(read.size(), 2u);
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].name, tables[i].name);
    EXPECT_EQ(read[i].columns, tables[i].columns);
    EXPECT_EQ(read[i].rows, tables[i].rows);
    EXPECT_EQ(read[i].checksum, tables[i].checksum);
  }

  const std::string whole = files.ReadFile(temp.Path("Data.manifest")).value();
  // Cuts at 0 bytes, half the file and all but the last byte must each throw, so the reader must
  // notice a lost end, not only an empty file; for a 200-byte file the cuts would be 0, 100 and
  // 199.
  for (const size_t cut : {size_t{0}, whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    ASSERT_TRUE(files.WriteFile(temp.Path("Cut.manifest"), whole.substr(0, cut)));
    EXPECT_THROW(ReadManifest(files, temp.Path("Cut.manifest")), ScriptError);
  }
  // The manifest for a script sits beside it under the same stem, as Data.sql maps to
  // Data.manifest.
  EXPECT_EQ(ManifestPathFor(temp.Path("Data.sql")), temp.Path("Data.manifest"));
}

// The old data as exported (over WIN1251) and the same data, in UTF-8, as a
// load may have left it: `doctor` changes the rows of CLIENTS before they
// go in (ID, NAME, PHOTO); ORDERS is left out unless `orders`.
struct Loaded {
  explicit Loaded(const std::function<void(std::vector<std::vector<Value>>&)>& doctor = nullptr,
                  bool orders = true)
      : db("UTF8") {
    // Rows are built before the table exists because doctor must see and change them first;
    // db.Blob needs only the database, not the table.
    std::vector<std::vector<Value>> clients;
    // Client 1 has a Cyrillic name and a 70000-byte blob of p, client 2 is Smith with a NULL
    // photo; row indexes [0] and [1] and column indexes [1] NAME and [2] PHOTO are what the doctor
    // lambdas change.
    clients.push_back({Value::Integer(1), Value::Text("Иванов"), db.Blob(std::string(70000, 'p'))});
    clients.push_back({Value::Integer(2), Value::Text("Smith"), Value()});
    if (doctor) doctor(clients);
    db.AddTable("CLIENTS", {{"ID", ColumnKind::kInteger},
                            {"NAME", ColumnKind::kVarchar, 0, 0, 4, 240},
                            {"PHOTO", ColumnKind::kBlob}});
    for (std::vector<Value>& row : clients) db.AddRow("CLIENTS", std::move(row));
    // Without orders only CLIENTS exists, so a check against the two-table manifest reports ORDERS
    // as not found.
    if (!orders) return;
    db.AddTable("ORDERS", {{"ID", ColumnKind::kInteger}});
    db.AddRow("ORDERS", {Value::Integer(1001)});
  }
  // Opened as UTF8 by the constructor before its body runs, so Blob, AddTable and AddRow work on
  // it.
  FakeDatabase db;
};

// Builds the manifest loads are checked against: CLIENTS and ORDERS read over a WIN1251
// connection, with NAME as raw bytes under kWin1251Charset, their figures collected through
// ReadFigures and written to path.
void WriteOldManifest(platform::FileSystem& files, const std::string& path) {
  FakeDatabase old("WIN1251");
  old.AddTable("CLIENTS", {{"ID", ColumnKind::kInteger},
                           {"NAME", ColumnKind::kVarchar, 0, 0, kWin1251Charset, 60},
                           {"PHOTO", ColumnKind::kBlob}});
  old.AddRow("CLIENTS", {Value::Integer(1), Value::Text("\xC8\xE2\xE0\xED\xEE\xE2"),
                         old.Blob(std::string(70000, 'p'))});
  old.AddRow("CLIENTS", {Value::Integer(2), Value::Text("Smith"), Value()});
  old.AddTable("ORDERS", {{"ID", ColumnKind::kInteger}});
  old.AddRow("ORDERS", {Value::Integer(1001)});
  std::vector<TableFigures> manifest;
  ReadFigures(old, {{"CLIENTS", {"ID", "NAME", "PHOTO"}, 0, 0}, {"ORDERS", {"ID"}, 0, 0}},
              [&](const TableFigures&, const TableFigures& found) { manifest.push_back(found); });
  WriteManifest(files, path, manifest);
}

// With nothing changed the UTF8 load matches the WIN1251 manifest and the engine reports one
// summary line of 2 tables and 3 rows (2 clients, 1 order) with no failure; each change to CLIENTS
// gives exactly one failure naming 1 of 2 tables, whose text ends with the same line that was
// reported.
TEST(DataCheckCommand, ReportsTheTablesWhoseDataDiffersFromTheManifest) {
  TempFolder temp;
  platform::FileSystem& files = platform::SystemPlatform().files;
  WriteOldManifest(files, temp.Path("Data.manifest"));
  using Rows = std::vector<std::vector<Value>>;
  const struct {
    const char* what;
    std::function<void(Rows&)> doctor;
    std::vector<std::string> lines;  // what the engine reports, in order
  } cases[] = {
      {"the data as exported", nullptr, {"data check: 2 tables, 3 rows as exported"}},
      {"a row dropped",
       [](Rows& rows) { rows.pop_back(); },
       {"data check: \"CLIENTS\": 2 rows exported, 1 found"}},
      {"a value changed",
       [](Rows& rows) { rows[1][1] = Value::Text("Smyth"); },
       {"data check: \"CLIENTS\": 2 rows exported, 2 found, checksum differs"}},
      {"a blob cut short",
       [](Rows& rows) { rows[0][2] = Value::Text(std::string(65535, 'p')); },
       {"data check: \"CLIENTS\": 2 rows exported, 2 found, checksum differs"}},
      {"a NULL for an empty text",
       [](Rows& rows) { rows[1][2] = Value::Text(""); },
       {"data check: \"CLIENTS\": 2 rows exported, 2 found, checksum differs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh database per case, so one doctor's changes never reach the next case.
    Loaded loaded(c.doctor);
    testing::RecordingReporter reporter;
    ScriptExecutor executor(loaded.db, files, reporter, temp.path());
    TextSource source("SET DATA CHECK 'Data.manifest';");
    const int failures = executor.Run(source);
    std::vector<std::string> lines;
    for (const std::string& event : reporter.events) {
      // Only events starting with text 0: are kept, stripped of those 8 characters; other recorded
      // events are ignored.
      if (event.rfind("text 0: ", 0) == 0) lines.push_back(event.substr(8));
    }
    EXPECT_EQ(lines, c.lines);
    if (c.doctor == nullptr) {
      EXPECT_EQ(failures, 0);
      continue;
    }
    EXPECT_EQ(failures, 1);
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0], "the data differs from the manifest \"" +
                                      temp.Path("Data.manifest") + "\" in 1 of 2 tables:\n" +
                                      c.lines[0]);
  }
}

// Each setup must give at least one failure whose first error starts with the expected text.
// Gone.manifest does not exist, SET DATA BEGIN opens a data section that is never ended, the last
// script gives no file name, and without_orders leaves ORDERS out of the load.
TEST(DataCheckCommand, AMissingTableOrManifestOrACheckInsideTheDataFails) {
  TempFolder temp;
  platform::FileSystem& files = platform::SystemPlatform().files;
  WriteOldManifest(files, temp.Path("Data.manifest"));
  const struct {
    const char* what;
    std::string script;
    bool without_orders;
    std::string error_start;
  } cases[] = {
      {"a table missing", "SET DATA CHECK 'Data.manifest';", true,
       "the data differs from the manifest \"" + temp.Path("Data.manifest") +
           "\" in 1 of 2 tables:\ndata check: \"ORDERS\": 1 rows exported, not found"},
      {"no manifest", "SET DATA CHECK 'Gone.manifest';", false, "cannot read the manifest "},
      {"a check before the data's end", "SET DATA BEGIN;\nSET DATA CHECK 'Data.manifest';", false,
       "SET DATA CHECK between SET DATA BEGIN and SET DATA END"},
      {"no file named", "SET DATA CHECK;", false, "SET DATA CHECK takes the manifest's file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded loaded(nullptr, !c.without_orders);
    testing::RecordingReporter reporter;
    ScriptExecutor executor(loaded.db, files, reporter, temp.path());
    TextSource source(c.script);
    EXPECT_GE(executor.Run(source), 1);
    ASSERT_FALSE(reporter.errors.empty());
    // rfind from position 0 returns 0 only when error_start is a prefix, so this is a starts-with
    // test; the full error is printed on mismatch.
    EXPECT_EQ(reporter.errors[0].rfind(c.error_start, 0), 0u) << reporter.errors[0];
  }
}

}  // namespace
}  // namespace updater::scriptengine

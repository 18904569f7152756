// The check of the loaded data: after the data, constraints, triggers and
// generators are in the new database, the script engine compares it with
// the manifest the data export wrote beside "Data.sql" (every table's row
// count and checksum), and the run goes on only when they agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/update_run.h"

namespace updater {

// What the script engine reports of a data check, line by line:
//   data check: "T": 10 rows exported, 9 found
//   data check: "T": 5 rows exported, 5 found, checksum differs
//   data check: "T": 5 rows exported, not found
//   data check: 12 tables, 3456 rows as exported
struct DataCheckLine {
  bool summary = false;
  std::string table;     // a difference: the table's name
  int64_t exported = 0;  // a difference: rows exported; the summary: rows checked
  int64_t found = 0;     // rows in the new database, -1 when the table is missing
  bool checksum_differs = false;
  int64_t tables = 0;  // the summary: tables checked
};

// `line` read as one of the lines above; nullopt for any other line.
std::optional<DataCheckLine> ReadDataCheckLine(const std::string& line);

// The operator's line for a table whose data differs: the table's name and
// both row counts, worded after the kind of difference (uUpdate_check.cc:
// the counts differ, the data differs with equal counts, or the table or one
// of its columns is missing from the new database).
std::string DifferenceText(const DataCheckLine& difference);

// Runs the check as SYSDBA over UTF8 on the shut-down new database: the
// script "Data_Check.sql" written into NewDir, "SET DATA CHECK
// 'Data.manifest';". Logs the tables and rows checked when the data agrees.
// Raises UpdateFailure with the messages of uUpdate_check.cc's table: the
// data differs (one line per differing table after it), the export wrote
// no manifest (naming the file), or the engine reported no result; and the
// script runner's failure as it is when the check itself could not run.
void VerifyLoadedData(UpdateRun& run);

}  // namespace updater

// The table of every Firebird type the data carry-over knows, shared by the
// tests that export, load, read and check data of every type on the real
// server: a column of each type (texts in several character sets and
// widths, blobs) and the values of its rows. A test takes the columns it
// needs, by name, after its own key column ID.
//
// Rows 1 to kFixedRows are the storage's extremes and the awkward values
// (row 1 the lowest, row 2 the highest, row 3 all NULL, rows 4 and 5 the
// small and odd ones, long texts and blobs); any row can also be made from
// its number, with a NULL in a different column of each row. The texts are
// Windows-1251 bytes: the rows go in over a WIN1251 connection.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "scriptengine/database/values.h"

namespace updater::scriptengine::testing {

inline constexpr int kFixedRows = 5;

// One column of the table.
struct TypedColumn {
  std::string name;
  std::string type;                // as CREATE TABLE declares it
  std::vector<Value> fixed;        // rows 1 to kFixedRows
  std::function<Value(int)> made;  // the value of a row made from its number
};

// The columns named in `names` (separated by blanks), in that order.
// Throws std::invalid_argument for a name the table lacks.
std::vector<TypedColumn> EveryTypeColumns(const std::string& names);

// "S SMALLINT, I INTEGER, ...": the declarations of `columns` for a CREATE
// TABLE, after the table's key.
std::string Declarations(const std::vector<TypedColumn>& columns);

// "INSERT INTO table (ID, S, ...) VALUES (?, ?, ...)" for a row's values.
std::string InsertInto(const std::string& table, const std::vector<TypedColumn>& columns);

// Row `row` (from 1) of `columns`: its ID (the row's number) first, then a
// value for each column; the fixed values up to kFixedRows, made ones after.
std::vector<Value> RowOf(int row, const std::vector<TypedColumn>& columns);

// Row `row` of `columns` made from its number, whatever the number: its ID
// first, then the values, NULL where the row's number and the column's
// place add up to a multiple of 5.
std::vector<Value> MadeRow(int row, const std::vector<TypedColumn>& columns);

}  // namespace updater::scriptengine::testing

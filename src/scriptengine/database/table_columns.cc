/*
 * Reads column descriptions, and the tables two attachments can load side by side, from Firebird's
 * system tables through Database::Open. StoredName strips the blank padding from their CHAR names.
 * Each NULL figure falls back to a default, so every field of a StoredColumn is filled.
 */
#include "scriptengine/database/table_columns.h"

#include <algorithm>
#include <memory>

namespace updater::scriptengine {
namespace {

int Number(const Value& value, int otherwise = 0) {
  // NULL gives `otherwise`, so a missing figure gets a default instead of whatever the value
  // holds.
  return value.IsNull() ? otherwise : static_cast<int>(value.integer);
}

}  // namespace

std::string StoredName(const Value& value) {
  // A name of blanks only, or an empty one, becomes the empty string.
  const size_t end = value.text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : value.text.substr(0, end + 1);
}

std::vector<StoredColumn> ReadStoredColumns(Database& database, const std::string& table) {
  std::vector<StoredColumn> columns;
  // The LEFT JOIN keeps columns with no character set; their character set name and bytes per
  // character then come back NULL.
  std::unique_ptr<Cursor> fields = database.Open(
      "SELECT RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_SCALE, "
      "F.RDB$FIELD_PRECISION, F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH, "
      "F.RDB$CHARACTER_SET_ID, CS.RDB$CHARACTER_SET_NAME, CS.RDB$BYTES_PER_CHARACTER, "
      "F.RDB$DIMENSIONS "
      "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
      "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
      "WHERE RF.RDB$RELATION_NAME = ? AND F.RDB$COMPUTED_BLR IS NULL "
      "ORDER BY RF.RDB$FIELD_POSITION",
      {Value::Text(table)});
  while (fields->Next()) {
    StoredColumn column;
    column.name = StoredName(fields->Get(0));
    column.field_type = Number(fields->Get(1));
    column.sub_type = Number(fields->Get(2));
    column.scale = Number(fields->Get(3));
    column.precision = Number(fields->Get(4));
    column.charset = Number(fields->Get(7), kCharsetNone);
    column.charset_name = StoredName(fields->Get(8));
    // The value is at least 1, so the division below never divides by zero.
    column.bytes_per_char = std::max(Number(fields->Get(9), 1), 1);
    // Without RDB$CHARACTER_LENGTH, the characters come from the byte length: 40 bytes at 4 bytes
    // per character give 10.
    column.char_length = fields->Get(5).IsNull() ? Number(fields->Get(6)) / column.bytes_per_char
                                                 : Number(fields->Get(5));
    // Any dimension count above zero marks an array.
    column.array = Number(fields->Get(10)) > 0;
    columns.push_back(std::move(column));
  }
  return columns;
}

std::set<std::string> TablesLoadableSideBySide(Database& database) {
  std::set<std::string> tables;
  // A NULL system flag counts as a user table and views are left out. Any active unique index, any
  // foreign key or any active trigger excludes a table.
  std::unique_ptr<Cursor> found = database.Open(
      "SELECT R.RDB$RELATION_NAME FROM RDB$RELATIONS R "
      "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL "
      "AND NOT EXISTS (SELECT 1 FROM RDB$INDICES I "
      "WHERE I.RDB$RELATION_NAME = R.RDB$RELATION_NAME "
      "AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 "
      "AND (I.RDB$UNIQUE_FLAG = 1 OR I.RDB$FOREIGN_KEY IS NOT NULL)) "
      "AND NOT EXISTS (SELECT 1 FROM RDB$TRIGGERS T "
      "WHERE T.RDB$RELATION_NAME = R.RDB$RELATION_NAME "
      "AND COALESCE(T.RDB$TRIGGER_INACTIVE, 0) = 0)",
      {});
  while (found->Next()) tables.insert(StoredName(found->Get(0)));
  return tables;
}

}  // namespace updater::scriptengine

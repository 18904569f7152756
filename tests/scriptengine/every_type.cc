/*
 * Holds the every-type column table as a function-local static built on first use and hands out
 * copies of the columns a test names. Declarations and InsertInto turn a column list into SQL
 * text. RowOf and MadeRow produce one row's values with ID first, so the vector lines up with
 * InsertInto's markers. RowOf starts from MadeRow and overwrites each column with its fixed value
 * for rows 1 to kFixedRows.
 */
#include "scriptengine/every_type.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "platform/text.h"

namespace updater::scriptengine::testing {
namespace {

// Texts are converted to code page 1251 so they are the bytes a WIN1251 connection sends.
std::string Win(const std::string& utf8) { return platform::Utf8ToCp1251(utf8); }

// `repeat` runs of the bytes 0 to 255 in order, 256 * repeat bytes in all; EveryByte(4096) is
// 1,048,576 bytes for the binary blob.
std::string EveryByte(size_t repeat) {
  std::string bytes;
  for (size_t r = 0; r < repeat; ++r) {
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  }
  return bytes;
}

// Three megabytes of text with quotes, line ends and tabs.
std::string BigText() {
  std::string text;
  // The loop stops once the size reaches 3,000,000 bytes, so the last piece may overshoot a
  // little. Each piece ends with the length before it was added, so no two pieces are the same.
  while (text.size() < 3'000'000) {
    text +=
        Win("Строка текста с 'кавычками' и \"двойными\";\r\n") + std::to_string(text.size()) + "\t";
  }
  return text;
}

Value Int(int64_t v, int scale = 0) { return Value::Integer(v, scale); }
Value Day(int y, int m, int d) { return Value::Date(DayNumber(y, m, d)); }
Value Text(std::string text) { return Value::Text(std::move(text)); }
std::string N(int i) { return std::to_string(i); }

// Built once, on the first call, so the big text and the big blob are made once per test program;
// callers get a reference and copy what they take.
const std::vector<TypedColumn>& AllColumns() {
  // The 64-bit extremes also serve as the stored values of the 18-digit NUMERIC and DECIMAL
  // columns at their scales.
  constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
  constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
  // One NULL shared by every fixed list: row 3 (index 2) is NULL in each column, and BO is NULL in
  // rows 3 and 4.
  const Value null = Value::Null();
  // Each entry holds a name, the declared type, five fixed values for rows 1 to 5 and a maker for
  // any row. The SMALLINT maker alternates ends: row 7 is odd and gives -32768 + 7 = -32761, while
  // row 8 gives 32767 - 8 = 32759.
  static const std::vector<TypedColumn> columns = {
      {"S",
       "SMALLINT",
       {Int(-32768), Int(32767), null, Int(0), Int(-1)},
       [](int i) { return Int(i % 2 ? -32768 + i : 32767 - i); }},
      {"I",
       "INTEGER",
       {Int(kMin32), Int(kMax32), null, Int(0), Int(-1)},
       [](int i) { return Int(-2147483647 + i); }},
      {"BI",
       "BIGINT",
       {Int(kMin64), Int(kMax64), null, Int(0), Int(-1)},
       [](int i) { return Int(kMax64 - i); }},
      {"N41",
       "NUMERIC(4,1)",
       {Int(-9999, 1), Int(9999, 1), null, Int(-1, 1), Int(1, 1)},
       [](int i) { return Int(-9999 + i, 1); }},
      {"N92",
       "NUMERIC(9,2)",
       {Int(-999999999, 2), Int(999999999, 2), null, Int(1, 2), Int(-1, 2)},
       [](int i) { return Int(i * 101, 2); }},
      {"N184",
       "NUMERIC(18,4)",
       {Int(kMin64, 4), Int(kMax64, 4), null, Int(-1, 4), Int(1, 4)},
       [](int i) { return Int(kMin64 + 1 + i, 4); }},
      {"D42",
       "DECIMAL(4,2)",
       {Int(-9999, 2), Int(9999, 2), null, Int(1, 2), Int(-7, 2)},
       [](int i) { return Int(i % 10 * 10 + 7, 2); }},
      {"D150",
       "DECIMAL(15,0)",
       {Int(-999999999999999), Int(999999999999999), null, Int(0), Int(-1)},
       [](int i) { return Int(i * 99991LL); }},
      {"D183",
       "DECIMAL(18,3)",
       {Int(kMin64, 3), Int(kMax64, 3), null, Int(1, 3), Int(-1, 3)},
       [](int i) { return Int(-123456789012345 - i, 3); }},
      {"F",
       "FLOAT",
       {Value::Double(FLT_MAX), Value::Double(FLT_MIN), null, Value::Double(1e-45),
        Value::Double(0.1f)},
       [](int i) { return Value::Double(i / 8.0); }},
      {"DP",
       "DOUBLE PRECISION",
       {Value::Double(DBL_MAX), Value::Double(DBL_MIN), null, Value::Double(4.9e-324),
        Value::Double(0.1)},
       [](int i) { return Value::Double(1.0 / i); }},
      {"DT",
       "DATE",
       {Day(1, 1, 1), Day(9999, 12, 31), null, Day(1858, 11, 17), Day(2000, 2, 29)},
       [](int i) { return Day(1900 + i % 200, 1 + i % 12, 1 + i % 28); }},
      {"TM",
       "TIME",
       {Value::Time(1), Value::Time(kTicksPerDay - 1), null, Value::Time(0),
        Value::Time(43200 * 10000u)},
       [](int i) { return Value::Time(static_cast<uint32_t>(i) * 1234567u % kTicksPerDay); }},
      {"TS",
       "TIMESTAMP",
       {Value::Timestamp(DayNumber(1899, 12, 31), kTicksPerDay - 1),
        Value::Timestamp(DayNumber(1601, 1, 1), 1234567), null, Value::Timestamp(0, 0),
        Value::Timestamp(DayNumber(2024, 2, 29), 1)},
       [](int i) {
         // The day moves forward by i from 29 February 2024 while the time counts down from the
         // last tick of the day. Row 6 is six days later at kTicksPerDay - 7, which stays a valid
         // time while i < kTicksPerDay.
         return Value::Timestamp(DayNumber(2024, 2, 29) + i,
                                 kTicksPerDay - 1 - static_cast<uint32_t>(i));
       }},
      {"BO",
       "BOOLEAN",
       {Value::Boolean(true), Value::Boolean(false), null, null, Value::Boolean(true)},
       [](int i) { return Value::Boolean(i % 3 == 0); }},
      {"C",
       "CHAR(10)",
       {Text(Win("Ёж ")), Text(""), null, Text("         x"), Text("'")},
       [](int i) { return Text("\xC6" + N(i)); }},
      {"VC",
       "VARCHAR(300)",
       {Text(Win("Привет, 'мир'\r\nвторая строка\nтретья\rчетвёртая\tтаб")), Text(""), null,
        Text(std::string(300, 'w')), Text("''")},
       [](int i) { return Text("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0 \xB8\xA8 " + N(i)); }},
      {"COCT",
       "CHAR(16) CHARACTER SET OCTETS",
       {Text(std::string("\0\x01 '\"\xFF\x20\x00\x20", 9) + std::string(7, '\x20')),
        Text(std::string(16, '\0')), null, Text("0123456789abcdef"), Text(" ")},
       [](int i) { return Text(std::string("\x01\0", 2) + N(i)); }},
      {"VOCT",
       "VARCHAR(300) CHARACTER SET OCTETS",
       {Text(EveryByte(1).substr(0, 300)), Text(""), null, Text(std::string(5, '\0')), Text(" ")},
       [](int i) { return Text(std::string("\0\xFF\x80", 3) + N(i % 100)); }},
      {"VNONE",
       "VARCHAR(20) CHARACTER SET NONE",
       {Text("\x98\x01 raw"), Text(""), null, Text(Win("Юникод")), Text("")},
       [](int i) { return Text("\xC0\xFF" + N(i % 100)); }},
      {"CW",
       "CHAR(6) CHARACTER SET WIN1251",
       {Text(Win("Ёжик")), Text(""), null, Text(Win("ЯЯЯЯЯЯ")), Text("'")},
       [](int i) { return Text(Win("Жук") + N(i % 10)); }},
      {"VW",
       "VARCHAR(20) CHARACTER SET WIN1251",
       {Text(Win("Жёлтый 'цвет'\r\n\t")), Text(""), null, Text(std::string(20, '\xFF')),
        Text("\"")},
       [](int i) { return Text(Win("Жёлтый ") + N(i)); }},
      {"CU",
       "CHAR(6) CHARACTER SET UTF8",
       {Text(Win("ёЁ")), Text(""), null, Text(Win("ЖЖЖЖЖЖ")), Text(" ")},
       [](int i) { return Text(Win("ёж") + N(i % 10)); }},
      {"VU",
       "VARCHAR(20) CHARACTER SET UTF8",
       {Text(Win("Щука ё \"№\"")), Text(""), null, Text(std::string(20, '\xD9')), Text("'")},
       [](int i) { return Text(Win("Щука ё ") + N(i)); }},
      {"CK",
       "CHAR(5) CHARACTER SET KOI8R",
       {Text(Win("Жук")), Text(""), null, Text(Win("ЖЖЖЖЖ")), Text("x")},
       [](int) { return Text(Win("Жук")); }},
      {"CO",
       "CHAR(8) CHARACTER SET OCTETS",
       {Text(std::string("\0\xFF\x01", 3)), Text(std::string(8, '\0')), null,
        Text(std::string(8, '\xFF')), Text(" ")},
       [](int i) { return Text(std::string("\0\xFF\x01", 3) + N(i)); }},
      {"VO",
       "VARCHAR(8) CHARACTER SET OCTETS",
       {Text(std::string("\xFE\0", 2)), Text(""), null, Text(std::string(8, '\x80')),
        Text(std::string(1, '\0'))},
       [](int i) { return Text(std::string("\xFE\0", 2) + N(i)); }},
      {"BT",
       "BLOB SUB_TYPE TEXT",
       {Text(BigText()), Text(""), null, Text(Win("Короткий 'текст'\r\n")), Text(Win("Ёё"))},
       [](int i) { return Text(Win("Примечание ") + N(i)); }},
      {"BB",
       "BLOB SUB_TYPE BINARY",
       {Text(EveryByte(4096)), Text(""), null, Text(std::string(1, '\0')), Text("\x7F")},
       [](int i) { return Text(EveryByte(1).substr(static_cast<size_t>(i % 256))); }},
  };
  return columns;
}

}  // namespace

// Names are split on whitespace and looked up one by one. A name given twice is copied twice, and
// an empty string gives an empty list.
std::vector<TypedColumn> EveryTypeColumns(const std::string& names) {
  std::vector<TypedColumn> taken;
  std::istringstream words(names);
  for (std::string name; words >> name;) {
    // Cheap inside the loop: the table is static, so only the first call anywhere builds it.
    const auto& all = AllColumns();
    const auto column =
        std::find_if(all.begin(), all.end(), [&](const TypedColumn& c) { return c.name == name; });
    if (column == all.end()) throw std::invalid_argument("no every-type column " + name);
    taken.push_back(*column);
  }
  return taken;
}

std::string Declarations(const std::vector<TypedColumn>& columns) {
  std::string sql;
  for (const TypedColumn& column : columns) {
    // Only the first declaration lacks the leading comma: {S, I} gives "S SMALLINT, I INTEGER",
    // and no columns give "".
    sql += (sql.empty() ? "" : ", ") + column.name + " " + column.type;
  }
  return sql;
}

std::string InsertInto(const std::string& table, const std::vector<TypedColumn>& columns) {
  // ID always comes first, so there are columns.size() + 1 markers, one for each value RowOf
  // returns.
  std::string names = "ID", marks = "?";
  for (const TypedColumn& column : columns) {
    names += ", " + column.name;
    marks += ", ?";
  }
  return "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
}

std::vector<Value> RowOf(int row, const std::vector<TypedColumn>& columns) {
  std::vector<Value> values = MadeRow(row, columns);
  // Rows above kFixedRows keep their made values. `row` must start from 1, because the fixed lists
  // are indexed by row - 1.
  if (row > kFixedRows) return values;
  for (size_t c = 0; c < columns.size(); ++c) {
    // The index c + 1 skips ID. Row 3 takes fixed[2], the NULL row, and fixed rows drop MadeRow's
    // NULL pattern because every column is overwritten.
    values[c + 1] = columns[c].fixed[static_cast<size_t>(row) - 1];
  }
  return values;
}

std::vector<Value> MadeRow(int row, const std::vector<TypedColumn>& columns) {
  std::vector<Value> values = {Value::Integer(row)};
  for (size_t c = 0; c < columns.size(); ++c) {
    // NULL where (row + c + 1) is a multiple of 5. For row 7 the column c = 2 gives 10 and is
    // NULL, so one column in every five is NULL, and the NULL moves back one column from each row
    // to the next.
    values.push_back((static_cast<size_t>(row) + c + 1) % 5 == 0 ? Value::Null()
                                                                 : columns[c].made(row));
  }
  return values;
}

}  // namespace updater::scriptengine::testing

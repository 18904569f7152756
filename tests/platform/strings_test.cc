/*
 * Checks the platform's SQL quoting and hex formatting. SqlQuotedName and SqlStringLiteral enclose
 * the text in double or single quotes and double only that quote character. AppendHex adds a fixed
 * number of hex digits to the end of an existing string.
 */
#include "platform/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace updater::platform {
namespace {

// The one SQL quoting of the updater: the update's statements and the
// script engine's names and literals go through it.
TEST(SqlQuoting, NamesAndLiteralsDoubleTheirOwnQuoteOnly) {
  const struct {
    std::string text;
    std::string name;
    std::string literal;
  } cases[] = {
      {"", "\"\"", "''"},
      {"PEOPLE", "\"PEOPLE\"", "'PEOPLE'"},
      {"a\"b", "\"a\"\"b\"", "'a\"b'"},
      {"it's", "\"it's\"", "'it''s'"},
      {"\xD0\x98\xD0\x9C\xD0\xAF", "\"\xD0\x98\xD0\x9C\xD0\xAF\"", "'\xD0\x98\xD0\x9C\xD0\xAF'"},
  };
  // Empty text still gets its pair of quotes. The other kind of quote passes through untouched,
  // and so do multi-byte UTF-8 letters.
  for (const auto& c : cases) {
    EXPECT_EQ(SqlQuotedName(c.text), c.name) << c.text;
    EXPECT_EQ(SqlStringLiteral(c.text), c.literal) << c.text;
  }
}

TEST(Hex, AppendsTheLowestDigitsWithLeadingZerosInEitherCase) {
  const struct {
    uint64_t value;
    size_t digits;
    HexLetters letters;
    std::string text;
  } cases[] = {
      {0x1A, 8, HexLetters::kUpper, "0000001A"},
      {0x123456789ull, 16, HexLetters::kUpper, "0000000123456789"},
      {0xFFFFFFFFFFFFFFFFull, 16, HexLetters::kLower, "ffffffffffffffff"},
      {0x7F, 2, HexLetters::kUpper, "7F"},
      {0x1AB, 2, HexLetters::kLower, "ab"},
      {5, 0, HexLetters::kLower, ""},
  };
  // Output starts as "%" to show that AppendHex appends rather than replaces. 0x1AB in two digits
  // keeps only "ab", and zero digits append nothing.
  for (const auto& c : cases) {
    std::string out = "%";
    AppendHex(out, c.value, c.digits, c.letters);
    EXPECT_EQ(out, "%" + c.text) << c.text;
  }
}

}  // namespace
}  // namespace updater::platform

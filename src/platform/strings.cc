/*
 * Byte-level text helpers that never consult a locale: trimming, a–z case conversion, a UTF-8
 * well-formedness check and a character count, SQL quoting and fixed-width hex output. Every byte
 * above 0x7F passes through untouched, so UTF-8 texts keep their multibyte characters.
 */
#include "platform/strings.h"

namespace updater::platform {

std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    // Only the second byte has these tighter bounds; later continuation bytes just need the form
    // 10xxxxxx.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) low = 0xA0;   // no overlong forms
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      // E0 and F0 need a higher second byte to exclude overlong forms; F4 limited to 0x8F keeps
      // the code point at or below U+10FFFF.
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      // 0x80–0xC1 and 0xF5–0xFF never begin a character.
      return false;
    }
    // The lead byte needs all its continuation bytes: a lead at index 3 of a 5-byte text with
    // extra 2 leaves 2 <= 2, so it is rejected.
    if (text.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if (k == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

size_t Utf8CharacterCount(std::string_view text) {
  size_t characters = 0;
  for (const char c : text) {
    // Counts every byte that is not of the form 10xxxxxx: "é" (C3 A9) counts 1; stray continuation
    // bytes count nothing.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  return characters;
}

namespace {

// `text` between two `quote`s, each `quote` inside it doubled: SQL's one way
// of quoting both its string literals and its names.
std::string SqlQuoted(std::string_view text, char quote) {
  std::string quoted(1, quote);
  for (const char c : text) {
    quoted += c;
    // O'Neil becomes 'O''Neil'.
    if (c == quote) quoted += quote;
  }
  return quoted + quote;
}

}  // namespace

std::string SqlStringLiteral(std::string_view text) { return SqlQuoted(text, '\''); }

std::string SqlQuotedName(std::string_view name) { return SqlQuoted(name, '"'); }

// Higher digits of `value` are dropped: 0x1AB with two digits appends "ab"; zero digits appends
// nothing.
void AppendHex(std::string& out, uint64_t value, size_t digits, HexLetters letters) {
  const char* const alphabet =
      letters == HexLetters::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  const size_t end = out.size();
  out.resize(end + digits);
  for (size_t i = digits; i > 0; --i) {
    // Filled from the right, taking the lowest nibble each turn.
    out[end + i - 1] = alphabet[value & 0xf];
    value >>= 4;
  }
}

}  // namespace updater::platform

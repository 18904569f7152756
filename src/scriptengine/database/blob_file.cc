/*
 * Reads values out of a blob file by offset and length, and turns the ":h<offset>_<length>"
 * references of a statement into "?" markers. The constructor opens the file and takes its size
 * once. Read checks each request against that size, then reads piece by piece under a mutex so
 * that two callers can share one handle. ReplaceBlobReferences finds references among a
 * statement's tokens through ParseBlobReference, and BlobReferenceText writes the same form back.
 */
#include "scriptengine/database/blob_file.h"

#include <algorithm>

#include "platform/strings.h"
#include "scriptengine/script/errors.h"
#include "scriptengine/script/sql_tokens.h"

namespace updater::scriptengine {
namespace {

// Eight or sixteen hexadecimal digits: other lengths are no reference (a
// PSQL variable may look like one).
bool ParseHex(std::string_view digits, uint64_t& value) {
  // Both lengths fit a uint64_t, since sixteen hexadecimal digits are 64 bits.
  if (digits.size() != 8 && digits.size() != 16) return false;
  value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    // Each digit adds four bits at the bottom: "1A" gives 0x1 and then 0x1A, which is 26.
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return true;
}

// Eight digits, sixteen when the value needs more; capital letters.
void AppendReferenceHex(std::string& out, uint64_t value) {
  // 0xFFFFFFFF is the largest value that eight digits hold, so 26 gives "0000001A" and 0x100000000
  // gives sixteen digits.
  platform::AppendHex(out, value, value > 0xFFFFFFFFu ? 16 : 8, platform::HexLetters::kUpper);
}

}  // namespace

BlobFile::BlobFile(platform::FileSystem& files, std::string path) : path_(std::move(path)) {
  platform::Result<std::unique_ptr<platform::InputFile>> opened = files.OpenInputFile(path_);
  if (!opened.ok()) {
    throw ScriptError("the blob file cannot be opened: " + opened.error().Describe());
  }
  file_ = std::move(opened).value();
  platform::Result<uint64_t> size = file_->Size();
  if (!size.ok()) throw ScriptError("the blob file cannot be read: " + size.error().Describe());
  // The size is read only once here, so a file that shrinks later shows up as a short read in
  // Read.
  size_ = size.value();
}

void BlobFile::Read(uint64_t offset, uint64_t length, size_t piece,
                    const std::function<void(std::string_view)>& sink) const {
  // The check is written as a subtraction so that offset + length cannot wrap. With a size of 100,
  // offset 90 and length 20 fail because 20 > 10.
  if (offset > size_ || length > size_ - offset) {
    throw ScriptError("the blob file reference " + BlobReferenceText(offset, length) +
                      " lies outside the blob file \"" + path_ + "\" (" + std::to_string(size_) +
                      " bytes)");
  }
  // One buffer, no larger than a piece, serves every read. A length of 0 reads nothing and never
  // calls the sink.
  std::string buffer(static_cast<size_t>(std::min<uint64_t>(length, piece)), '\0');
  uint64_t done = 0;
  while (done < length) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length - done, piece));
    platform::Result<size_t> read = [&] {
      // The data load reads values for two attachments at once; a
      // positioned read on Windows moves the handle's file pointer.
      std::lock_guard lock(reading_);
      return file_->ReadAt(offset + done, buffer.data(), want);
    }();
    if (!read.ok()) throw ScriptError("the blob file cannot be read: " + read.error().Describe());
    // A short read means the file is smaller now than the size taken when it was opened.
    if (read.value() != want) {
      throw ScriptError("the blob file \"" + path_ + "\" ended early (it changed while in use)");
    }
    // The sink runs outside the lock, so a slow sink does not hold up the other reader.
    sink(std::string_view(buffer.data(), want));
    done += want;
  }
}

std::string BlobFile::ReadAll(uint64_t offset, uint64_t length) const {
  std::string bytes;
  // The value is read in pieces of 1 MiB and appended in order.
  Read(offset, length, 1 << 20, [&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

ParameterizedStatement ReplaceBlobReferences(std::string_view sql) {
  return ReplaceBlobReferences(sql, Tokenize(sql).tokens);
}

ParameterizedStatement ReplaceBlobReferences(std::string_view sql,
                                             const std::vector<Token>& tokens) {
  ParameterizedStatement result;
  size_t copied = 0;
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    const Token& colon = tokens[i];
    const Token& word = tokens[i + 1];
    BlobReference reference{};
    // A reference is a ":" token followed directly, with no gap, by a word that parses as one. So
    // ": h0000001A_00000100", with a space, is left alone.
    if (colon.text != ":" || word.kind != TokenKind::kWord || word.offset != colon.offset + 1 ||
        !ParseBlobReference(word.text, reference)) {
      continue;
    }
    // The text between the previous reference and this colon is copied as it stands, and the whole
    // reference becomes one "?".
    result.sql.append(sql.substr(copied, colon.offset - copied));
    result.sql += '?';
    copied = word.offset + word.text.size();
    result.references.push_back(reference);
    // This skips the word just consumed.
    ++i;
  }
  // Without references, the statement is returned unchanged.
  if (result.references.empty()) {
    result.sql.assign(sql);
    return result;
  }
  result.sql.append(sql.substr(copied));
  return result;
}

std::string BlobReferenceText(uint64_t offset, uint64_t length) {
  std::string text = ":h";
  AppendReferenceHex(text, offset);
  text += '_';
  AppendReferenceHex(text, length);
  return text;
}

bool ParseBlobReference(std::string_view word, BlobReference& reference) {
  // Four characters is the least that can hold "h", "_" and two parts. When the length fails its
  // hex check, the offset may already have been written.
  if (word.size() < 4 || (word[0] != 'h' && word[0] != 'H')) return false;
  const size_t separator = word.find('_');
  if (separator == std::string_view::npos) return false;
  return ParseHex(word.substr(1, separator - 1), reference.offset) &&
         ParseHex(word.substr(separator + 1), reference.length);
}

}  // namespace updater::scriptengine

/*
 * Prepares, binds, runs and fetches DSQL statements over an FbAttachment, and reads their rows and
 * blobs. FbStatement is prepared in its constructor, which also describes the outputs into out_
 * and asks for the statement type. Bind describes the inputs on its first call and restores that
 * description before each later one. Execute runs the statement in the transaction it is given or
 * in the default one. FbCursor wraps a statement that has already been executed and copies each
 * row into row_. ReadBlobContent streams a blob to a sink in segments, and ServerCharacterSets
 * caches the server's character sets in the attachment.
 */
#include "scriptengine/firebird/fb_statement.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "scriptengine/database/blob_file.h"
#include "scriptengine/script/errors.h"

namespace updater::scriptengine {
namespace {

// The output descriptor starts with room for this many columns; the constructor describes a
// statement with more columns again at its own count.
constexpr int kInitialColumns = 20;

// The answer holds the item code, a 2-byte little-endian length and then a value of that length.
// The result is 0 when the first byte is not the item that was asked for.
int StatementType(FbAttachment& attachment, isc_stmt_handle* handle) {
  ISC_STATUS_ARRAY status;
  const char items[] = {isc_info_sql_stmt_type};
  char answer[16] = {};
  if (attachment.Client().isc_dsql_sql_info(status, handle, sizeof items, items, sizeof answer,
                                            answer) != 0) {
    attachment.Fail(status);
  }
  if (answer[0] != isc_info_sql_stmt_type) return 0;
  const short length = static_cast<short>(attachment.Client().isc_vax_integer(answer + 1, 2));
  return static_cast<int>(attachment.Client().isc_vax_integer(answer + 3, length));
}

}  // namespace

FbStatement::FbStatement(FbAttachment& attachment, std::string_view sql)
    : attachment_(attachment), out_(kInitialColumns) {
  fbclient::FbClient& client = attachment_.Client();
  ISC_STATUS_ARRAY status;
  if (client.isc_dsql_allocate_statement(status, attachment_.Handle(), &handle_) != 0) {
    attachment_.Fail(status);
  }
  // Length 0: the text is NUL-terminated, so that statements over 64 KB
  // reach servers that take them.
  const std::string text(sql);
  // Preparing also describes the outputs into out_, so there is no separate describe call unless
  // the room runs short.
  if (client.isc_dsql_prepare(status, attachment_.PrepareTransaction(), &handle_, 0, text.c_str(),
                              attachment_.Dialect(), out_.get()) != 0) {
    attachment_.Fail(status);
  }
  // Described() gives the real column count even when it is larger than the room. For example, 25
  // columns with room for 20 are resized to 25 and described again, because only the first 20
  // would have been filled.
  if (out_.Described() > out_.Capacity()) {
    out_.Resize(out_.Described());
    if (client.isc_dsql_describe(status, &handle_, attachment_.Dialect(), out_.get()) != 0) {
      attachment_.Fail(status);
    }
  }
  // Buffers are allocated only after the final description, which fixes the types and lengths they
  // must hold.
  out_.AllocateOutput();
  type_ = StatementType(attachment_, &handle_);
}

FbStatement::~FbStatement() {
  // A handle that is still 0 was never allocated, so there is nothing to free.
  if (handle_ == 0) return;
  // A statement that cannot be freed (the connection is gone) leaves
  // nothing to clean up on this side; its failure is not worth reporting.
  ISC_STATUS_ARRAY status;
  attachment_.Client().isc_dsql_free_statement(status, &handle_, DSQL_drop);
}

namespace {

// These overloads let BindValues take either owned values or pointers to values through the same
// template.
const Value& At(const std::vector<Value>& values, size_t i) { return values[i]; }
const Value& At(const std::vector<const Value*>& values, size_t i) { return *values[i]; }

}  // namespace

void FbStatement::Bind(const std::vector<Value>& params) { BindValues(params); }

void FbStatement::Bind(const std::vector<const Value*>& params) { BindValues(params); }

template <typename Values>
void FbStatement::BindValues(const Values& params) {
  // The first Bind describes the inputs and keeps the description in described_. Every Bind checks
  // the count: two '?' and three values throw ScriptError.
  if (!input_described_) {
    fbclient::FbClient& client = attachment_.Client();
    ISC_STATUS_ARRAY status;
    in_.Resize(static_cast<int>(params.size()));
    if (client.isc_dsql_describe_bind(status, &handle_, attachment_.Dialect(), in_.get()) != 0) {
      attachment_.Fail(status);
    }
    if (in_.Described() != static_cast<int>(params.size())) {
      throw ScriptError("the statement has " + std::to_string(in_.Described()) +
                        " parameters, but " + std::to_string(params.size()) + " values are given");
    }
    for (size_t i = 0; i < params.size(); ++i) described_.push_back(in_.var(i));
    input_described_ = true;
  } else {
    if (described_.size() != params.size()) {
      throw ScriptError("the statement has " + std::to_string(described_.size()) +
                        " parameters, but " + std::to_string(params.size()) + " values are given");
    }
    // Binding changed the types; the next values start from the description.
    for (size_t i = 0; i < params.size(); ++i) {
      XSQLVAR& v = in_.var(i);
      v.sqltype = described_[i].sqltype;
      v.sqlsubtype = described_[i].sqlsubtype;
      v.sqlscale = described_[i].sqlscale;
      v.sqllen = described_[i].sqllen;
    }
  }
  for (size_t i = 0; i < params.size(); ++i) {
    const Value& value = At(params, i);
    // The choice is made by the parameter's described type. A value bound to a blob parameter is
    // written to a new blob and only its id is bound. A blob slice bound to any other parameter is
    // read from its file as text.
    const bool blob = (in_.var(i).sqltype & ~1) == SQL_BLOB;
    if (value.IsNull()) {
      in_.BindNull(i);
    } else if (blob) {
      in_.BindBlobId(i, attachment_.CreateBlob(value));
    } else if (value.kind == Value::Kind::kBlobSlice) {
      in_.BindInput(i, Value::Text(value.blob_file->ReadAll(value.offset, value.length)));
    } else {
      in_.BindInput(i, value);
    }
  }
  // With no parameters, Execute passes a null input descriptor.
  has_input_ = !params.empty();
}

void FbStatement::Execute(isc_tr_handle* transaction) {
  fbclient::FbClient& client = attachment_.Client();
  ISC_STATUS_ARRAY status;
  // A null transaction means the attachment's default transaction.
  isc_tr_handle* tr = transaction != nullptr ? transaction : attachment_.Transaction();
  XSQLDA* in = has_input_ ? in_.get() : nullptr;
  ISC_STATUS result;
  // An EXECUTE PROCEDURE with outputs hands back its single row through isc_dsql_execute2 into
  // out_. Rows of other statements come by Fetch.
  if (type_ == isc_info_sql_stmt_exec_procedure && out_.Described() > 0) {
    result = client.isc_dsql_execute2(status, tr, &handle_, attachment_.Dialect(), in, out_.get());
  } else {
    result = client.isc_dsql_execute(status, tr, &handle_, attachment_.Dialect(), in);
  }
  if (result != 0) attachment_.Fail(status);
}

bool FbStatement::Fetch() {
  ISC_STATUS_ARRAY status;
  const ISC_STATUS result =
      attachment_.Client().isc_dsql_fetch(status, &handle_, SQLDA_VERSION1, out_.get());
  // 100 is the status isc_dsql_fetch returns at the end of the rows.
  if (result == 100) return false;
  if (result != 0) attachment_.Fail(status);
  return true;
}

// For a single_row cursor the values are already in out_ from execute2, so Next reads them once
// and makes no fetch.
FbCursor::FbCursor(FbAttachment& attachment, std::unique_ptr<FbStatement> statement,
                   bool single_row)
    : attachment_(attachment), statement_(std::move(statement)), single_row_(single_row) {
  SqlDa& out = statement_->Out();
  for (int i = 0; i < out.Described(); ++i) {
    columns_.push_back(out.DescribeColumn(static_cast<size_t>(i)));
  }
  row_.resize(columns_.size());
}

bool FbCursor::Next() {
  // done_ keeps Next returning false after the end, so no fetch is made on a finished cursor.
  if (done_) return false;
  if (single_row_) {
    done_ = true;
  } else if (!statement_->Fetch()) {
    done_ = true;
    return false;
  }
  for (size_t i = 0; i < columns_.size(); ++i) statement_->Out().Read(i, row_[i]);
  return true;
}

void FbCursor::ReadBlob(size_t index, const std::function<void(std::string_view)>& sink) {
  const Value& value = row_.at(index);
  if (value.kind != Value::Kind::kBlob) {
    throw ScriptError("internal error: column " + std::to_string(index) + " holds no blob");
  }
  ReadBlobContent(attachment_, value.blob_id, sink);
}

void ReadBlobContent(FbAttachment& attachment, uint64_t id,
                     const std::function<void(std::string_view)>& sink, int charset) {
  fbclient::FbClient& client = attachment.Client();
  ISC_STATUS_ARRAY status;
  isc_blob_handle blob = 0;
  ISC_QUAD quad;
  std::memcpy(&quad, &id, sizeof quad);
  // Text in the character set `charset`, which the server then leaves as
  // it is: isc_bpb_version1, isc_bpb_target_type 1, isc_bpb_target_interp.
  const char own[] = {
      1, 1, 1, 1, 2, 1, 1, 4, 1, static_cast<char>(charset), 5, 1, static_cast<char>(charset)};
  // The block is used only for a set id that fits its one-byte fields. Any other value opens the
  // blob without a block, and the server's own conversion applies.
  const bool as_stored = charset >= 0 && charset <= 255;
  if (client.isc_open_blob2(status, attachment.Handle(), attachment.Transaction(), &blob, &quad,
                            as_stored ? static_cast<unsigned short>(sizeof own) : 0,
                            as_stored ? reinterpret_cast<const unsigned char*>(own) : nullptr) !=
      0) {
    attachment.Fail(status);
  }
  // A segment longer than the buffer arrives over several calls, each one returning isc_segment.
  // Each part is still passed to the sink, so the sink sees the whole content in order.
  std::vector<char> buffer(32768);
  try {
    for (;;) {
      unsigned short length = 0;
      const ISC_STATUS result = client.isc_get_segment(
          status, &blob, &length, static_cast<unsigned short>(buffer.size()), buffer.data());
      if (result == isc_segstr_eof) break;
      if (result != 0 && result != isc_segment) attachment.Fail(status);
      if (length > 0) sink(std::string_view(buffer.data(), length));
    }
  } catch (...) {
    // The failure on its way matters; the blob's close is only clean-up.
    ISC_STATUS_ARRAY ignored;
    client.isc_close_blob(ignored, &blob);
    throw;
  }
  // A failed close after a complete read is reported, unlike the close in the catch.
  if (client.isc_close_blob(status, &blob) != 0) attachment.Fail(status);
}

const std::map<int, CharacterSet>& ServerCharacterSets(FbAttachment& attachment) {
  std::optional<std::map<int, CharacterSet>>& cache = attachment.CharacterSetCache();
  // Only the first call per attachment queries the server; later calls return the cached map.
  if (cache) return *cache;
  auto statement = std::make_unique<FbStatement>(
      attachment,
      "SELECT RDB$CHARACTER_SET_ID, RDB$CHARACTER_SET_NAME, RDB$BYTES_PER_CHARACTER "
      "FROM RDB$CHARACTER_SETS");
  // Binding no values still describes the inputs and confirms that the select takes none.
  statement->Bind(std::vector<Value>{});
  statement->Execute();
  FbCursor rows(attachment, std::move(statement), false);
  std::map<int, CharacterSet> sets;
  while (rows.Next()) {
    const Value& id = rows.Get(0);
    const Value& name = rows.Get(1);
    const Value& bytes = rows.Get(2);
    if (id.IsNull() || name.IsNull()) continue;
    std::string text = name.text;
    // Names are CHAR padded with spaces, so "UTF8" followed by padding becomes "UTF8". A name made
    // only of blanks becomes empty, because npos + 1 is 0.
    text.erase(text.find_last_not_of(' ') + 1);
    // A null or smaller-than-1 byte count becomes 1, so the packed reading's division by
    // bytes_per_char never divides by zero.
    sets[static_cast<int>(id.integer)] =
        CharacterSet{text, bytes.IsNull() ? 1 : std::max(1, static_cast<int>(bytes.integer))};
  }
  cache = std::move(sets);
  return *cache;
}

}  // namespace updater::scriptengine

/*
 * Loads the Firebird client library, attaches to one database and keeps that attachment's
 * transactions and blobs. The default transaction tr_ starts on first use in Transaction(). Commit
 * and Rollback clear it once they succeed. PrepareTransaction hands out either tr_ or a separate
 * read-committed transaction that EndLookupTransaction commits. Each failed client call goes
 * through Fail, which turns the status vector into a DatabaseError. On the quiet path,
 * DetachQuietly rolls back both transactions before it detaches.
 */
#include "scriptengine/firebird/fb_attachment.h"

#include <algorithm>
#include <string_view>

#include "fbclient/parameter_blocks.h"
#include "scriptengine/database/blob_file.h"
#include "scriptengine/script/errors.h"

namespace updater::scriptengine {
namespace {

// Each blob segment holds at most this many bytes, which fits the unsigned short length of
// isc_put_segment; a 100000-byte text goes as 32768, 32768, 32768 and 1696.
constexpr size_t kSegmentBytes = 32768;

// The transaction parameter block of the default transaction: read and
// write, one snapshot for the whole transaction, waiting for locks.
const char kTransactionBlock[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency,
                                  isc_tpb_wait};

// The transaction in which statements are prepared while DDL is committed
// automatically: it sees every change of metadata as soon as it is
// committed, also one committed after the default transaction started.
// Read-only, it holds nothing back.
const char kLookupTransactionBlock[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                        isc_tpb_rec_version, isc_tpb_nowait};

// What isc_start_multiple takes for each database of a transaction.
struct TransactionDatabase {
  isc_db_handle* database;
  int block_length;
  const char* block;
};

}  // namespace

std::string AttachmentParameters(const ConnectParams& params) {
  fbclient::BlockResult block =
      fbclient::DatabaseParameterBlock(params.user, params.password, params.role, params.charset);
  if (!block.ok()) throw ScriptError(block.error().Describe());
  // Moves the block out of the result once it is known to be ok.
  return std::move(block).value();
}

std::string FailureText(const fbclient::FbStatus& status) {
  const std::string text = status.Text();
  // A status with no text still yields a message, so a DatabaseError never carries an empty one.
  return text.empty() ? "the database reported a failure without a text" : text;
}

FbAttachment::FbAttachment(platform::Libraries& libraries, const ConnectParams& params)
    : libraries_(libraries),
      params_(params),
      dialect_(static_cast<unsigned short>(params.dialect)) {
  // Every later call goes through client_, so the library is loaded before Attach runs.
  fbclient::LoadResult loaded = fbclient::FbClient::Load(libraries, params.client_library);
  if (!loaded.ok()) throw ScriptError(loaded.error().Describe());
  client_ = std::move(loaded).value();
  Attach();
}

FbAttachment::~FbAttachment() { DetachQuietly(); }

void FbAttachment::Attach() {
  charset_ = params_.charset.empty() ? "NONE" : params_.charset;
  // Character sets read over an earlier attachment are dropped so they are read again over this
  // one.
  character_sets_.reset();
  const std::string block = AttachmentParameters(params_);
  ISC_STATUS_ARRAY status;
  if (client_->isc_attach_database(status, 0, params_.database.c_str(), &db_,
                                   static_cast<short>(block.size()), block.data()) != 0) {
    // A refused attachment leaves no handle behind, so later detach paths skip it.
    db_ = 0;
    Fail(status);
  }
}

void FbAttachment::DetachQuietly() {
  // Only reached when a failure is already on its way or the engine is
  // being unloaded: what is not committed is rolled back, and a failure of
  // the clean-up itself has nobody left to report to.
  ISC_STATUS_ARRAY status;
  if (tr_ != 0) client_->isc_rollback_transaction(status, &tr_);
  tr_ = 0;
  if (lookup_tr_ != 0) client_->isc_rollback_transaction(status, &lookup_tr_);
  lookup_tr_ = 0;
  if (db_ != 0) client_->isc_detach_database(status, &db_);
  db_ = 0;
}

void FbAttachment::Detach() {
  ISC_STATUS_ARRAY status;
  if (db_ != 0 && client_->isc_detach_database(status, &db_) != 0) {
    // The status is read before DetachQuietly, so the reported text is the detach's own.
    const fbclient::FbStatus failed = client_->ReadStatus(status);
    DetachQuietly();
    throw DatabaseError(FailureText(failed), failed);
  }
  db_ = 0;
}

void FbAttachment::Reattach(const std::string& charset) {
  ISC_STATUS_ARRAY status;
  if (client_->isc_detach_database(status, &db_) != 0) Fail(status);
  db_ = 0;
  // An empty charset keeps the one used by the previous attachment.
  if (!charset.empty()) params_.charset = charset;
  Attach();
}

void FbAttachment::Fail(const ISC_STATUS* status) const {
  const fbclient::FbStatus failed = client_->ReadStatus(status);
  throw DatabaseError(FailureText(failed), failed);
}

void FbAttachment::StartTransaction(isc_tr_handle* transaction, const char* block, size_t size) {
  ISC_STATUS_ARRAY status;
  // A single database entry describes the attachment's handle and the transaction parameter block.
  TransactionDatabase entry{&db_, static_cast<int>(size), block};
  if (client_->isc_start_multiple(status, transaction, 1, &entry) != 0) {
    *transaction = 0;
    Fail(status);
  }
}

isc_tr_handle* FbAttachment::Transaction() {
  if (tr_ == 0) StartTransaction(&tr_, kTransactionBlock, sizeof kTransactionBlock);
  return &tr_;
}

isc_tr_handle* FbAttachment::PrepareTransaction() {
  // prepare_in_lookup_ starts true, so statements are prepared in the lookup transaction until
  // SetAutoDdl(false).
  if (!prepare_in_lookup_) return Transaction();
  if (lookup_tr_ == 0) {
    StartTransaction(&lookup_tr_, kLookupTransactionBlock, sizeof kLookupTransactionBlock);
  }
  return &lookup_tr_;
}

void FbAttachment::EndLookupTransaction() {
  if (lookup_tr_ == 0) return;
  ISC_STATUS_ARRAY status;
  // If the commit fails, Fail throws before the handle is cleared, so lookup_tr_ stays set.
  if (client_->isc_commit_transaction(status, &lookup_tr_) != 0) Fail(status);
  lookup_tr_ = 0;
}

void FbAttachment::Commit() {
  if (tr_ == 0) return;
  ISC_STATUS_ARRAY status;
  if (client_->isc_commit_transaction(status, &tr_) != 0) Fail(status);
  // The handle is cleared only after a successful commit; a failed one keeps tr_ open for a
  // rollback.
  tr_ = 0;
}

void FbAttachment::Rollback() {
  if (tr_ == 0) return;
  ISC_STATUS_ARRAY status;
  if (client_->isc_rollback_transaction(status, &tr_) != 0) Fail(status);
  tr_ = 0;
}

void FbAttachment::PrepareCommit() {
  if (tr_ == 0) return;
  ISC_STATUS_ARRAY status;
  // tr_ stays set after the first phase, so a later Commit or Rollback finishes it.
  if (client_->isc_prepare_transaction(status, &tr_) != 0) Fail(status);
}

ISC_QUAD FbAttachment::CreateBlob(const Value& value) {
  ISC_STATUS_ARRAY status;
  isc_blob_handle blob = 0;
  ISC_QUAD id{};
  // The blob belongs to the default transaction, which this call starts if none is running.
  if (client_->isc_create_blob2(status, &db_, Transaction(), &blob, &id, 0, nullptr) != 0) {
    Fail(status);
  }
  auto put = [&](std::string_view piece) {
    while (!piece.empty()) {
      const size_t n = std::min(piece.size(), kSegmentBytes);
      if (client_->isc_put_segment(status, &blob, static_cast<unsigned short>(n), piece.data()) !=
          0) {
        Fail(status);
      }
      piece.remove_prefix(n);
    }
  };
  try {
    if (value.kind == Value::Kind::kBlobSlice) {
      value.blob_file->Read(value.offset, value.length, kSegmentBytes, put);
    } else if (value.kind == Value::Kind::kText) {
      put(value.text);
    } else {
      throw ScriptError("a blob parameter takes a text, not a value of another kind");
    }
  } catch (...) {
    ISC_STATUS_ARRAY ignored;
    client_->isc_cancel_blob(ignored, &blob);
    throw;
  }
  // The id is valid only once the blob is closed.
  if (client_->isc_close_blob(status, &blob) != 0) Fail(status);
  return id;
}

}  // namespace updater::scriptengine

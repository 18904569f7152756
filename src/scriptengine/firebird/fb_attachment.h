// One attachment to a Firebird database through the client library: its
// handle, its transactions, its SQL dialect and character set, how a
// failed call becomes a DatabaseError, the blobs it creates and the
// server's character sets. Statements, cursors, stored requests and the
// bulk load work over an attachment; FbDatabase, the engine's Database,
// sits on top of one.
#pragma once

#include <ibase.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "fbclient/fb_client.h"
#include "fbclient/status.h"
#include "platform/libraries.h"
#include "scriptengine/database/values.h"
#include "scriptengine/script/connect_string.h"

namespace updater::scriptengine {

// A character set the server knows: its name and the most bytes one
// character takes.
struct CharacterSet {
  std::string name;
  int bytes_per_char = 1;
};

// The database parameter block that attaches with `params`' user, password,
// role and character set. Throws ScriptError naming a value that does not
// fit into it.
std::string AttachmentParameters(const ConnectParams& params);

// The texts of a failed call, joined by CR LF (a fixed text when the
// status has none).
std::string FailureText(const fbclient::FbStatus& status);

class FbAttachment {
 public:
  // Loads the client library the parameters name through `libraries` and
  // attaches. Throws ScriptError when the library cannot be loaded and
  // DatabaseError when the server refuses the attachment.
  FbAttachment(platform::Libraries& libraries, const ConnectParams& params);
  // Rolls back what was not committed and detaches, without reporting.
  ~FbAttachment();
  FbAttachment(const FbAttachment&) = delete;
  FbAttachment& operator=(const FbAttachment&) = delete;

  fbclient::FbClient& Client() { return *client_; }
  platform::Libraries& Libraries() { return libraries_; }
  // The parameters as they stand now: a reconnection may have changed the
  // character set.
  const ConnectParams& Params() const { return params_; }
  isc_db_handle* Handle() { return &db_; }
  // The connection's character set (upper case, "NONE" when none was given).
  const std::string& Charset() const { return charset_; }
  unsigned short Dialect() const { return dialect_; }
  void SetDialect(int dialect) { dialect_ = static_cast<unsigned short>(dialect); }

  // The default transaction, started when needed.
  isc_tr_handle* Transaction();
  // The default transaction's handle as it is, 0 when none is started: a
  // SET TRANSACTION statement executed with it starts the default one.
  isc_tr_handle* TransactionSlot() { return &tr_; }
  // Where statements are prepared. After a statement run with automatic
  // DDL, a read-committed transaction that sees every change of metadata
  // once it is committed (the DDL of that statement included, which the
  // default transaction's snapshot may predate); otherwise the default
  // transaction, which sees its own uncommitted DDL.
  isc_tr_handle* PrepareTransaction();
  // Tells PrepareTransaction whether the statement about to run has
  // automatic DDL.
  void SetAutoDdl(bool auto_ddl) { prepare_in_lookup_ = auto_ddl; }
  // Starts a transaction with the parameter block `block` of `size` bytes
  // into `transaction`.
  void StartTransaction(isc_tr_handle* transaction, const char* block, size_t size);
  // Commits the transaction PrepareTransaction started, if any.
  void EndLookupTransaction();

  // The default transaction, if one is started: committed (it stays when
  // the commit fails), rolled back, or the first half of a two-phase
  // commit done.
  void Commit();
  void Rollback();
  void PrepareCommit();

  // Detaches, reporting a failure (DatabaseError) after rolling back and
  // detaching quietly.
  void Detach();
  // Detaches, reporting a failure, and attaches again; with the character
  // set `charset` when it is not empty.
  void Reattach(const std::string& charset);

  // Throws DatabaseError with the status vector's text and errors.
  [[noreturn]] void Fail(const ISC_STATUS* status) const;
  // Creates a blob in the default transaction from the bytes `value` gives
  // (a text or a blob file slice) and returns its id.
  ISC_QUAD CreateBlob(const Value& value);

  // The server's character sets by number once they are read (by
  // ServerCharacterSets, over a statement); forgotten at each attach.
  std::optional<std::map<int, CharacterSet>>& CharacterSetCache() { return character_sets_; }

 private:
  void Attach();
  void DetachQuietly();

  platform::Libraries& libraries_;
  std::unique_ptr<fbclient::FbClient> client_;
  ConnectParams params_;
  std::string charset_;
  unsigned short dialect_ = 3;
  isc_db_handle db_ = 0;
  isc_tr_handle tr_ = 0;
  isc_tr_handle lookup_tr_ = 0;    // see PrepareTransaction
  bool prepare_in_lookup_ = true;  // whether the last statement run had automatic DDL
  std::optional<std::map<int, CharacterSet>> character_sets_;  // read when first needed
};

}  // namespace updater::scriptengine

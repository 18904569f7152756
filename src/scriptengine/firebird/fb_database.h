// The Database of the script engine over the Firebird client library:
// one attachment (FbAttachment) and its default transaction, with the
// statements, cursors and bulk load that work over it.
#pragma once

#include <memory>
#include <string>

#include "platform/libraries.h"
#include "scriptengine/database/database.h"
#include "scriptengine/firebird/fb_attachment.h"
#include "scriptengine/script/connect_string.h"

namespace updater::scriptengine {

class BulkLoader;
class FbStatement;

class FbDatabase final : public Database {
 public:
  // Loads the client library the parameters name through `libraries` and
  // attaches. Throws ScriptError when the library cannot be loaded and
  // DatabaseError when the server refuses the attachment.
  FbDatabase(platform::Libraries& libraries, const ConnectParams& params);
  // Rolls back what was not committed and detaches, without reporting.
  ~FbDatabase() override;
  FbDatabase(const FbDatabase&) = delete;
  FbDatabase& operator=(const FbDatabase&) = delete;

  // Commits and detaches, reporting a failure (DatabaseError).
  void Close();

  std::string Charset() const override { return attachment_.Charset(); }
  void SetDialect(int dialect) override { attachment_.SetDialect(dialect); }
  void Execute(std::string_view sql, const std::vector<Value>& params, bool auto_ddl) override;
  void Prepare(std::string_view sql) override;
  std::unique_ptr<Cursor> Open(std::string_view sql, const std::vector<Value>& params) override;
  bool InsertRows(const DataBlock& block) override;
  std::vector<Table> UserTables() override;
  std::unique_ptr<Cursor> ReadTable(const Table& table,
                                    TableReading reading = TableReading::kPlain) override;
  void Commit() override;
  void Rollback() override;
  void PrepareCommit() override;
  std::unique_ptr<Database> OpenSibling() override;
  void Reconnect(const std::string& charset) override;
  // Turns forced writes off for the load when they are on, and on again
  // after it (also at Close and when the attachment ends).
  void DataLoad(bool loading) override;
  // Whether the database writes its pages through to the disk at once, and
  // setting it, through an attachment of its own (the setting belongs to
  // the database, and only an attachment's parameters change it).
  bool ForcedWrites();
  void SetForcedWrites(bool on);

  // The attachment, for the statements and cursors over it.
  FbAttachment& Attachment() { return attachment_; }

 private:
  // Runs the prepared DDL `statement` in a transaction of its own and
  // commits it; rolls it back and throws DatabaseError when either fails.
  void ExecuteDdl(FbStatement& statement);

  FbAttachment attachment_;
  bool restore_forced_writes_ = false;  // turned off for a data load
  // What the bulk load prepared; forgotten with the attachment and after DDL.
  std::unique_ptr<BulkLoader> bulk_;
  int casts_blobs_ = -1;  // whether the server casts blobs to strings (2.1 on); -1: not asked
};

}  // namespace updater::scriptengine

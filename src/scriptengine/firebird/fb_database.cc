#include "scriptengine/firebird/fb_database.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "scriptengine/database/table_columns.h"
#include "scriptengine/firebird/fb_bulk_insert.h"
#include "scriptengine/firebird/fb_packed_cursor.h"
#include "scriptengine/firebird/fb_statement.h"
#include "scriptengine/script/errors.h"
#include "scriptengine/script/sql_tokens.h"

namespace updater::scriptengine {
namespace {

// The transaction of one automatically committed DDL statement. It does not
// wait for locks: what it waits for may be held by the default transaction
// of this very attachment, which would wait for ever.
const char kDdlTransactionBlock[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency,
                                     isc_tpb_nowait};

}  // namespace

FbDatabase::FbDatabase(platform::Libraries& libraries, const ConnectParams& params)
    : attachment_(libraries, params), bulk_(std::make_unique<BulkLoader>(attachment_, *this)) {}

FbDatabase::~FbDatabase() {
  // Only reached when a failure is already on its way or the engine is
  // being unloaded: the forced writes come back if they can, and the
  // attachment then rolls back what was not committed and detaches.
  if (restore_forced_writes_) {
    try {
      DataLoad(false);
    } catch (const std::exception&) {
    }
  }
  bulk_->Forget();
}

void FbDatabase::Close() {
  Commit();
  DataLoad(false);
  bulk_->Forget();
  attachment_.EndLookupTransaction();
  attachment_.Detach();
}

void FbDatabase::Commit() { attachment_.Commit(); }

void FbDatabase::Rollback() { attachment_.Rollback(); }

void FbDatabase::PrepareCommit() { attachment_.PrepareCommit(); }

namespace {

// Whether a data load takes a second attachment beside the script's own:
// only when UPDATER_LOAD_ATTACHMENTS=2 says so. Two attachments storing
// rows into one table at once make the server wait on itself: measured on
// a machine of two processors that also runs the server, the benchmark's
// million rows took 5.6 to 5.9 s over two attachments (server CPU 5.5 to
// 5.9 s) and 3.5 to 3.8 s over one (2.3 to 2.4 s), in turns. (While every
// block had a savepoint of its own, one attachment spent much of its time
// waiting for the server's answers, and two were faster.)
bool LoadOverTwoAttachments() {
  const char* chosen = std::getenv("UPDATER_LOAD_ATTACHMENTS");
  return chosen != nullptr && std::string_view(chosen) == "2";
}

}  // namespace

std::unique_ptr<Database> FbDatabase::OpenSibling() {
  if (!LoadOverTwoAttachments()) return nullptr;
  // The parameters as they stand now: a reconnection may have changed the
  // character set.
  auto sibling = std::make_unique<FbDatabase>(attachment_.Libraries(), attachment_.Params());
  sibling->SetDialect(attachment_.Dialect());
  return sibling;
}

void FbDatabase::Reconnect(const std::string& charset) {
  Commit();
  bulk_->Forget();
  attachment_.EndLookupTransaction();
  attachment_.Reattach(charset);
}

bool FbDatabase::ForcedWrites() {
  const char items[] = {isc_info_forced_writes, isc_info_end};
  char answer[32] = {};
  fbclient::FbClient& client = attachment_.Client();
  ISC_STATUS_ARRAY status;
  if (client.isc_database_info(status, attachment_.Handle(), sizeof items, items, sizeof answer,
                               answer) != 0) {
    attachment_.Fail(status);
  }
  if (answer[0] != isc_info_forced_writes) {
    throw DatabaseError("the database did not say whether it forces its writes to disk");
  }
  const short length = static_cast<short>(client.isc_vax_integer(answer + 1, 2));
  return client.isc_vax_integer(answer + 3, length) != 0;
}

void FbDatabase::SetForcedWrites(bool on) {
  const ConnectParams& params = attachment_.Params();
  fbclient::FbClient& client = attachment_.Client();
  std::string block = AttachmentParameters(params);
  block += static_cast<char>(isc_dpb_force_write);
  block += static_cast<char>(1);
  block += static_cast<char>(on ? 1 : 0);
  ISC_STATUS_ARRAY status;
  isc_db_handle setter = 0;
  if (client.isc_attach_database(status, 0, params.database.c_str(), &setter,
                                 static_cast<short>(block.size()), block.data()) != 0) {
    const fbclient::FbStatus failed = client.ReadStatus(status);
    throw DatabaseError(std::string("forced writes of the database cannot be turned ") +
                            (on ? "on" : "off") + ": " + FailureText(failed),
                        failed);
  }
  // The setting is made by the attachment itself; its detach changes
  // nothing more, and a failure of it loses nothing.
  client.isc_detach_database(status, &setter);
}

void FbDatabase::DataLoad(bool loading) {
  if (!loading) {
    if (!restore_forced_writes_) return;
    SetForcedWrites(true);
    restore_forced_writes_ = false;
    return;
  }
  if (restore_forced_writes_ || !ForcedWrites()) return;
  try {
    SetForcedWrites(false);
    restore_forced_writes_ = true;
  } catch (const DatabaseError&) {
    // Only the owner and SYSDBA may change the setting. Forced writes that
    // stay on make the load slower, never wrong: it goes on as it is.
  }
}

void FbDatabase::Execute(std::string_view sql, const std::vector<Value>& params, bool auto_ddl) {
  attachment_.SetAutoDdl(auto_ddl);
  FbStatement statement(attachment_, sql);
  statement.Bind(params);
  if (statement.Type() == isc_info_sql_stmt_start_trans) {
    // SET TRANSACTION: the transaction it starts becomes the default one.
    Commit();
    statement.Execute(attachment_.TransactionSlot());
    return;
  }
  // SET GENERATOR counts as DDL, as in isql: its new value takes effect at
  // the commit, so it is lost with the default transaction otherwise.
  if (statement.Type() == isc_info_sql_stmt_ddl ||
      statement.Type() == isc_info_sql_stmt_set_generator) {
    // Tables may change under the bulk load's plans.
    bulk_->Forget();
    if (auto_ddl) {
      ExecuteDdl(statement);
      return;
    }
  }
  statement.Execute();
  if (statement.ReturnsRows()) {
    while (statement.Fetch()) {
    }
  }
}

void FbDatabase::ExecuteDdl(FbStatement& statement) {
  isc_tr_handle ddl = 0;
  attachment_.StartTransaction(&ddl, kDdlTransactionBlock, sizeof kDdlTransactionBlock);
  fbclient::FbClient& client = attachment_.Client();
  // The statement's failure is what the script reports; a rollback that
  // fails as well has nothing to add (the transaction holds only this
  // statement, and it ends with the attachment at the latest).
  auto roll_back = [&] {
    ISC_STATUS_ARRAY ignored;
    client.isc_rollback_transaction(ignored, &ddl);
  };
  try {
    statement.Execute(&ddl);
  } catch (...) {
    roll_back();
    throw;
  }
  ISC_STATUS_ARRAY status;
  if (client.isc_commit_transaction(status, &ddl) == 0) return;
  const fbclient::FbStatus failed = client.ReadStatus(status);
  roll_back();
  throw DatabaseError(FailureText(failed), failed);
}

void FbDatabase::Prepare(std::string_view sql) { FbStatement statement(attachment_, sql); }

std::unique_ptr<Cursor> FbDatabase::Open(std::string_view sql, const std::vector<Value>& params) {
  auto statement = std::make_unique<FbStatement>(attachment_, sql);
  statement->Bind(params);
  statement->Execute();
  const bool single_row = !statement->ReturnsRows();
  if (single_row && (statement->Type() != isc_info_sql_stmt_exec_procedure ||
                     statement->Out().Described() == 0)) {
    // A statement without rows: an empty cursor.
    class Empty final : public Cursor {
     public:
      const std::vector<Column>& Columns() const override { return columns_; }
      bool Next() override { return false; }
      const Value& Get(size_t) const override { throw ScriptError("no row"); }
      void ReadBlob(size_t, const std::function<void(std::string_view)>&) override {}

     private:
      std::vector<Column> columns_;
    };
    return std::make_unique<Empty>();
  }
  return std::make_unique<FbCursor>(attachment_, std::move(statement), single_row);
}

bool FbDatabase::InsertRows(const DataBlock& block) { return bulk_->InsertRows(block); }

std::vector<Table> FbDatabase::UserTables() {
  // Firebird 2.0 has no RDB$RELATION_TYPE; where it exists, it tells the
  // global temporary tables, whose rows belong to no one.
  bool has_relation_type = false;
  {
    std::unique_ptr<Cursor> probe = Open(
        "SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'RDB$RELATIONS' "
        "AND RDB$FIELD_NAME = 'RDB$RELATION_TYPE'",
        {});
    has_relation_type = probe->Next();
  }
  std::vector<Table> tables;
  {
    std::unique_ptr<Cursor> names =
        Open(std::string("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS "
                         "WHERE RDB$VIEW_BLR IS NULL AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                         "AND RDB$EXTERNAL_FILE IS NULL") +
                 (has_relation_type ? " AND COALESCE(RDB$RELATION_TYPE, 0) = 0" : "") +
                 " ORDER BY RDB$RELATION_NAME",
             {});
    while (names->Next()) tables.push_back(Table{StoredName(names->Get(0)), {}});
  }
  for (Table& table : tables) {
    const std::vector<StoredColumn> stored = ReadStoredColumns(*this, table.name);
    if (stored.empty()) continue;  // only computed columns: no data of its own
    std::string select = "SELECT ";
    for (size_t i = 0; i < stored.size(); ++i) {
      if (i > 0) select += ", ";
      // An array is described by what tells whether the row holds one.
      select += stored[i].array ? "1" : QuoteName(stored[i].name);
    }
    FbStatement statement(attachment_, select + " FROM " + QuoteName(table.name));
    for (size_t i = 0; i < stored.size(); ++i) {
      Column column = statement.Out().DescribeColumn(i);
      column.name = stored[i].name;
      column.charset = stored[i].charset;
      column.array = stored[i].array;
      column.charset_name = stored[i].charset_name;
      column.chars = stored[i].char_length;
      table.columns.push_back(column);
    }
    std::unique_ptr<Cursor> key = Open(
        "SELECT S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS RC "
        "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
        "WHERE RC.RDB$RELATION_NAME = ? AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
        "ORDER BY S.RDB$FIELD_POSITION",
        {Value::Text(table.name)});
    while (key->Next()) {
      const std::string name = StoredName(key->Get(0));
      for (size_t i = 0; i < table.columns.size(); ++i) {
        if (table.columns[i].name == name) table.key.push_back(i);
      }
    }
  }
  std::erase_if(tables, [](const Table& table) { return table.columns.empty(); });
  return tables;
}

namespace {

// Rows of a table whose short text blobs come as texts: each such blob
// column has a second column after the table's own, holding the text when
// it is short. Text blobs in a character set that is not the connection's
// are read in their own.
class TableCursor final : public Cursor {
 public:
  TableCursor(FbAttachment& attachment, std::unique_ptr<Cursor> inner, std::vector<Column> columns,
              std::vector<int> text_of, std::vector<int> unicode_of)
      : attachment_(attachment),
        inner_(std::move(inner)),
        columns_(std::move(columns)),
        text_of_(std::move(text_of)),
        unicode_of_(std::move(unicode_of)) {}
  const std::vector<Column>& Columns() const override { return columns_; }
  bool Next() override { return inner_->Next(); }
  const Value& Get(size_t index) const override {
    const int text = text_of_[index];
    if (text >= 0 && !inner_->Get(static_cast<size_t>(text)).IsNull()) {
      return inner_->Get(static_cast<size_t>(text));
    }
    return inner_->Get(index);
  }
  void ReadBlob(size_t index, const std::function<void(std::string_view)>& sink) override {
    const Value& value = inner_->Get(index);
    if (columns_[index].as_stored && value.kind == Value::Kind::kBlob) {
      ReadBlobContent(attachment_, value.blob_id, sink, columns_[index].charset);
      return;
    }
    inner_->ReadBlob(index, sink);
  }
  void ReadUnicode(size_t index, const std::function<void(std::string_view)>& sink) override {
    if (index < unicode_of_.size() && unicode_of_[index] >= 0) {
      const Value& value = inner_->Get(static_cast<size_t>(unicode_of_[index]));
      if (value.kind == Value::Kind::kBlob) {
        ReadBlobContent(attachment_, value.blob_id, sink);
      } else if (value.kind == Value::Kind::kText) {
        sink(value.text);
      }
    } else if (columns_[index].unicode_too && columns_[index].kind == ColumnKind::kBlob) {
      // A server that cannot cast blobs (Firebird 2.0) gives their stored
      // bytes: a text beyond ASCII in such a blob then differs at the check,
      // which fails the update safely rather than pass it unchecked.
      ReadBlob(index, sink);
    } else {
      Cursor::ReadUnicode(index, sink);
    }
  }

 private:
  FbAttachment& attachment_;
  std::unique_ptr<Cursor> inner_;
  std::vector<Column> columns_;
  std::vector<int> text_of_;
  std::vector<int> unicode_of_;  // the column with the UTF-8 of a text, if any
};

// Texts of at most this many characters come over as strings: reading a
// blob costs round trips of its own.
constexpr int kShortBlobChars = 4096;

}  // namespace

namespace {

// The select that reads a table's rows, with where TableCursor finds the
// short texts of blobs and the UTF-8 of texts among its columns.
struct TableSelect {
  std::string text;
  std::vector<int> text_of;
  std::vector<int> unicode_of;
};

// Every column that is not the table's own gets a name of its own: a
// cursor's select (the packed reading's) needs one. Unquoted, as dialect 1
// reads a quoted name as a string.
std::string Alias(size_t position) { return " AS X$" + std::to_string(position + 1); }

TableSelect SelectTable(const Table& table, bool casts_blobs) {
  TableSelect select{"SELECT ", {}, {}};
  std::string extra;
  select.text_of.assign(table.columns.size(), -1);
  select.unicode_of.assign(table.columns.size(), -1);
  int next_extra = static_cast<int>(table.columns.size());
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const Column& column = table.columns[i];
    const std::string name = QuoteName(column.name);
    if (i > 0) select.text += ", ";
    if (column.array) {
      select.text += "CASE WHEN " + name + " IS NOT NULL THEN 1 END" + Alias(i);
    } else if (column.as_stored && column.kind == ColumnKind::kBlob) {
      // Fetched as it is, a text blob is converted to the connection's
      // character set; as a binary blob it comes as stored.
      select.text += casts_blobs ? "CAST(" + name + " AS BLOB SUB_TYPE BINARY)" + Alias(i) : name;
    } else if (column.as_stored) {
      // Four bytes hold any character; a text holds no more than 32,765.
      const int bytes = std::clamp(column.chars * 4, 1, 32765);
      select.text += "CAST(" + name + " AS VARCHAR(" + std::to_string(bytes) +
                     ") CHARACTER SET OCTETS)" + Alias(i);
    } else {
      select.text += name;
    }
    if (casts_blobs && column.kind == ColumnKind::kBlob && column.sub_type == 1 &&
        !column.as_stored) {
      extra += ", CASE WHEN CHAR_LENGTH(" + name + ") <= " + std::to_string(kShortBlobChars) +
               " THEN CAST(" + name + " AS VARCHAR(" + std::to_string(kShortBlobChars) + ")) END" +
               Alias(static_cast<size_t>(next_extra));
      select.text_of[i] = next_extra++;
    }
    if (column.as_stored && column.unicode_too &&
        (column.kind != ColumnKind::kBlob || casts_blobs)) {
      // The server's conversion to UTF-8, as bytes that no connection
      // converts again.
      const int chars = std::clamp(column.chars, 1, 32765 / 4);
      extra += column.kind == ColumnKind::kBlob
                   ? ", CAST(CAST(" + name +
                         " AS BLOB SUB_TYPE TEXT CHARACTER SET UTF8) AS BLOB SUB_TYPE BINARY)"
                   : ", CAST(CAST(" + name + " AS VARCHAR(" + std::to_string(chars) +
                         ") CHARACTER SET UTF8) AS VARCHAR(" + std::to_string(chars * 4) +
                         ") CHARACTER SET OCTETS)";
      extra += Alias(static_cast<size_t>(next_extra));
      select.unicode_of[i] = next_extra++;
    }
  }
  select.text += extra + " FROM " + QuoteName(table.name);
  return select;
}

}  // namespace

std::unique_ptr<Cursor> FbDatabase::ReadTable(const Table& table, TableReading reading) {
  if (casts_blobs_ < 0) {
    try {
      FbStatement probe(attachment_,
                        "SELECT CAST(RDB$DESCRIPTION AS VARCHAR(10)) FROM RDB$DATABASE");
      casts_blobs_ = 1;
    } catch (const DatabaseError&) {
      casts_blobs_ = 0;  // Firebird 2.0: blobs are read as blobs
    }
  }
  TableSelect select = SelectTable(table, casts_blobs_ == 1);
  std::unique_ptr<Cursor> rows;
  // Blob ids would pass through the packed reading's variables; such a
  // table (and one with an array) is read plain.
  const bool packable =
      std::none_of(table.columns.begin(), table.columns.end(),
                   [](const Column& c) { return c.kind == ColumnKind::kBlob || c.array; });
  if (reading == TableReading::kPacked && packable) rows = OpenPacked(attachment_, select.text);
  if (rows == nullptr) rows = Open(select.text, {});
  return std::make_unique<TableCursor>(attachment_, std::move(rows), table.columns,
                                       std::move(select.text_of), std::move(select.unicode_of));
}

}  // namespace updater::scriptengine

/*
 * Builds the byte strings that the Firebird client takes as parameter blocks. ShortItems lays out
 * items with one-byte lengths after a header. PropertiesRequest writes a service properties
 * request, with the path length in two bytes and the request value in four, both least significant
 * byte first. Each builder returns OversizedItem instead of a block as soon as a value exceeds its
 * length field, and ItemName supplies the Russian name that the failure text uses.
 */
#include "fbclient/parameter_blocks.h"

#include <ibase.h>

#include <cstdint>
#include <initializer_list>

namespace updater::fbclient {
namespace {

// The largest values that a one-byte and a two-byte length field can hold: 255 and 65535.
constexpr size_t kShortLimit = 255;
constexpr size_t kPathLimit = 0xFFFF;

// Writes the least significant byte first. For example, 0x0102 with two bytes appends 0x02, then
// 0x01.
void AppendLittleEndian(std::string& block, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) block += static_cast<char>((value >> (8 * i)) & 0xFF);
}

struct ShortItem {
  int code;
  BlockItem item;
  // A reference to the caller's string, which is valid for the duration of the ShortItems call.
  const std::string& value;
};

// `header` followed by the items, each its code, a one-byte length and the
// value; with `skip_empty`, an item with an empty value is left out.
BlockResult ShortItems(std::string header, std::initializer_list<ShortItem> items,
                        bool skip_empty) {
  std::string block = std::move(header);
  for (const ShortItem& item : items) {
    // Empty values are skipped before the size test, so a skipped item never fails.
    if (skip_empty && item.value.empty()) continue;
    // The first oversized item ends the build, and the partial block is discarded.
    if (item.value.size() > kShortLimit) return OversizedItem{item.item, kShortLimit};
    block += static_cast<char>(item.code);
    // The size is at most 255 here, so the cast is exact. For example, "SYSDBA" writes the length
    // byte 6.
    block += static_cast<char>(item.value.size());
    block += item.value;
  }
  return block;
}

// isc_action_svc_properties with the database path, when there is one, and
// the request's own item: its code and a four-byte value.
BlockResult PropertiesRequest(const std::string& path, int code, uint32_t value) {
  std::string block(1, static_cast<char>(isc_action_svc_properties));
  if (!path.empty()) {
    if (path.size() > kPathLimit) return OversizedItem{BlockItem::kDatabasePath, kPathLimit};
    block += static_cast<char>(isc_spb_dbname);
    // A 10-byte path writes 0x0A 0x00 before the path bytes.
    AppendLittleEndian(block, static_cast<uint32_t>(path.size()), 2);
    block += path;
  }
  block += static_cast<char>(code);
  // A value of 1 writes 01 00 00 00.
  AppendLittleEndian(block, value, 4);
  return block;
}

const char* ItemName(BlockItem item) {
  switch (item) {
    case BlockItem::kUserName:
      return "имя пользователя";
    case BlockItem::kPassword:
      return "пароль";
    case BlockItem::kRole:
      return "роль";
    case BlockItem::kCharacterSet:
      return "набор символов";
    case BlockItem::kDatabasePath:
      return "путь к базе данных";
  }
  // Reached only for a value that lies outside the enumerators.
  return "?";
}

}  // namespace

std::string OversizedItem::Describe() const {
  return std::string("Параметр подключения \"") + ItemName(item) + "\" длиннее " +
         std::to_string(limit) + " байт!";
}

BlockResult DatabaseParameterBlock(const std::string& user_name, const std::string& password,
                                    const std::string& role, const std::string& character_set) {
  // With skip_empty set, an empty role or character set leaves no item at all in the block.
  return ShortItems(std::string(1, static_cast<char>(isc_dpb_version1)),
                    {{isc_dpb_user_name, BlockItem::kUserName, user_name},
                     {isc_dpb_password, BlockItem::kPassword, password},
                     {isc_dpb_sql_role_name, BlockItem::kRole, role},
                     {isc_dpb_lc_ctype, BlockItem::kCharacterSet, character_set}},
                    true);
}

BlockResult ServiceAttachBlock(const std::string& user_name, const std::string& password) {
  std::string header;
  header += static_cast<char>(isc_spb_version);
  header += static_cast<char>(isc_spb_current_version);
  // skip_empty is false here, so an empty user name or password is still written, with length 0.
  return ShortItems(std::move(header),
                    {{isc_spb_user_name, BlockItem::kUserName, user_name},
                     {isc_spb_password, BlockItem::kPassword, password}},
                    false);
}

BlockResult ShutdownRequestBlock(const std::string& path) {
  // Forced shutdown after a wait of one second.
  return PropertiesRequest(path, isc_spb_prp_shutdown_db, 1);
}

BlockResult OnlineRequestBlock(const std::string& path) {
  // The online request is the options item whose four-byte value is isc_spb_prp_db_online.
  return PropertiesRequest(path, isc_spb_options, isc_spb_prp_db_online);
}

}  // namespace updater::fbclient

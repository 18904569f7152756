/*
 * Pins the exact bytes of the service and database parameter blocks, and checks each builder's
 * refusal when a value is longer than its length field can hold. Every builder returns a
 * BlockResult. On failure it names the offending BlockItem and the limit that was broken: 255
 * where a length takes one byte, 65535 for the database path, whose length takes two.
 */
#include "fbclient/parameter_blocks.h"

#include <gtest/gtest.h>

namespace updater::fbclient {
namespace {

using namespace std::string_literals;

TEST(ServicesBlocks, AreTheBytesTheServerExpects) {
  // Each value follows its own length byte, so "SYSDBA" comes after a 6 and the ten-letter
  // password after a 10.
  EXPECT_EQ(ServiceAttachBlock("SYSDBA", "vormelduka").value(),
            "\x02\x02\x1c\x06SYSDBA\x1d\x0avormelduka"s);
  EXPECT_EQ(ShutdownRequestBlock("C:\\a.fdb").value(),
            "\x08\x6a\x08\x00"
            "C:\\a.fdb\x07\x01\x00\x00\x00"s);
  EXPECT_EQ(OnlineRequestBlock("C:\\a.fdb").value(),
            "\x08\x6a\x08\x00"
            "C:\\a.fdb\x6c\x00\x02\x00\x00"s);
  // No path, no database name entries.
  EXPECT_EQ(ShutdownRequestBlock("").value(), "\x08\x07\x01\x00\x00\x00"s);
  EXPECT_EQ(OnlineRequestBlock("").value(), "\x08\x6c\x00\x02\x00\x00"s);
  // The path's length is two bytes, low byte first.
  EXPECT_EQ(OnlineRequestBlock(std::string(300, 'x')).value().substr(0, 4), "\x08\x6a\x2c\x01"s);
}

TEST(DatabaseParameterBlock, LeavesEmptyItemsOut) {
  // The empty role is left out, so the character set follows the password directly. In the next
  // call the empty password is left out instead.
  EXPECT_EQ(DatabaseParameterBlock("SYSDBA", "pw", "", "WIN1251").value(),
            "\x01\x1c\x06SYSDBA\x1d\x02pw\x30\x07WIN1251"s);
  EXPECT_EQ(DatabaseParameterBlock("ADMN", "", "RDB$ADMIN", "WIN1251").value(),
            "\x01\x1c\x04"
            "ADMN\x3c\x09RDB$ADMIN\x30\x07WIN1251"s);
  // With every item empty, only the block's single leading byte remains.
  EXPECT_EQ(DatabaseParameterBlock("", "", "", "").value(), "\x01"s);
}

TEST(ParameterBlocks, RefuseValuesTheirLengthFieldCannotHold) {
  const std::string longest(255, 'p');
  // Each item costs two bytes before its value, so a 255-byte value, the largest a one-byte length
  // holds, still fits: 2 + (2 + 6) + (2 + 255) = 267 bytes.
  EXPECT_EQ(ServiceAttachBlock("SYSDBA", longest).value().size(), 2u + 2 + 6 + 2 + 255);
  EXPECT_EQ(DatabaseParameterBlock("SYSDBA", "pw", longest, "UTF8").value().size(),
            1u + 2 + 6 + 2 + 2 + 2 + 255 + 2 + 4);
  // A path of 65535 bytes still fits its two-byte length. The four bytes before it and the five
  // after it are the fixed parts seen in the first test.
  EXPECT_EQ(ShutdownRequestBlock(std::string(65535, 'x')).value().size(), 4u + 65535 + 5);

  const struct {
    BlockResult outcome;
    BlockItem item;
    size_t limit;
  } cases[] = {
      {ServiceAttachBlock("SYSDBA", longest + "p"), BlockItem::kPassword, 255},
      {ServiceAttachBlock(longest + "u", "pw"), BlockItem::kUserName, 255},
      {DatabaseParameterBlock(longest + "u", "pw", "", "WIN1251"), BlockItem::kUserName, 255},
      {DatabaseParameterBlock("SYSDBA", "pw", longest + "r", ""), BlockItem::kRole, 255},
      {DatabaseParameterBlock("SYSDBA", "pw", "", longest + "c"), BlockItem::kCharacterSet, 255},
      {ShutdownRequestBlock(std::string(65536, 'x')), BlockItem::kDatabasePath, 65535},
      {OnlineRequestBlock(std::string(65536, 'x')), BlockItem::kDatabasePath, 65535},
  };
  // Every value here is one character past its limit (256 or 65536 long), and the error must name
  // both that item and that limit.
  for (const auto& c : cases) {
    ASSERT_FALSE(c.outcome.ok());
    EXPECT_EQ(c.outcome.error().item, c.item);
    EXPECT_EQ(c.outcome.error().limit, c.limit);
  }
}

}  // namespace
}  // namespace updater::fbclient

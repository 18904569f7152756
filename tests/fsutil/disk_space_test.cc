/*
 * Tests the disk-space helpers against real files in a temporary folder, using a fake platform
 * whose volumes set each drive's free space and the system folder. FileSizeInUnits gives a file's
 * size shifted right by a bit count, or -1 when the file cannot be opened exclusively.
 * CheckFreeSize requires free space of the size in whole mebibytes times a factor. It throws the
 * operator's message when that space is lacking or cannot be measured, and it returns false,
 * without throwing, when the file cannot be opened. SystemFolderPath always returns its folder
 * ending in a delimiter.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fsutil/uWexrRout.h"
#include "platform/paths.h"
#include "support/failure_of.h"
#include "support/fake_platform.h"
#include "support/helper_process.h"
#include "support/recording_front_end.h"
#include "support/temp_folder.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using testing::CountingPump;
using testing::FailureOf;
using testing::FsPath;
using testing::TempFolder;

// One mebibyte is 2 to the power 20, so shifting a size right by 20 bits gives it in these units.
constexpr uint64_t kMiB = 1 << 20;

class DiskSpaceTest : public ::testing::Test {
 protected:
  // Creates the file and resizes it to exactly `size` bytes without writing any content.
  std::string FileOfSize(const std::string& name, uint64_t size) {
    const std::string path = temp.MakeFile(name);
    fs::resize_file(FsPath(path), size);
    return path;
  }

  TempFolder temp;
  testing::FakePlatform fake;
  CountingPump pump;
};

TEST_F(DiskSpaceTest, FileSizeInUnitsShiftsTheSizeOfAnExclusivelyOpenedFile) {
  const std::string under = FileOfSize("under.db", kMiB - 1);
  const std::string big = FileOfSize("big.db", 700 * kMiB + 300 * 1024);
  // kMiB - 1 shifted right by 20 is 0, because a partial unit is dropped. A shift of 0 returns the
  // byte count itself.
  EXPECT_EQ(FileSizeInUnits(fake.platform, under, 20), 0);
  EXPECT_EQ(FileSizeInUnits(fake.platform, under, 0), static_cast<int32_t>(kMiB - 1));
  // 700 MiB plus 300 KiB shifts down to 700, and a shift of 64 is expected to give 0.
  EXPECT_EQ(FileSizeInUnits(fake.platform, big, 20), 700);
  EXPECT_EQ(FileSizeInUnits(fake.platform, big, 64), 0);
  EXPECT_EQ(FileSizeInUnits(fake.platform, temp.Path("missing.db"), 20), -1);

  // A helper process holds the file open, so the exclusive open fails and the result is -1, the
  // same as for a missing file.
  testing::HelperProcess holder(testing::TestHelperPath(), {"hold", big}, temp.path());
  ASSERT_TRUE(holder.ready());
  EXPECT_EQ(FileSizeInUnits(fake.platform, big, 20), -1);
}

TEST_F(DiskSpaceTest, CheckFreeSizeNeedsTheFactorTimesTheSizeInWholeMebibytes) {
  const std::string db = FileOfSize("MARLIX.FDB", 700 * kMiB + 300 * 1024);
  const std::string small = FileOfSize("small.fdb", kMiB - 1);
  const std::string drive = platform::IncludeTrailingDelimiter(temp.path());
  // The 700 MiB + 300 KiB file counts as 700 whole MiB, so with factor 2 it needs 1400 MiB, which
  // is 1,468,006,400 bytes. One byte less fails. With factor 0, or with a file under one MiB (0
  // whole MiB), the need is 0, so no free space is required.
  struct Case {
    std::string file;
    uint8_t factor;
    uint64_t free_bytes;
    bool passes;
  } cases[] = {
      {db, 2, 1400 * kMiB, true},
      {db, 2, 1400 * kMiB - 1, false},  // 1399 MiB and 1,048,575 bytes
      {db, 0, 0, true},
      {small, 255, 0, true},
  };
  for (const Case& c : cases) {
    // Registers the temporary folder's drive with this case's free space before each check.
    fake.volumes.AddDrive(temp.path(), platform::DriveType::kFixed, c.free_bytes);
    const std::string failure = FailureOf(
        [&] { EXPECT_TRUE(CheckFreeSize(fake.platform, pump, c.file, drive, c.factor)); });
    // The message states the required space, 1400 MB, not the file's own size.
    EXPECT_EQ(failure, c.passes ? "<no failure>"
                                : "Для записи файла на диск \"" + drive +
                                      "\"требуется не менее 1400 МБ свободного места!")
        << c.free_bytes;
  }
  // Each of the four checks calls the pump once.
  EXPECT_EQ(pump.count, 4);
}

TEST_F(DiskSpaceTest, CheckFreeSizeFailsWhenItCannotMeasure) {
  const std::string db = FileOfSize("MARLIX.FDB", 3 * kMiB);
  const std::string drive = platform::IncludeTrailingDelimiter(temp.path());
  // No such drive: the free space cannot be read.
  const std::string failure =
      FailureOf([&] { (void)CheckFreeSize(fake.platform, pump, db, drive, 2); });
  // When the free space cannot be read, the check throws. Its message begins with this line and
  // continues after a carriage return.
  EXPECT_EQ(failure.rfind("Невозможно определить свободное место на диске \"" + drive + "\"!\r", 0),
            0u);

  fake.volumes.AddDrive(temp.path(), platform::DriveType::kFixed, 100 * kMiB);
  // A file that cannot be opened exclusively is the caller's to word.
  bool checked = true;
  EXPECT_EQ(FailureOf([&] {
              checked = CheckFreeSize(fake.platform, pump, temp.Path("none.fdb"), drive, 2);
            }),
            "<no failure>");
  // A file that cannot be opened exclusively makes the check return false without throwing.
  EXPECT_FALSE(checked);
}

TEST(SystemFolderPath, EndsInADelimiterOrFailsWithTheOperatorsMessage) {
  testing::FakePlatform fake;
  // With no system folder set, the lookup throws the operator's message.
  EXPECT_EQ(FailureOf([&] { SystemFolderPath(fake.platform); }),
            "Невозможно определить путь к системной папке!");
  fake.volumes.system_folder = platform::JoinPath("Windows", "system32");
  // A folder without a trailing delimiter gets one appended.
  EXPECT_EQ(SystemFolderPath(fake.platform),
            platform::JoinPath("Windows", "system32") + platform::PathDelimiter());
  // A folder that already ends in a delimiter is returned unchanged, with no second delimiter
  // added.
  fake.volumes.system_folder += platform::PathDelimiter();
  EXPECT_EQ(SystemFolderPath(fake.platform), fake.volumes.system_folder);
  // The real platform's folder ends in a delimiter as well.
  EXPECT_TRUE(platform::HasTrailingDelimiter(SystemFolderPath(platform::SystemPlatform())));
}

}  // namespace
}  // namespace updater

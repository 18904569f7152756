// The sample product's own version check on the test server: the payload's
// "Check_Version.sql" refuses a database that is not of version 3.1, here
// the new version's own. That it lets 3.1's database through, and
// everything the rebuild and the server part update do to it, the whole
// update runs of tests/console/update_e2e_test.cc check on the database the
// run leaves.
#include <gtest/gtest.h>

#include <filesystem>

#include "scriptengine/engine_server_support.h"
#include "support/firebird_server.h"
#include "support/temp_folder.h"

namespace updater::scriptengine {
namespace {

namespace fs = std::filesystem;
using ::updater::testing::TempFolder;

TEST(SampleProduct, TheVersionCheckRefusesADatabaseOfAnotherVersion) {
  const ::updater::testing::TestServer& server = ::updater::testing::RequireTestServer();
  TempFolder temp;
  const std::string new_version = UPDATER_SAMPLE_NEW_VERSION;
  const std::string file = temp.Path("MARLIX.FDB");
  fs::copy_file(fs::path(new_version) / "MARLIX.FDB", file);
  EXPECT_NE(testing::RunFile(server.prefix + file, "WIN1251", new_version + "/Check_Version.sql")
                .find("возможно только с версии 3.1"),
            std::string::npos);
}

}  // namespace
}  // namespace updater::scriptengine

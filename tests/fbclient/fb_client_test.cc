/*
 * FbClient::Load refuses a client library in two ways. A file the system cannot load fails with
 * the system's own reason inside the message, and missing_entry stays empty. A file that loads but
 * lacks an entry point fails on the first one that is missing.
 */
#include "fbclient/fb_client.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace updater::fbclient {
namespace {

TEST(FbClient, ALibraryThatCannotBeLoadedIsAFailureWithTheSystemsReason) {
  const LoadResult loaded =
      FbClient::Load(platform::SystemPlatform().libraries, "no-such-client.dll");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().file_name, "no-such-client.dll");
  EXPECT_EQ(loaded.error().missing_entry, "");
  const std::string text = loaded.error().Describe();
  // The message must begin with this line, ended by a carriage return, and the system's reason
  // follows it.
  EXPECT_EQ(text.rfind("Невозможно загрузить клиентскую библиотеку \"no-such-client.dll\"!\r", 0),
            0u)
      << text;
  // Only the presence of the system's reason is checked, since its exact wording is not fixed by
  // this test.
  EXPECT_NE(text.find(loaded.error().error.Describe()), std::string::npos) << text;
}

TEST(FbClient, ALibraryWithoutTheEntryPointsIsRefusedByTheFirstMissingOne) {
  const LoadResult loaded = FbClient::Load(platform::SystemPlatform().libraries, "beside.dll");
  ASSERT_FALSE(loaded.ok());
  // The entry point named is the first one Load looks for that the library lacks.
  EXPECT_EQ(loaded.error().missing_entry, "isc_attach_database");
  EXPECT_EQ(loaded.error().Describe(),
            "В клиентской библиотеке \"beside.dll\" не найдена функция \"isc_attach_database\"!");
}

}  // namespace
}  // namespace updater::fbclient

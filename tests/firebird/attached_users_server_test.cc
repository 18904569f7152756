// The attached-users query and the attachment against the real test server.
#include <gtest/gtest.h>

#include <algorithm>

#include "firebird/client_failures.h"
#include "firebird/uDBConnection.h"
#include "firebird/uIBEScript.h"
#include "support/failure_of.h"
#include "support/firebird_server.h"

namespace updater {
namespace {

using testing::FailureOf;
using testing::RequireTestServer;
using testing::TestAttachment;
using testing::TestDatabase;
using Names = std::vector<std::string>;

// Fixture over the real test server. Each test gets its own TestDatabase and a platform made from
// the fake one by WithRealLibraries.
class AttachedUsersTest : public ::testing::Test {
 protected:
  AttachedUsersTest() : server(RequireTestServer()), platform(testing::WithRealLibraries(fake)) {}

  // Asks the server, with the SYSDBA password, which attachments besides the caller's own are
  // present under the given user name. It sorts the names so that the tests can compare whole
  // lists regardless of the order the server returns them in.
  Names Users(const std::string& user_name, Names users = {"left over"}) {
    users = GetAttachedUsers("fbclient.dll", database.ConnectString(), user_name,
                             server.sysdba_password, "", platform);
    std::sort(users.begin(), users.end());
    return users;
  }

  // Bound in the constructor to the server that RequireTestServer returns. Because it is a
  // reference, that object must outlive the fixture.
  const testing::TestServer& server;
  testing::FakePlatform fake;
  platform::Platform platform;
  TestDatabase database;
};

TEST_F(AttachedUsersTest, OnlyTheUpdaterAttachedLeavesAnEmptyList) {
  // The query's own attachment is the only one, and removing it leaves the list empty.
  EXPECT_EQ(Users("SYSDBA"), Names{});
}

TEST_F(AttachedUsersTest, ListsEveryOtherAttachmentAndRemovesOneOwnEntryIgnoringCase) {
  // These are three further attachments, two of them under the same name. Both ADMN entries must
  // stay, while exactly one SYSDBA entry, the query's own, is removed.
  TestAttachment admn1(database.ConnectString(), "ADMN", server.admn_password);
  TestAttachment admn2(database.ConnectString(), "ADMN", server.admn_password);
  TestAttachment sysdba(database.ConnectString(), "SYSDBA", server.sysdba_password);
  EXPECT_EQ(Users("SYSDBA"), (Names{"ADMN", "ADMN", "SYSDBA"}));
  // The server names the user in upper case; the own entry is found anyway.
  EXPECT_EQ(Users("sysdba"), (Names{"ADMN", "ADMN", "SYSDBA"}));
}

TEST_F(AttachedUsersTest, AFailureLeavesTheCallersListAlone) {
  Names users{"kept"};
  // A wrong password fails with the server's login text. The call throws before users is assigned.
  EXPECT_EQ(FailureOf([&] {
              users = GetAttachedUsers("fbclient.dll", database.ConnectString(), "SYSDBA", "wrong",
                                       "", platform);
            }),
            "Your user name and password are not defined. Ask your database administrator to "
            "set up a Firebird login");
  // An empty password fails with its own message instead of the server's login text.
  EXPECT_EQ(FailureOf([&] {
              users = GetAttachedUsers("fbclient.dll", database.ConnectString(), "SYSDBA", "", "",
                                       platform);
            }),
            "Не задан пароль!");
  EXPECT_EQ(users, Names{"kept"});
}

TEST_F(AttachedUsersTest, AConnectionAttachesOnceAndDetachesOnDestruction) {
  fbclient::FbClient& client = SharedFbClient(platform.libraries, "fbclient.dll");
  // Loaded once and kept for the process.
  EXPECT_EQ(&client, &SharedFbClient(platform.libraries, "fbclient.dll"));
  {
    // Constructing the connection does not attach it. Calling Attach a second time raises no error
    // and adds no second attachment, as the single ADMN in the list shows.
    TDBConnection connection(client, database.ConnectString(), "ADMN", server.admn_password, "");
    EXPECT_FALSE(connection.Attached());
    connection.Attach();
    connection.Attach();
    EXPECT_TRUE(connection.Attached());
    EXPECT_EQ(Users("SYSDBA"), Names{"ADMN"});
  }
  // Leaving the block destroyed the connection, which detached it, so only the query's own
  // attachment was there.
  EXPECT_EQ(Users("SYSDBA"), Names{});

  TDBConnection refused(client, database.ConnectString(), "ADMN", "wrong", "");
  // A refused Attach throws and leaves the connection unattached, so a later Detach has nothing to
  // release.
  EXPECT_NE(FailureOf([&] { refused.Attach(); }), "<no failure>");
  EXPECT_FALSE(refused.Attached());
  refused.Detach();  // nothing to do
}

}  // namespace
}  // namespace updater

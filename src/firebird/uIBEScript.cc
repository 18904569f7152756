/*
 * Runs the script layer's requests to a Firebird server. Each request checks its connection
 * inputs, takes the shared client library and converts its texts from UTF-8 to the client's 8-bit
 * form. Shutdown and online send a properties request through a ServiceAttachment, while
 * GetAttachedUsers attaches a TDBConnection and reads the names of the attached users. The blocks
 * are built and checked before anything is attached, so an oversized value fails without
 * contacting the server.
 */
#include "firebird/uIBEScript.h"

#include <ibase.h>

#include <algorithm>
#include <cstdint>

#include "common/failures.h"
#include "fbclient/fb_client.h"
#include "fbclient/parameter_blocks.h"
#include "firebird/client_failures.h"
#include "firebird/database_names.h"
#include "firebird/uDBConnection.h"
#include "platform/name_case.h"
#include "platform/strings.h"
#include "platform/text.h"

namespace updater {
namespace {

// The size of the answer buffer that DatabaseInfo is given for the user names query.
constexpr size_t kUserNamesAnswerSize = 20480;

// The message table of the connection inputs' check.
constexpr char kNoClientLibrary[] = "Не задана клиентская библиотека!";
constexpr char kNoDatabase[] = "Не задана база данных!";
constexpr char kNoUserName[] = "Не задано имя пользователя!";
constexpr char kNoPassword[] = "Не задан пароль!";

// One attachment to a service manager, detached when it goes out of scope.
class ServiceAttachment {
 public:
  ServiceAttachment(fbclient::FbClient& client, const std::string& manager,
                    const std::string& block)
      : client_(client) {
    ISC_STATUS_ARRAY status;
    // When the attach fails, the constructor throws; the object is then never constructed and its
    // destructor never runs.
    if (client_.isc_service_attach(status, static_cast<unsigned short>(manager.size()),
                                   manager.data(), &handle_,
                                   static_cast<unsigned short>(block.size()), block.data()) != 0) {
      RaiseStatus(client_.ReadStatus(status));
    }
  }
  ~ServiceAttachment() {
    if (handle_ == 0) return;
    // Only reached when the request already failed and its failure is on its
    // way; a second failure from the detach would hide the first.
    ISC_STATUS_ARRAY status;
    // The detach status is read into a local array and ignored.
    client_.isc_service_detach(status, &handle_);
  }
  ServiceAttachment(const ServiceAttachment&) = delete;
  ServiceAttachment& operator=(const ServiceAttachment&) = delete;

  void Start(const std::string& request) {
    ISC_STATUS_ARRAY status;
    if (client_.isc_service_start(status, &handle_, nullptr,
                                  static_cast<unsigned short>(request.size()),
                                  request.data()) != 0) {
      // The failure goes through ServiceRequestMessage, so the server's security-path overflow
      // gets the operator's explanation.
      const fbclient::FbStatus failed = client_.ReadStatus(status);
      throw FirebirdFailure(ServiceRequestMessage(failed), failed);
    }
  }

  void Detach() {
    ISC_STATUS_ARRAY status;
    const ISC_STATUS result = client_.isc_service_detach(status, &handle_);
    // The handle is cleared before any raise, so the destructor never tries a second detach.
    handle_ = 0;
    if (result != 0) RaiseStatus(client_.ReadStatus(status));
  }

 private:
  fbclient::FbClient& client_;
  isc_svc_handle handle_ = 0;
};

// One properties request to the service manager of the database's server;
// `make_request` builds the request block from the database's file path.
void SendPropertiesRequest(const std::string& client_library, const std::string& database_name,
                           const std::string& user_name, const std::string& password,
                           platform::Platform& platform,
                           fbclient::BlockResult (*make_request)(const std::string& path)) {
  // The inputs are checked before the library is loaded, so a missing input never loads a library.
  CheckConnectionParams(client_library, database_name, user_name, password);
  fbclient::FbClient& client = SharedFbClient(platform.libraries, client_library);
  // The server part selects the service manager to attach to; only the file path goes into the
  // request block.
  const DatabaseNameParts parts = SplitDatabaseName(platform::Utf8ToAnsi(database_name));
  const std::string attach_block = RequireBlock(fbclient::ServiceAttachBlock(
      platform::Utf8ToAnsi(user_name), platform::Utf8ToAnsi(password)));
  const std::string request = RequireBlock(make_request(parts.path));

  ServiceAttachment service(client, ServiceManagerName(parts.server), attach_block);
  // If Start throws, Detach is skipped and the destructor detaches quietly as the failure
  // propagates.
  service.Start(request);
  service.Detach();
}

}  // namespace

void CheckConnectionParams(const std::string& client_library, const std::string& database_name,
                           const std::string& user_name, const std::string& password) {
  // Whitespace-only text counts as empty, and the first empty input in this order is the one
  // reported.
  if (platform::Trim(client_library).empty()) throw UpdateFailure(kNoClientLibrary);
  if (platform::Trim(database_name).empty()) throw UpdateFailure(kNoDatabase);
  if (platform::Trim(user_name).empty()) throw UpdateFailure(kNoUserName);
  if (platform::Trim(password).empty()) throw UpdateFailure(kNoPassword);
}

void ShutdownDatabase(const std::string& client_library, const std::string& database_name,
                      const std::string& user_name, const std::string& password,
                      platform::Platform& platform) {
  // The pause follows only a successful request, because a failed one throws before it.
  SendPropertiesRequest(client_library, database_name, user_name, password, platform,
                        fbclient::ShutdownRequestBlock);
  // The server needs a moment before the database file is free for whatever
  // comes after the shutdown.
  platform.clock.Sleep(kShutdownSettleMs);
}

void BringDatabaseOnline(const std::string& client_library, const std::string& database_name,
                         const std::string& user_name, const std::string& password,
                         platform::Platform& platform) {
  SendPropertiesRequest(client_library, database_name, user_name, password, platform,
                        fbclient::OnlineRequestBlock);
}

std::vector<std::string> GetAttachedUsers(const std::string& client_library,
                                          const std::string& database_name,
                                          const std::string& user_name, const std::string& password,
                                          const std::string& role, platform::Platform& platform) {
  CheckConnectionParams(client_library, database_name, user_name, password);
  fbclient::FbClient& client = SharedFbClient(platform.libraries, client_library);

  std::vector<std::string> found;
  {
    // The inner scope ends the connection's lifetime before the list is filtered.
    TDBConnection connection(client, database_name, user_name, password, role);
    connection.Attach();
    // The request has a single item: isc_info_user_names.
    const std::string items(1, static_cast<char>(isc_info_user_names));
    const std::string answer = connection.DatabaseInfo(items, kUserNamesAnswerSize);
    for (const std::string& name : ReadAttachedUserNames(
             reinterpret_cast<const unsigned char*>(answer.data()), answer.size())) {
      // The names are converted to UTF-8 so they compare with user_name in the same form.
      found.push_back(platform::AnsiToUtf8(name));
    }
    connection.Detach();
  }

  // One entry stands for this call's own attachment; further attachments of
  // the same user are other programs and stay.
  const auto own = std::find_if(found.begin(), found.end(), [&](const std::string& name) {
    return platform::NamesEqualIgnoringCase(name, user_name);
  });
  // Only the first match is removed. For example, {SYSDBA, SYSDBA, ADMIN} with user "sysdba"
  // returns {SYSDBA, ADMIN}.
  if (own != found.end()) found.erase(own);
  return found;
}

}  // namespace updater

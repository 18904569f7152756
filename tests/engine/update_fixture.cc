/*
 * Builds a real product folder, payload folder and server folder under a test's base folder, and
 * wires an update run's inputs to a fake platform whose files, services, processes, resources and
 * clock the tests steer. The constructor fills the profile, the server parameters and the request
 * in an order where each step reads what the one before it set. Tests lay out files with
 * InstallClientPart and PayloadFile. They then either call StartRun and drive the phases one at a
 * time, Stage first, or call Run for the whole update; both register the payload program first. A
 * run's working folders are named after the fake clock's second, so the tests move the clock on
 * between runs.
 */
#include "engine/update_fixture.h"

#include <algorithm>
#include <filesystem>

#include "engine/run_journal.h"
#include "platform/paths.h"

namespace updater::testing {

namespace fs = std::filesystem;

// Members are built in their declaration order, and fake comes before platform and ui, so the
// references taken from fake.files, fake.clock and the rest point at objects that already exist.
// With real_libraries only the library loader comes from the system platform; every other service
// stays fake.
UpdateFixture::UpdateFixture(const std::string& base_folder, bool real_libraries)
    : base(base_folder),
      product(platform::JoinPath(base_folder, "Marlix")),
      payload(platform::JoinPath(base_folder, "payload")),
      server_root(platform::JoinPath(base_folder, "server")),
      platform{
          fake.files,     fake.volumes,
          fake.registry,  fake.services,
          fake.processes, real_libraries ? platform::SystemPlatform().libraries : fake.libraries,
          fake.resources, fake.clock},
      ui(fake.files, fake.clock) {
  // The folders are made on the real disk, because the tests check the end state there.
  fs::create_directories(FsPath(product));
  fs::create_directories(FsPath(payload));
  fs::create_directories(FsPath(platform::JoinPath(server_root, "udf")));
  // One drive at the base folder with 1 << 40 bytes (1,099,511,627,776) free, so no free-space
  // check stops a run.
  fake.volumes.AddDrive(base, platform::DriveType::kFixed, uint64_t{1} << 40);
  // Must come before the server and request setup below, which read the prefix, passwords and
  // project code it fills.
  ApplyDefaultProfile(fields);
  server.ServerRoot = platform::IncludeTrailingDelimiter(server_root);
  server.ServerKind = "CLASSIC";
  server.ServerExe = "fb_inet_srvmrlx.exe";
  server.ServiceName = "BrenvikFireXBirdServer";
  // Reads the profile filled above, so it depends on that call's order.
  server.ConnectionPrefix = fields.Profile.ServerPrefix;
  FakeServiceBehaviour behaviour;
  behaviour.process_name = server.ServerExe;
  // The service is registered as already running, with the server program named above as its
  // process.
  fake.services.AddService(server.ServiceName, behaviour, platform::kServiceRunning);
  // The pid the fake hands out for the test program is taken as the fake's own process.
  fake.processes.own_pid = fake.processes.Add("engine_tests");
  // Built last, from the product folder, the default profile's passwords and project code, and the
  // recording log.
  request = {product, fields.SystemPassword, fields.AdmnPassword, fields.Profile.ProjectCode,
             &ui.log};
}

// Overwrites both files on each call, so one fixture can install a different settings file per
// test case; other files in Program are left as they are.
void UpdateFixture::InstallClientPart(const std::string& ini) {
  const fs::path program = FsPath(product) / "Program";
  fs::create_directories(program);
  WriteBytes(Utf8(program / "Marlix.exe"), "old program");
  WriteBytes(Utf8(program / "Marlix.ini"), ini);
}

std::string UpdateFixture::PayloadFile(const std::string& name, const std::string& bytes) {
  const std::string path = platform::JoinPath(payload, name);
  WriteBytes(path, bytes);
  return path;
}

void UpdateFixture::PayloadClientFiles() {
  for (const char* name :
       {"Marlix.exe", "RU_Marlix.chm", "EN_Marlix.chm", "DE_Marlix.chm", "FR_Marlix.chm"}) {
    // Each file holds "new " followed by its own file name, which is the text the tests compare
    // against after an install.
    PayloadFile(name, std::string("new ") + name);
  }
}

// The resource's bytes are what staging writes out as files.exe; the program registered under that
// path stands in for it when it is launched.
void UpdateFixture::RegisterPayload() {
  fake.resources.Add("EXEFILE", "FILES", "the payload archive");
  const std::string from = payload;
  // The run may take the name of one of the next seconds for its working
  // folder (when the current one holds an earlier run's backup).
  for (int second = 0; second < 4; ++second) {
    // Each pass builds the context of a run starting `second` seconds from now, so NewDir, and
    // with it the program's path, differs for each second.
    UpdateContext context = Context();
    // A separate clock, so the fixture's own clock does not move; Advance(1000 * 2) gives the
    // context of a run two seconds on, the same step the tests use for "a second later".
    FakeClock later;
    later.Set(fake.clock.Now());
    later.Advance(1000 * second);
    SetTimeStamp(context, later.Now());
    // `from` is captured by value, so the launched program copies from the payload folder named at
    // registration.
    fake.processes.AddProgram(
        platform::JoinPath(context.NewDir, "files.exe"), 0,
        [from](const platform::ProcessLaunch& launch) {
          // Entry by entry: the Windows build's std::filesystem takes any
          // two existing folders of one drive for the same one (it has no
          // file numbers to tell them apart) and refuses to copy the payload
          // folder onto the working folder itself.
          for (const fs::directory_entry& entry : fs::directory_iterator(FsPath(from))) {
            // Copies each top-level entry into the launch's working folder, replacing same-named
            // files and copying sub-folders whole.
            fs::copy(entry.path(), FsPath(launch.working_folder) / entry.path().filename(),
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
          }
        });
  }
}

// Fills only the product's own folders; SetTimeStamp derives the rest from the clock's current
// time, the same second StartRun's context gets, which lets a test lay out a working folder before
// the run that will meet it.
UpdateContext UpdateFixture::Context() {
  UpdateContext context;
  context.ProgramPath = product;
  context.ProgramDir = platform::JoinPath(product, "Program");
  context.DbDataDir = platform::JoinPath(product, "DB_Data");
  SetTimeStamp(context, fake.clock.Now());
  return context;
}

// Each call replaces run_, so a reference an earlier call returned must not be used after the next
// call.
UpdateRun& UpdateFixture::StartRun() {
  RegisterPayload();
  run_ = std::make_unique<UpdateRun>(UpdateRun{.Request = request,
                                               .Profile = fields.Profile,
                                               .ServerParams = server,
                                               .platform = platform,
                                               .front = ui.front});
  // The context comes from the product's own initialisation rather than from Context(), so the run
  // sees what a real start would set, log lines included.
  run_->Context = InitUpdateContext(product, fields.Profile, platform, ui.front);
  return *run_;
}

void UpdateFixture::Stage(UpdateRun& run) {
  // A fresh milestones object per call; it records into the run's journal and is dropped once
  // staging returns.
  JournalMilestones journal;
  phases.StageAndBackup(run, journal);
}

UpdateOutcome UpdateFixture::Run() {
  RegisterPayload();
  // Unlike StartRun, nothing of the run stays in the fixture; only its outcome comes back.
  return RunUpdate(request, fields.Profile, server, platform, ui.front, phases);
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code overload makes a missing or unreadable folder give an empty list instead of
  // throwing. is_directory follows links, so the link test keeps a linked folder from getting "/".
  for (const auto& entry : fs::directory_iterator(FsPath(folder), error)) {
    names.push_back(Utf8(entry.path().filename()) +
                    (entry.is_directory() && !entry.is_symlink() ? "/" : ""));
  }
  // std::sort compares bytes, so capitals come first: "DE_Marlix.chm" and "RU_Marlix.chm" sort
  // before "files.exe".
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace updater::testing

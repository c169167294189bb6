// dbserver init: a fresh data directory with the schema files loaded.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "CommandLine.h"
#include "Commands.h"
#include "engine/Engine.h"

#ifndef DBSERVER_SCHEMA_DIR
#error "DBSERVER_SCHEMA_DIR must name the default schema directory"
#endif

namespace fs = std::filesystem;

namespace dbs::tds {

namespace {
// Sorted because directory_iterator promises no order and the files are loaded in the order
// returned. The comparison is by character, so "10.sql" comes before "2.sql". Subdirectories are
// not searched.
std::vector<std::string> schemaFilesIn(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().extension() == ".sql") files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Removes what a failed init left, so that it can simply be run again.
class InitCleanup {
 public:
  InitCleanup(fs::path dir, bool created) : dir_(std::move(dir)), created_(created) {}
  ~InitCleanup() {
    if (done_) return;
    // Removal errors land in ec and are dropped, since this may run while the exception that ended
    // the init is unwinding.
    std::error_code ec;
    if (created_) {
      fs::remove_all(dir_, ec);
    } else {
      // A directory that was there before init stays; it was empty then, so just its contents go.
      for (const auto& e : fs::directory_iterator(dir_, ec)) fs::remove_all(e.path(), ec);
    }
  }
  void commit() { done_ = true; }

 private:
  fs::path dir_;
  bool created_;
  bool done_ = false;
};
}  // namespace

int initCommand(int argc, char** argv) {
  CommandLine cl(argc, argv, {"data", "schema", "schema-dir"}, {});
  if (!cl.positional().empty()) throw UsageError("unexpected argument " + cl.positional().front());
  fs::path data = cl.required("data");
  std::vector<std::string> schemas = cl.values("schema");
  // Listed before the data directory is created, so an unreadable schema directory leaves nothing
  // behind.
  if (schemas.empty()) schemas = schemaFilesIn(cl.value("schema-dir", DBSERVER_SCHEMA_DIR));

  bool created = false;
  if (fs::exists(data)) {
    if (!fs::is_directory(data) || !fs::is_empty(data)) {
      std::fprintf(stderr,
                   "dbserver init: %s exists and is not an empty directory; refusing to touch it\n",
                   data.c_str());
      return 1;
    }
  } else {
    fs::create_directories(data);
    // Sets exactly 0700, whatever the umask left, before the engine writes anything.
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
    created = true;
  }
  // Set up after the refusal above, so that a non-empty directory is not emptied.
  InitCleanup cleanup(data, created);
  {
    // The inner scope destroys the engine before commit(), or on an exception before the cleanup
    // deletes its files.
    std::unique_ptr<Engine> engine = Engine::open(data.string());
    for (const std::string& file : schemas) engine->loadSchemaFile(file);
  }
  cleanup.commit();
  std::printf("dbserver init: %s ready, %zu schema file(s) loaded\n", data.c_str(), schemas.size());
  return 0;
}

}  // namespace dbs::tds

#include "Files.h"
#include "DaDbTest.h"

#include <sys/stat.h>

#include <cstring>

#include "stcrypt.h"

namespace datest {

TempHome::TempHome() {
  if (const char* home = std::getenv("HOME")) oldHome_ = home;
  ::setenv("HOME", dir_.path().c_str(), 1);
}

TempHome::~TempHome() {
  if (oldHome_) {
    ::setenv("HOME", oldHome_->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

void TempHome::writeDbrc(const std::string& text, unsigned mode) const {
  testsupport::writeFileAtomically(dbrcPath(), text, 0600);
  ::chmod(dbrcPath().c_str(), mode);
}

std::string TempHome::encipher(const std::string& password) {
  std::vector<char> in(password.begin(), password.end());
  in.push_back('\0');
  std::vector<char> out(16 * (password.size() / 8 + 1) + 1, '\0');
  stencrypt(in.data(), out.data());
  return out.data();
}

std::vector<std::string> DbSuite::batchesSince(size_t mark) {
  std::vector<std::string> texts;
  const std::vector<testsupport::JournalEntry> entries = db().journal();
  for (size_t i = mark; i < entries.size(); ++i) {
    const testsupport::JournalEntry& e = entries[i];
    if (e.kind != "batch") continue;
    if (e.text.rfind("select @@spid", 0) == 0 || e.text.rfind("sp_dbs_", 0) == 0) continue;
    if (e.text.find("master..sysprocesses") != std::string::npos) continue;
    texts.push_back(e.text);
  }
  return texts;
}

int DbSuite::serverSessions() {
  return std::stoi(
      scalar("select count(*) from master..sysprocesses where program_name = 'SybaseConnection'"));
}

std::string DbSuite::scalar(const std::string& sql) {
  const std::vector<std::string> rows = db().query(sql);
  return rows.empty() ? std::string() : rows.front();
}

bool DbSuite::waitFor(const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace datest

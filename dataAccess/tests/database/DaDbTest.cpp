#include "DaDbTest.h"

namespace testsupport {

std::vector<std::string> DbSuite::batchesSince(size_t mark) {
  std::vector<std::string> texts;
  const std::vector<JournalEntry> entries = db().journal();
  // The mark is an earlier journal length, hence the index of the first new entry.
  for (size_t i = mark; i < entries.size(); ++i) {
    const JournalEntry& e = entries[i];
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

}  // namespace testsupport

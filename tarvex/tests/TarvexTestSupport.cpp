#include "TarvexTestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "TarvexConfig.h"

namespace tarvextest {

namespace {

const unsigned long ALL_FLAGS = ACE_Log_Msg::STDERR | ACE_Log_Msg::LOGGER | ACE_Log_Msg::OSTREAM |
                                ACE_Log_Msg::VERBOSE | ACE_Log_Msg::VERBOSE_LITE |
                                ACE_Log_Msg::SILENT | ACE_Log_Msg::SYSLOG | ACE_Log_Msg::CUSTOM |
                                ACE_Log_Msg::MSG_CALLBACK;

}  // namespace

// The one backend ACE ever calls: hands each line to the innermost live capture,
// or to standard error when there is none. Never destroyed (threads may log late).
class CaptureBackend : public ACE_Log_Msg_Backend {
 public:
  int open(const ACE_TCHAR*) override { return 0; }
  int reset() override { return 0; }
  int close() override { return 0; }
  ssize_t log(ACE_Log_Record& record) override {
    std::lock_guard<std::mutex> lock(mutex);
    const char* line = ACE_TEXT_ALWAYS_CHAR(record.msg_data());
    if (current != nullptr) {
      current->append(line);
    } else {
      std::fputs(line, stderr);
    }
    return 0;
  }

  std::mutex mutex;
  LogCapture* current = nullptr;
};

CaptureBackend& captureBackend() {
  static CaptureBackend* const backend = [] {
    CaptureBackend* b = new CaptureBackend;
    ACE_Log_Msg::msg_backend(b);
    return b;
  }();
  return *backend;
}

LogCapture::LogCapture() {
  CaptureBackend& backend = captureBackend();
  std::lock_guard<std::mutex> lock(backend.mutex);
  ACE_Log_Msg* const log = ACE_Log_Msg::instance();
  oldFlags_ = log->flags();
  oldMask_ = log->priority_mask(ACE_Log_Msg::PROCESS);
  log->clr_flags(ALL_FLAGS);
  log->set_flags(ACE_Log_Msg::CUSTOM);
  log->priority_mask(~0UL, ACE_Log_Msg::PROCESS);
  outer_ = backend.current;
  backend.current = this;
}

LogCapture::~LogCapture() {
  CaptureBackend& backend = captureBackend();
  std::lock_guard<std::mutex> lock(backend.mutex);
  backend.current = outer_;
  ACE_Log_Msg* const log = ACE_Log_Msg::instance();
  log->clr_flags(ALL_FLAGS);
  log->set_flags(oldFlags_);
  log->priority_mask(oldMask_, ACE_Log_Msg::PROCESS);
}

void LogCapture::append(const char* line) {
  std::lock_guard<std::mutex> lock(mutex_);
  text_ += line;
}

std::string LogCapture::text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

int LogCapture::count(const std::string& part) const {
  std::istringstream in(text());
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.find(part) != std::string::npos) ++n;
  }
  return n;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  text_.clear();
}

TempDir::TempDir(const std::string& parent) {
  std::string pattern = parent + "/tarvexTest.XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed under " + parent);
  path_ = buffer.data();
}

TempDir::~TempDir() {
  boost::system::error_code ignored;
  fs::remove_all(path_, ignored);
}

void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path.string().c_str(), std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path.string().c_str(), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> entryNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (fs::directory_iterator it(dir), end; it != end; ++it)
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

SchedulerDirs::SchedulerDirs(const fs::path& root)
    : submission(root / "submission"),
      processing(root / "processing"),
      scheduled(root / "scheduled"),
      staging(root / "staging"),
      failure(root / "failure") {
  for (const fs::path* dir : {&submission, &processing, &scheduled, &staging, &failure})
    fs::create_directories(*dir);
}

std::map<std::string, std::string> iniValues(const SchedulerDirs& dirs,
                                             const std::map<std::string, std::string>& overrides) {
  std::map<std::string, std::string> values = {
      {"ABFileExtension", ".ab"},
      {"SubmissionDir", dirs.submission.string()},
      {"ProcessingDir", dirs.processing.string()},
      {"ScheduledDir", dirs.scheduled.string()},
      {"StagingDir", dirs.staging.string()},
      {"FailureDir", dirs.failure.string()},
      {"LoggingControlFlags", "STDERR|OSTREAM"},
      {"LogMessagePriorities", "DEBUG|INFO|WARNING|ERROR|CRITICAL"},
      {"LogFileName", "tarvex.log"},
      {"DBServer", "DBSRV"},
      {"DBUser", "tarvex"},
      {"DBPassword", "s3cret-value"},
      {"DBTableName", "repq"},
      {"CondorUser", "pipe"},
      {"CondorBaseDir", "/tmp"},
      {"ProcessABCmd", "/bin/true"},
      {"JoinABCmd", "/bin/true"},
      {"CondorSubmitCmd", "/bin/true"},
      {"CondorSubmitDAGCmd", "/bin/true"},
      {"SubmissionDirPollingInterval", "1"},
      {"StagingDirPollingInterval", "1"},
      {"DBProblemPausePeriod", "1"},
      {"NumABParserTaskThreads", "1"},
      {"NumFrameRequestTaskThreads", "1"},
      {"NumFITSExtensions", "1"},
  };
  for (const auto& entry : overrides) {
    if (entry.second.empty()) {
      values.erase(entry.first);
    } else {
      values[entry.first] = entry.second;
    }
  }
  return values;
}

void writeIni(const fs::path& file, const std::map<std::string, std::string>& values, int mode) {
  std::ostringstream out;
  out << "[Tarvex]\n";
  for (const auto& entry : values) out << entry.first << "=" << entry.second << "\n";
  writeFile(file, out.str());
  ::chmod(file.string().c_str(), static_cast<mode_t>(mode));
}

int loadConfig(TarvexConfig& config, const fs::path& iniFile) {
  std::string program = "tarvex", option = "-c", file = iniFile.string();
  char* argv[] = {&program[0], &option[0], &file[0], nullptr};
  return config.initConfig(3, argv);
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

ChildOutcome runInChild(const std::function<int()>& body) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  std::cout.flush();
  std::cerr.flush();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(pipeEnds[0]);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    ::close(pipeEnds[1]);
    const int result = body();
    std::cerr.flush();
    ::_exit(result);
  }
  ::close(pipeEnds[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, static_cast<size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return ChildOutcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace tarvextest

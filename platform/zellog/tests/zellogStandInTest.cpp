#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <vector>

#include "SyslogReceiver.h"
#include "TempDir.h"
#include "zellog.h"

namespace {

TEST(ZellogStandInTest, DatagramsCarryPriorityFieldsAndHonourTheLowestPriority) {
  testsupport::TempDir dir;
  testsupport::SyslogReceiver syslog(dir.path());
  zellogInitialize(ZELLOG_LOGMESSAGES, nullptr);
  zellogSetDefaultComponent("probe");
  zellogSetDefaultHost("wshost");
  zellogSetLowestLoggedPriority(ZELLOG_INFO);
  zellogSetDefaultPriority(ZELLOG_WARNING);
  zellogMessage("%s %d", "disk", 42);
  zellogSetDefaultPriority(ZELLOG_DEBUG);
  zellogMessage("not sent");
  zellogErrorMessage("broken");
  auto got = syslog.receive();
  ASSERT_EQ(2u, got.size());
  EXPECT_TRUE(std::regex_match(
      got[0],
      std::regex(R"(<12>\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \[Warning\] wshost probe - disk 42)")))
      << got[0];
  EXPECT_NE(std::string::npos, got[1].find("<11>")) << got[1];
  EXPECT_NE(std::string::npos, got[1].find("[Error] wshost probe - broken"));
}

TEST(ZellogStandInTest, PriorityNamesAndTextLimit) {
  int p = -1;
  EXPECT_EQ(0, zellogStringToPriority("warning", &p));
  EXPECT_EQ(ZELLOG_WARNING, p);
  EXPECT_EQ(-1, zellogStringToPriority("Loud", &p));
  EXPECT_STREQ("Critical", zellogPriorityToString(2));
  testsupport::TempDir dir;
  testsupport::SyslogReceiver syslog(dir.path());
  zellogInitialize(ZELLOG_LOGMESSAGES, nullptr);
  zellogSetLowestLoggedPriority(ZELLOG_DEBUG);
  zellogMessage("%s", std::string(300, 'x').c_str());
  auto got = syslog.receive();
  ASSERT_EQ(1u, got.size());
  EXPECT_NE(std::string::npos, got[0].find(" " + std::string(160, 'x')));
  EXPECT_EQ(std::string::npos, got[0].find(std::string(161, 'x')));
}

// The process's unbound Unix datagram sockets: the library's, not the receiver's.
std::vector<int> unboundDatagramSockets() {
  std::vector<int> found;
  DIR* d = ::opendir("/proc/self/fd");
  if (d == nullptr) return found;
  while (dirent* e = ::readdir(d)) {
    const int fd = std::atoi(e->d_name);
    struct stat st;
    if (e->d_name[0] == '.' || fd == ::dirfd(d) || ::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
      continue;
    int type = 0;
    socklen_t typeSize = sizeof type;
    sockaddr_un address{};
    socklen_t size = sizeof address;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) == 0 && type == SOCK_DGRAM &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
        address.sun_family == AF_UNIX && size <= sizeof(sa_family_t))
      found.push_back(fd);
  }
  ::closedir(d);
  return found;
}

// The socket is kept for every message; a descriptor that its owner closed and someone
// else reused is never written to: the next message goes out on a new socket.
TEST(ZellogStandInTest, OneSocketForAllMessagesAndAReusedDescriptorIsLeftAlone) {
  testsupport::TempDir dir;
  testsupport::SyslogReceiver syslog(dir.path());
  zellogInitialize(ZELLOG_LOGMESSAGES, nullptr);
  zellogSetLowestLoggedPriority(ZELLOG_DEBUG);
  for (int i = 0; i < 5; ++i) zellogErrorMessage("message %d", i);
  const std::vector<int> sockets = unboundDatagramSockets();
  ASSERT_EQ(1u, sockets.size());
  EXPECT_EQ(5u, syslog.receive().size());

  const std::string path = dir.path() + "/reused";
  const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(sockets[0], ::dup2(file, sockets[0]));
  ::close(file);
  zellogErrorMessage("after the reuse");
  const auto got = syslog.receive();
  ::close(sockets[0]);
  ASSERT_EQ(1u, got.size());
  EXPECT_NE(std::string::npos, got[0].find("after the reuse"));
  struct stat st;
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(0, st.st_size);
}

}  // namespace

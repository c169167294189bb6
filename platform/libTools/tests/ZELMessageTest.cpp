// The message line both ways, and the FIFO reader's line handling.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "SyslogMessageForwarder.h"
#include "TempDir.h"

namespace {

// A line that fits the form is split at blanks into date, time, bracketed priority, host, a
// component word, label and text; blanks and quotes inside the text survive. An unlisted priority
// such as [Loud] or an impossible date such as 45/13 makes the message Unknown, with empty host
// and label and the whole line kept as its text.
TEST(ZELMessage, LinesParseIntoTheirFieldsOrBecomeUnknown) {
  const struct {
    const char* line;
    ZELMessage::PriorityStates priority;
    const char* host;
    const char* label;
    const char* text;
  } cases[] = {
      {"19/12/2026 08:00:05 [Error] ws1 tarvex main disk 'full' now", ZELMessage::Error, "ws1",
       "main", "disk 'full' now"},
      {"<11>  19/12/2026 08:00:05 [Warning] - - - text", ZELMessage::Warning, "-", "-", "text"},
      {"19/12/2026 08:00:05 [Heartbeat] h c l ", ZELMessage::Heartbeat, "h", "l", ""},
      {"hello world", ZELMessage::Unknown, "", "", "hello world"},
      {"19/12/2026 08:00:05 [Loud] h c l text", ZELMessage::Unknown, "", "",
       "19/12/2026 08:00:05 [Loud] h c l text"},
      {"45/13/2026 08:00:05 [Error] h c l x", ZELMessage::Unknown, "", "",
       "45/13/2026 08:00:05 [Error] h c l x"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<ZELMessage> m(ZELMessage::fromLine(c.line));
    EXPECT_EQ(c.priority, m->priority) << c.line;
    EXPECT_STREQ(c.host, m->workstation.data()) << c.line;
    EXPECT_STREQ(c.label, m->label.data()) << c.line;
    EXPECT_STREQ(c.text, m->message.data()) << c.line;
  }
  // The way back: asString must rebuild the line character for character, which also covers the
  // component word that the table leaves unchecked. The line has the day first and getDate the
  // year first, so 19/12/2026 reads 2026-12-19.
  std::unique_ptr<ZELMessage> m(
      ZELMessage::fromLine("19/12/2026 08:00:05 [Critical] ws1 comp lab the text"));
  EXPECT_STREQ("19/12/2026 08:00:05 [Critical] ws1 comp lab the text", m->asString().data());
  EXPECT_STREQ("2026-12-19", m->timeStamp->getDate());
  EXPECT_EQ(8, ZELMessage::priorityToInt(ZELMessage::Heartbeat));
  EXPECT_STREQ("Unknown", ZELMessage::priorityToString(ZELMessage::Unknown));
}

TEST(SyslogMessageForwarder, ReadsCompleteLinesAndNeverSeesEndOfFile) {
  testsupport::TempDir dir("forwarder");
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  SyslogMessageForwarder forwarder(0, 0, fifo.c_str());
  // Must succeed with no writer present, where a plain blocking open of a FIFO for reading would
  // wait for one.
  ASSERT_EQ(0, forwarder.openForReceiving());
  ZelTValOrderedVector<ZELMessage*> list;
  EXPECT_EQ(0, forwarder.receiveMessages(list)) << "no writer: nothing waiting";

  // This blocking open returns at once only because the forwarder already holds the reading end.
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  // Two complete lines and the start of a third: "thr" must stay with the forwarder until its line
  // end arrives.
  const std::string text = "one\n19/12/2026 08:00:05 [Alert] h c l two\nthr";
  ASSERT_EQ(static_cast<ssize_t>(text.size()), ::write(writer, text.data(), text.size()));
  EXPECT_EQ(2, forwarder.receiveMessages(list));
  ASSERT_EQ(::write(writer, "ee\n", 3), 3);
  ::close(writer);
  EXPECT_EQ(1, forwarder.receiveMessages(list)) << "the partial line completed";
  EXPECT_EQ(0, forwarder.receiveMessages(list)) << "the writer left: still no end of file";
  ASSERT_EQ(3u, list.length());
  EXPECT_STREQ("one", list[0]->message.data());
  EXPECT_EQ(ZELMessage::Alert, list[1]->priority);
  EXPECT_STREQ("three", list[2]->message.data());
  // The list holds bare pointers, so the test deletes the messages itself.
  for (size_t i = 0; i < list.length(); ++i) delete list[i];

  SyslogMessageForwarder notAFifo(0, 0, dir.path().c_str());
  EXPECT_NE(0, notAFifo.openForReceiving());
}

// A line is held to MAX_LINE_BYTES whether it comes in one piece or many.
TEST(SyslogMessageForwarder, ALongLineKeepsItsHeadAndIsCountedOnce) {
  testsupport::TempDir dir("forwarder");
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  SyslogMessageForwarder forwarder(0, 0, fifo.c_str());
  ASSERT_EQ(0, forwarder.openForReceiving());
  // One thread both writes and reads, so a blocking write to a full FIFO would hang the test; with
  // O_NONBLOCK it fails instead.
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const size_t max = SyslogMessageForwarder::MAX_LINE_BYTES;
  const struct {
    size_t length;
    size_t pieces;
    int cut;
  } cases[] = {{max, 1, 0}, {max + 1, 1, 1}, {max - 1, 3, 0}, {5 * max, 7, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string text = std::string(c.length, 'x') + "\n";
    ZelTValOrderedVector<ZELMessage*> list;
    // Rounded up so that no more than the wanted number of writes is made: 10 bytes in 3 pieces go
    // as 4, 4 and 2.
    const size_t piece = text.size() / c.pieces + 1;
    for (size_t at = 0; at < text.size(); at += piece) {
      const size_t n = std::min(piece, text.size() - at);
      ASSERT_EQ(static_cast<ssize_t>(n), ::write(writer, text.data() + at, n));
      // Reading after each piece empties the FIFO and makes the forwarder carry an unfinished line
      // from call to call.
      forwarder.receiveMessages(list);
    }
    ASSERT_EQ(1u, list.length());
    EXPECT_EQ(std::min(c.length, max), list[0]->message.length());
    // One forwarder serves all cases, so the 0 expected after a case with 1 also shows that taking
    // the count resets it. The line of 5 * max passes the limit in its second piece and still
    // counts once.
    EXPECT_EQ(c.cut, forwarder.takeCutLines());
    delete list[0];
  }
  ::close(writer);
}

}  // namespace

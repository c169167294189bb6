// libTools' reader of the FIFO the system logger writes: one ZELMessage per line.
#pragma once

#include <string>

#include "ZELMessage.h"
#include "ZelTValOrderedVector.h"

class SyslogMessageForwarder {
 public:
  // The two numbers are reserved (0, 0); nothing is opened yet.
  SyslogMessageForwarder(int reserved1, int reserved2, const char* fifoPath);
  ~SyslogMessageForwarder();
  SyslogMessageForwarder(const SyslogMessageForwarder&) = delete;
  SyslogMessageForwarder& operator=(const SyslogMessageForwarder&) = delete;

  // Opens the FIFO for reading without blocking and keeps a write end of its own, so
  // that no writer means "nothing waiting", never end of file. 0, or -1 when the path
  // is not a FIFO that can be opened.
  int openForReceiving();
  // Appends one new message per complete line waiting in the FIFO (a partial last
  // line waits for the next call); the caller deletes them. The number appended, 0
  // when nothing was waiting, -1 when the FIFO is not open.
  int receiveMessages(ZelTValOrderedVector<ZELMessage*>& list);
  // Waits up to timeoutMs for the FIFO to hold something: 1 when it does, 0 when the
  // time is up, -1 when the FIFO is not open.
  int waitForMessages(int timeoutMs);
  // Lines longer than MAX_LINE_BYTES cut since the last call: each keeps its first
  // MAX_LINE_BYTES, the rest up to its line end is dropped.
  int takeCutLines();

  static constexpr size_t MAX_LINE_BYTES = 64 * 1024;

 private:
  void closeAll();
  int takeLine(ZelTValOrderedVector<ZELMessage*>& list);
  void boundPartialLine();

  std::string fifoPath_;
  int readFd_;
  int writeFd_;
  std::string partial_;
  bool cutting_;  // the partial line is cut: drop bytes up to its line end
  int cutLines_;
};

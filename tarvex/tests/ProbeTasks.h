/*
 * Provides the helper tasks, message and failure counter with which tests observe the task
 * framework from outside. A probe sits in a stream and lets the test decide what it accepts and
 * does, while a collector ends the stream by taking ownership of what it accepts. Both record
 * under a mutex, because worker threads write while the test thread reads, and their getters
 * return copies. Tracked messages and the failure recorder count through atomics for the same
 * reason.
 */
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "AssociationBlock.h"
#include "BasicTask.h"

namespace testsupport {

// A task whose decisions the test sets; records the list size of every process call.
class ProbeTask : public BasicTask {
 public:
  ProbeTask(std::uint32_t threads, const ACE_Time_Value& period, bool prioritise = false,
            const std::string& name = "ProbeTask")
      : BasicTask(threads, period, prioritise, name) {}

  // Both hooks are called without the lock, so set them before the task's threads start. The
  // defaults accept any message and report success with the list left as it is.
  std::function<bool(const ACE_Message_Block*)> accept = [](const ACE_Message_Block*) {
    return true;
  };
  std::function<int(MessageList&)> work = [](MessageList&) { return 0; };

  bool canProcessMessage(const ACE_Message_Block* message) override { return accept(message); }
  int process(MessageList& msgList) override {
    {
      // The lock ends before work is called, so several threads can be inside work together and
      // sizes() can be read while one of them is blocked there.
      std::lock_guard<std::mutex> lock(mutex_);
      sizes_.push_back(msgList.size());
    }
    return work(msgList);
  }
  std::vector<size_t> sizes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sizes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<size_t> sizes_;
};

// A sink that keeps every message it receives (so nothing is forwarded) and records
// the blocks' names and states on arrival; releases them at the end.
class CollectorTask : public BasicTask {
 public:
  // A null predicate accepts everything.
  explicit CollectorTask(std::function<bool(const ACE_Message_Block*)> accept = nullptr)
      : BasicTask(1, ACE_Time_Value::zero, false, "CollectorTask"), accept_(std::move(accept)) {}
  ~CollectorTask() override {
    // Messages returned by kept() stay valid until this point, and callers must not release them.
    for (ACE_Message_Block* message : kept_) message->release();
  }

  bool canProcessMessage(const ACE_Message_Block* message) override {
    return !accept_ || accept_(message);
  }
  int process(MessageList& msgList) override {
    // Held for the whole list, so once count() shows a message, its name, state and path can be
    // read as well.
    std::lock_guard<std::mutex> lock(mutex_);
    for (ACE_Message_Block* message : msgList) {
      kept_.push_back(message);
      const AssociationBlock* ab = dynamic_cast<const AssociationBlock*>(message);
      if (ab != nullptr) {
        names_.push_back(ab->abFilePath.filename().string());
        states_.push_back(ab->abState);
        paths_.push_back(ab->abFilePath.string());
      } else {
        // Placeholders keep the four vectors the same length, so an index means the same message
        // in each of them.
        names_.push_back("<message>");
        states_.push_back(AB_UNDEFINED);
        paths_.push_back("");
      }
    }
    // The messages now belong to kept_; emptying the list leaves the base class nothing to
    // forward.
    msgList.clear();
    return 0;
  }

  size_t count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_.size();
  }
  std::vector<std::string> names() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return names_;
  }
  std::vector<ABState> states() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return states_;
  }
  std::vector<std::string> paths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
  }
  std::vector<ACE_Message_Block*> kept() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_;
  }

 private:
  std::function<bool(const ACE_Message_Block*)> accept_;
  mutable std::mutex mutex_;
  std::vector<ACE_Message_Block*> kept_;
  std::vector<std::string> names_;
  std::vector<ABState> states_;
  std::vector<std::string> paths_;
};

// A plain message that counts its destruction.
class TrackedMessage : public ACE_Message_Block {
 public:
  // Holds a reference to the counter, so the counter must outlive the message, including one still
  // waiting in a queue.
  TrackedMessage(std::atomic<int>& released, unsigned long priority = 0) : released_(released) {
    msg_priority(priority);
  }
  ~TrackedMessage() override { ++released_; }

 private:
  std::atomic<int>& released_;
};

// Records thread failures instead of ending the test process; puts the default back.
class FailureRecorder {
 public:
  FailureRecorder() {
    previous_ = BasicTask::setServiceFailureHandler(&FailureRecorder::record);
    // The counter is static and shared by all recorders, so it is cleared here to keep failures of
    // an earlier test out of this one.
    count() = 0;
  }
  ~FailureRecorder() { BasicTask::setServiceFailureHandler(previous_); }
  // The handler is a plain function without an object, so the count has to live in a static; the
  // local static also gives one counter across the files that include this header.
  static std::atomic<int>& count() {
    static std::atomic<int> failures{0};
    return failures;
  }

 private:
  static void record(const char*) { ++count(); }
  BasicTask::ServiceFailureHandler previous_;
};

}  // namespace testsupport

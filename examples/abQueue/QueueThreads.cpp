#include "QueueThreads.h"

#include <ace/Log_Msg.h>
#include <ace/OS_NS_errno.h>
#include <ace/OS_NS_stdlib.h>
#include <ace/OS_NS_sys_time.h>

#include <cerrno>

#include "AssociationBlock.h"
#include "ExampleOutput.h"
#include "MessageBlock.h"

namespace {
const int BLOCK_COUNT = 1000;
// How long the consumer waits for the next block before it gives up.
const ACE_Time_Value CONSUMER_WAIT(4);
}  // namespace

int producer(ExampleQueue* msg_queue) {
  printLine("producer");
  for (int i = 0; i < BLOCK_COUNT; ++i) {
    MessageBlock* block = new MessageBlock(new AssociationBlock("TheName", "TheInstrume"));
    if (i != BLOCK_COUNT - 1) block->wr_ptr(block->rd_ptr() + 1);
    if (msg_queue->enqueue_tail(block) == -1) {
      ACE_ERROR((LM_ERROR, ACE_TEXT("(%t) %p\n"), ACE_TEXT("put_next")));
      // The queue did not take the block, so it is still ours to free.
      block->release();
    }
  }
  return 0;
}

int consumer(ExampleQueue* msg_queue) {
  printLine("consumer");
  for (;;) {
    ACE_Message_Block* taken = nullptr;
    ACE_Time_Value deadline = ACE_OS::gettimeofday() + CONSUMER_WAIT;
    if (msg_queue->dequeue_head(taken, &deadline) == -1) {
      if (errno == EWOULDBLOCK) {
        // ACE's %a directive raises SIGABRT nowadays; the run still ends with status 1.
        ACE_ERROR((LM_ERROR, ACE_TEXT("(%t) %p\n"), ACE_TEXT("timed out waiting for message")));
        ACE_OS::exit(1);
      }
      return 0;
    }
    MessageBlock* block = static_cast<MessageBlock*>(taken);
    printLine("Name = " + block->data()->getName());
    printLine("Instrume = " + block->data()->getInstrume());
    const size_t length = block->length();
    block->release();
    if (length == 0) ACE_OS::exit(1);
  }
}

// A producer and a consumer thread joined by an ACE message queue.
#include <ace/Log_Msg.h>
#include <ace/Thread_Manager.h>

#include "QueueThreads.h"

namespace {
// The queue holds at most this many bytes before the producer waits.
const size_t QUEUE_WATER_MARK = 16384;

ACE_THR_FUNC_RETURN runProducer(void* queue) {
  return reinterpret_cast<ACE_THR_FUNC_RETURN>(
      static_cast<intptr_t>(producer(static_cast<ExampleQueue*>(queue))));
}

ACE_THR_FUNC_RETURN runConsumer(void* queue) {
  return reinterpret_cast<ACE_THR_FUNC_RETURN>(
      static_cast<intptr_t>(consumer(static_cast<ExampleQueue*>(queue))));
}
}  // namespace

int main() {
  ExampleQueue queue(QUEUE_WATER_MARK, QUEUE_WATER_MARK);
  ACE_Thread_Manager* manager = ACE_Thread_Manager::instance();
  if (manager->spawn(runProducer, &queue) == -1) {
    ACE_ERROR_RETURN((LM_ERROR, ACE_TEXT("%p\n"), ACE_TEXT("spawn")), 1);
  }
  if (manager->spawn_n(1, runConsumer, &queue) == -1) {
    ACE_ERROR_RETURN((LM_ERROR, ACE_TEXT("%p\n"), ACE_TEXT("spawn")), 1);
  }
  manager->wait();
  return 0;
}

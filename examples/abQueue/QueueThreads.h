#pragma once

#include <ace/Condition_Thread_Mutex.h>
#include <ace/Message_Queue.h>
#include <ace/Synch_Traits.h>

using ExampleQueue = ACE_Message_Queue<ACE_MT_SYNCH>;

// Puts 1000 blocks on the queue, the last one empty as the end marker.
int producer(ExampleQueue* msg_queue);
// Prints each block's payload and ends the process with status 1 at the end
// marker, or through the log's abort directive when no block comes within 4 s.
int consumer(ExampleQueue* msg_queue);

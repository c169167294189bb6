#pragma once

#include <ace/Condition_Thread_Mutex.h>
#include <ace/Message_Queue_T.h>
#include <ace/Synch_Traits.h>
#include <ace/Thread_Mutex.h>

// The queue that joins two tasks of an agent's chain. Messages carry no payload
// bytes, so the byte water marks never hold a producer back.
typedef ACE_Message_Queue<ACE_MT_SYNCH> MsgQueue;

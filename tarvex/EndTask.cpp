/*
 * Ends the stream by logging whatever arrives and freeing it. process() only inspects the messages
 * and leaves them in the list, so that the forwarding step calls next_step() on them, where the
 * release takes the place of a hand-over.
 */
#include "EndTask.h"

#include "AssociationBlock.h"
#include "TarvexConfig.h"
#include "TarvexNames.h"
#include "ZelLog.h"

EndTask::EndTask(const TarvexConfig& config)
    : BasicTask(config.getUnsignedInt("NumEndTaskThreads"), ACE_Time_Value::zero,
                config.getBool("PerformABPrioritisation"), "EndTask") {}

bool EndTask::canProcessMessage(const ACE_Message_Block* /*message*/) {
  ZEL_LOG_DEBUG("EndTask::canProcessMessage() - can process message.");
  return true;
}

int EndTask::process(MessageList& msgList) {
  for (ACE_Message_Block* message : msgList) {
    const AssociationBlock* const ab = dynamic_cast<const AssociationBlock*>(message);
    if (ab == nullptr) {
      ZEL_LOG_WARN("EndTask::process() - received unclassified message.");
      continue;
    }
    ZEL_LOG_DEBUG("EndTask::process() - received AB [%s].",
                  Tarvex::printable(Tarvex::leafName(ab->abFilePath)).c_str());
    // An unexpected state is only reported; the block is still released.
    if (ab->abState != AB_SCHEDULED && ab->abState != AB_FAILED) {
      ZEL_LOG_WARN("EndTask::process() - AssociationBlock received with unexpected state [%s].",
                   ab->abStateString());
    }
  }
  return 0;
}

int EndTask::next_step(ACE_Message_Block* message) {
  ZEL_LOG_DEBUG("EndTask::next_step() - releasing message.");
  // The message must not be touched after this, as its memory may be gone.
  message->release();
  return 0;
}

/*
 * Turns freshly received blocks into parsed or failed ones: canProcessMessage admits only blocks
 * in state AB_RECEIVED, and process parses them and leaves them in the list, which the base class
 * then forwards.
 */
#include "ABParserTask.h"

#include "AssociationBlock.h"
#include "TarvexConfig.h"
#include "TarvexFatal.h"
#include "TarvexNames.h"
#include "ZelLog.h"

ABParserTask::ABParserTask(const TarvexConfig& config)
    : BasicTask(config.getUnsignedInt("NumABParserTaskThreads"), ACE_Time_Value::zero,
                config.getBool("PerformABPrioritisation"), "ABParserTask") {}

bool ABParserTask::canProcessMessage(const ACE_Message_Block* message) {
  return takesBlockIn(message, AB_RECEIVED, "ABParserTask");
}

int ABParserTask::process(MessageList& msgList) {
  for (ACE_Message_Block* message : msgList) {
    AssociationBlock* const ab = dynamic_cast<AssociationBlock*>(message);
    if (ab == nullptr)
      TARVEX_FATAL_ABORT("ABParserTask::process() - message is not an AssociationBlock object.");
    const std::string name = Tarvex::leafName(ab->abFilePath);
    if (ab->parse() == -1) {
      ZEL_LOG_ERROR("ABParserTask::process() - could not parse AB [%s].", name.c_str());
      ab->abState = AB_FAILED;
    } else {
      ZEL_LOG_INFO("ABParserTask::process() - parsed AB [%s].", name.c_str());
      ab->abState = AB_PARSED;
    }
  }
  // A block that does not parse is no failure of the task: it stays in the list as AB_FAILED and
  // travels on, whereas -1 would end the service thread.
  return 0;
}

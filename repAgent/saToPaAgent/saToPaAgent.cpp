// saToPaAgent: requests archive files back from the tape library and restores them
// into the archive server as the replication queue asks. Chain: queue monitor, tape
// request, tape delivery check, archive restore (N threads), report.
#include "KestRestoreTask.h"
#include "RepAgent.h"
#include "RepAgentProgram.h"
#include "RepGenTask.h"
#include "RepQMonTask.h"
#include "TlFileAvailChkTask.h"
#include "TlReqTask.h"
#include "ZelLog.h"

int main(int argc, char** argv) {
  return RepAgentProgram::main(
      argc, argv, RepAgent::REP_AGENT_SA_PA, [](RepAgent& agent, MsgQueue& sinkQueue) {
        // Never destroyed: their threads run until the process ends.
        RepGenTask* report = new RepGenTask(agent, sinkQueue);
        KestRestoreTask* restore = new KestRestoreTask(agent, report->msgInputQueue());
        TlFileAvailChkTask* deliveryCheck = new TlFileAvailChkTask(agent, restore->msgInputQueue());
        TlReqTask* tapeRequest = new TlReqTask(agent, deliveryCheck->msgInputQueue());
        RepQMonTask* monitor = new RepQMonTask(agent, tapeRequest->msgInputQueue());
        const int restoreThreads = agent.getIntSetting(RepAgent::CFG_TASKS_SECTION,
                                                       RepAgent::CFG_TASKS_NO_KEST_RESTORE_TASKS);
        monitor->serve(1);
        tapeRequest->serve(1);
        deliveryCheck->serve(1);
        ZEL_LOG_INFO("Starting %d KEST to KEST Restore Tasks (threads)", restoreThreads);
        restore->serve(restoreThreads);
        report->serve(1);
      });
}

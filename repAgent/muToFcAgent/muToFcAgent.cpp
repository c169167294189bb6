// muToFcAgent: copies archive files into a local target directory as the replication
// queue asks. Chain: queue monitor, local copy (N threads), report.
#include "Kest2LocalCopyTask.h"
#include "RepAgent.h"
#include "RepAgentProgram.h"
#include "RepGenTask.h"
#include "RepQMonTask.h"

int main(int argc, char** argv) {
  return RepAgentProgram::main(
      argc, argv, RepAgent::REP_AGENT_MU_FC, [](RepAgent& agent, MsgQueue& sinkQueue) {
        // Never destroyed: their threads run until the process ends.
        RepGenTask* report = new RepGenTask(agent, sinkQueue);
        Kest2LocalCopyTask* copy = new Kest2LocalCopyTask(agent, report->msgInputQueue());
        RepQMonTask* monitor = new RepQMonTask(agent, copy->msgInputQueue());
        const int copyThreads = agent.getIntSetting(RepAgent::CFG_TASKS_SECTION,
                                                    RepAgent::CFG_TASKS_NO_KEST_2_LOCAL_TASKS);
        monitor->serve(1);
        copy->serve(copyThreads);
        report->serve(1);
      });
}

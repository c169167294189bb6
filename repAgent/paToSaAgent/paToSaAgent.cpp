// paToSaAgent: ingests archive files into the tape library and records each tape copy
// as the replication queue asks. Chain: queue monitor, archive-to-tape ingestion (N
// threads), tape ingestion status, report.
#include "Kest2TlIngTask.h"
#include "RepAgent.h"
#include "RepAgentProgram.h"
#include "RepGenTask.h"
#include "RepQMonTask.h"
#include "TlIngStatusTask.h"
#include "ZelLog.h"

int main(int argc, char** argv) {
  return RepAgentProgram::main(
      argc, argv, RepAgent::REP_AGENT_PA_SA, [](RepAgent& agent, MsgQueue& sinkQueue) {
        // Never destroyed: their threads run until the process ends.
        RepGenTask* report = new RepGenTask(agent, sinkQueue);
        TlIngStatusTask* status = new TlIngStatusTask(agent, report->msgInputQueue());
        Kest2TlIngTask* ingestion = new Kest2TlIngTask(agent, status->msgInputQueue());
        RepQMonTask* monitor = new RepQMonTask(agent, ingestion->msgInputQueue());
        const int ingestionThreads = agent.getIntSetting(RepAgent::CFG_TASKS_SECTION,
                                                         RepAgent::CFG_TASKS_NO_KEST_2_TL_TASKS);
        monitor->serve(1);
        ZEL_LOG_INFO("Starting %d KEST to TL Ingestion Tasks (threads)", ingestionThreads);
        ingestion->serve(ingestionThreads);
        status->serve(1);
        report->serve(1);
      });
}

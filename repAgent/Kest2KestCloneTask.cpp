/*
 * Forwards the task name, agent and output queue to GenTask, adding nothing.
 */
#include "Kest2KestCloneTask.h"

#include "RepAgent.h"

Kest2KestCloneTask::Kest2KestCloneTask(RepAgent& agent, MsgQueue& outputQueue)
    : GenTask(RepAgent::KEST_2_KEST_CLONE_TASK, agent, outputQueue) {}

Kest2KestCloneTask::~Kest2KestCloneTask() = default;

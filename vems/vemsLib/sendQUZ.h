// Hands one local file to the data handling server as a supplier would: a short-lived
// transfer object without a poll directory, the server's account and poll directory
// from QUZ_CONFIG, one bulk message.
#pragma once

// id: at most 6 characters, default $VEMS_ID; logpathname: a path, a bare log name
// in the current directory, or "-" for standard output. 0 when delivered.
int sendQUZ(const char* filename, const char* id, const char* quzhost, const char* logpathname,
            int verbose);

// The delivery steps both senders share, once names and id are settled: the log
// location, the transfer object, the server's location, a readable file, one attempt.
int vemsSendFile(const char* filename, const char* upperId, const char* ownName,
                 const char* quzName, const char* quzhost, const char* logpathname, int verbose);

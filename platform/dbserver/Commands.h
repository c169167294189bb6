// The subcommands of the dbserver program; each returns the exit status.
#pragma once

namespace dbs::tds {

int initCommand(int argc, char** argv);
int serveCommand(int argc, char** argv);
int addLoginCommand(int argc, char** argv);

}  // namespace dbs::tds

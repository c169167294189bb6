// The database login lookup: user and password for a server and database from
// $HOME/.dbrc, else asked on the terminal.
#pragma once

// server null: "SYBASE"; database null: "-". *username and *password are set to null
// on entry and receive malloc'd texts the caller frees. 0; -9 wrong owner or mode of
// the file; -7 no line in batch mode; -3 a stored password that does not decipher;
// -6 memory; -5 the terminal's attributes cannot be read or set. The reason is in
// db_msg, which never holds a password or a stored password field.
int dbrc_get(const char* server, const char* database, int batch, char** username, char** password);

// Switches echo on for standard input. 0, or -5.
int set_echo();

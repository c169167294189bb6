// The login of server and database from $HOME/.dbrc (./.dbrc without HOME), for
// callers with fixed buffers: user[256], pw[256], msg[1024].
//   0  found and deciphered: user and pw hold it, msg is empty;
//   1  the file is missing or holds no line of server and database;
//   2  the file is refused: not the real user's, open to group or others, or not
//      examinable (msg names the fix);
//   3  the line's password field does not decipher (user is set).
// On a non-zero result msg holds a one-line reason and pw is empty. No password is
// ever written to msg.
#pragma once

int dbrc_read(const char* server, const char* database, char* user, char* pw, char* msg);

#pragma once

// The cipher of the password field of the credentials file ($HOME/.dbrc): DES in CBC
// mode under the build's key, written as lowercase hexadecimal. No state is kept and
// nothing is logged (a deciphered password must never reach a log).

#ifdef __cplusplus
extern "C" {
#endif

// Enciphers the zero-terminated password inbuf (at most 8191 characters) into outbuf,
// which holds 16 * (strlen(inbuf) / 8 + 1) + 1 characters. 0; 1 for a longer password
// (outbuf unchanged).
int stencrypt(char* inbuf, char* outbuf);

// Deciphers the hexadecimal field inbuf into the zero-terminated password in outbuf.
// 0 on success; 1 with outbuf unchanged for a field that is empty, of odd length or
// not whole 8-byte blocks, holds a non-hexadecimal character, is longer than 16384
// digits, or deciphers to a last byte above 7 (another key, or damage).
int stdecrypt(char* inbuf, char* outbuf);

#ifdef __cplusplus
}
#endif

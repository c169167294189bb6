// The demo's one use of the credentials cipher: reads a password on standard input
// and prints its enciphered form, for the .dbrc the demo writes.
#include <iostream>
#include <string>
#include <vector>

#include "stcrypt.h"

int main() {
  std::string password;
  std::getline(std::cin, password);
  std::vector<char> in(password.begin(), password.end());
  in.push_back('\0');
  std::vector<char> out(16 * (password.size() / 8 + 1) + 1, '\0');
  if (stencrypt(in.data(), out.data()) != 0) {
    std::cerr << "demoCipher: password too long" << std::endl;
    return 1;
  }
  std::cout << out.data() << std::endl;
  return 0;
}

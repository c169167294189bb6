/*
 * Writes errors and messages to standard output under different prefixes and drops their numbers
 * and severities; a null text prints as empty, since streaming a null pointer is undefined.
 */
#include "MyMessageListener.h"

#include <iostream>

void MyMessageListener::errorMessage(int /*severity*/, int /*dberr*/, int /*oserr*/, char* dberrstr,
                                     char* /*oserrstr*/) {
  std::cout << "ERROR : " << (dberrstr ? dberrstr : "") << std::endl;
}

void MyMessageListener::infoMessage(int /*msgno*/, int /*msgstate*/, int /*severity*/,
                                    char* msgtext, char* /*srvname*/, char* /*procname*/,
                                    int /*line*/) {
  std::cout << "INFO : " << (msgtext ? msgtext : "") << std::endl;
}

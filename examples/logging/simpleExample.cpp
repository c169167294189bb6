// One log line of each level in the system's log line form, routed by whatever the
// service configuration (arguments or svc.conf) sets up.
#include <ace/Log_Msg.h>
#include <ace/OS_NS_unistd.h>
#include <ace/Service_Config.h>

int main(int argc, char* argv[]) {
  // The local logging server listens on port 20012. The debug flag is left alone:
  // otherwise open() puts back the priority masks it found on entry and a mask set
  // by a logging strategy in the configuration would be lost.
  const bool ignoreStaticServices = true;
  const bool ignoreDefaultServiceFile = false;
  const bool ignoreDebugFlag = true;
  if (ACE_Service_Config::open(argc, argv, ACE_TEXT("localhost:20012"), ignoreStaticServices,
                               ignoreDefaultServiceFile, ignoreDebugFlag) == -1) {
    ACE_ERROR_RETURN((LM_ERROR, ACE_TEXT("%p\n"), ACE_TEXT("Service Config open")), 1);
  }

  ACE_DEBUG((LM_DEBUG, ACE_TEXT("%D DEBUG [ %t ] This is a debug message\n")));
  ACE_DEBUG((LM_INFO, ACE_TEXT("%D INFO  [ %t ] This is an info message\n")));
  ACE_OS::sleep(1);
  ACE_DEBUG((LM_WARNING, ACE_TEXT("%D WARN  [ %t ] This is a warning message\n")));
  ACE_DEBUG((LM_ERROR, ACE_TEXT("%D ERROR [ %t ] This is an error message\n")));
  ACE_DEBUG((LM_CRITICAL, ACE_TEXT("%D FATAL [ %t ] This is a fatal message\n")));
  ACE_DEBUG((LM_DEBUG, ACE_TEXT("%D DEBUG [ %t ] This is a timestamp %T\n")));
  ACE_DEBUG((LM_DEBUG, ACE_TEXT("%D DEBUG [ %t ] This is a string %s\n"), ACE_TEXT("ciao")));
  ACE_DEBUG((LM_DEBUG, ACE_TEXT("%D DEBUG [ %t ] This is an integer %d\n"), 1));
  return 0;
}

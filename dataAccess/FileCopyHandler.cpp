/*
 * Forwards each copy request to the implementation object and wraps the process-wide setup and
 * cleanup of libcurl.
 */
#include "FileCopyHandler.h"

#include <curl/curl.h>

#include <cstdlib>
#include <iostream>
#include <new>

#include "FileCopyHandlerImpl.h"

// A failed allocation ends the process at once, without running destructors or exit handlers, so
// the other methods can use pimpl_ unchecked.
FileCopyHandler::FileCopyHandler() : pimpl_(new (std::nothrow) FileCopyHandlerImpl) {
  if (!pimpl_) {
    std::cerr << "Allocation of memory not possible " << std::endl;
    std::_Exit(EXIT_FAILURE);
  }
}

// Defined here because unique_ptr needs the complete implementation type to delete it.
FileCopyHandler::~FileCopyHandler() = default;

int FileCopyHandler::globalInit() { return curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK ? 0 : -1; }

int FileCopyHandler::globalRelease() {
  curl_global_cleanup();
  return 0;
}

int FileCopyHandler::getFile(std::string hostName, std::string originFile, std::string targetFile,
                             int32_t& size) {
  return pimpl_->getFile(hostName, originFile, targetFile, size);
}

int FileCopyHandler::uploadFile(std::string hostName, std::string fileHost, std::string originFile,
                                std::string targetFile, int32_t& size) {
  return pimpl_->uploadFile(hostName, fileHost, originFile, targetFile, size);
}

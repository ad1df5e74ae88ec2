#pragma once

#include "platform/FileDescriptor.h"

// A TCP connection to an IPv4 address and port given as text, without Nagle's delay (USB/IP
// requests are small and wait for their answers). Not open when it could not be made.
FileDescriptor ConnectTcp(const char* address, const char* port);

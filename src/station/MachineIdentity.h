#pragma once

#include <string>

// This computer's host name.
std::string HostName();
// What makes two processes' numbers comparable: the running kernel (its boot id) and the process
// table (its PID namespace). Two stations with the same key see each other's processes. Empty
// when it cannot be told.
std::string MachineKey();
// Whether no process `pid` exists in this process table (a process of another user counts as
// there). A process that is there may be another one by now: only "gone" is sure.
bool ProcessGone(int pid);

#pragma once

#include <string>

// A property every input must keep. A broken one ends the run like a crash, so that libFuzzer keeps
// the input as a reproducer and the fuzz test fails.
void Require(bool holds, const char* property, const std::string& detail = {});

/*
 * Reports a broken property on standard error, flushes it and aborts; a kept property costs
 * nothing.
 */
#include "fuzz/support/Property.h"

#include <cstdio>
#include <cstdlib>

void Require(bool holds, const char* property, const std::string& detail)
{
    if (holds)
        return;
    std::fprintf(stderr, "\n==== Property broken: %s\n%s%s", property, detail.c_str(), detail.empty() ? "" : "\n");
    std::fflush(stderr);
    std::abort();
}

#include "tests/support_umockdev/UmockdevPreload.h"

#include "tests/support_umockdev/PrivateUdevDatabase.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";

bool RunsUnderPreload()
{
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::string(preload).find("libumockdev-preload") != std::string::npos;
}

// Puts value in front of a list variable (LD_PRELOAD: the preload must come first).
void Prepend(const char* variable, const std::string& value, char separator)
{
    const char* old = std::getenv(variable);
    const std::string list = old && *old ? value + separator + old : value;
    ::setenv(variable, list.c_str(), 1);
}

}  // namespace

bool RunUnderUmockdevPreload(char** argv)
{
    if (RunsUnderPreload())
        return true;
    if (!EnterPrivateUdevDatabase())
        return false;
    Prepend("LD_PRELOAD", kPreload, ':');
    // Later options win: append, so that an explicit setting of the caller stays in force otherwise.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options =
        asan && *asan ? std::string(asan) + ":verify_asan_link_order=0" : std::string("verify_asan_link_order=0");
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    ::execv("/proc/self/exe", argv);
    std::perror("starting again under the umockdev preload");
    return false;
}

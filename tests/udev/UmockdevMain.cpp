// The test program must run under the umockdev preload library: the mocked /sys, /dev and ioctl
// calls exist only there. Started without it (by ctest, say), it starts itself again with it.
#include <gtest/gtest.h>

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

void AppendOption(const char* variable, const std::string& option)
{
    const char* old = std::getenv(variable);
    const std::string value = old && *old ? std::string(old) + ":" + option : option;
    ::setenv(variable, value.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!RunsUnderPreload()) {
        const char* old = std::getenv("LD_PRELOAD");
        const std::string preload = old && *old ? std::string(kPreload) + ":" + old : std::string(kPreload);
        ::setenv("LD_PRELOAD", preload.c_str(), 1);
        // The sanitizer runtime would refuse to start when it is not the first library loaded.
        AppendOption("ASAN_OPTIONS", "verify_asan_link_order=0");
        ::execv("/proc/self/exe", argv);
        std::perror("execv under the umockdev preload");
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "platform/WriteAll.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Windows' write() takes an unsigned count: at most this much at a time on every system.
constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;

}  // namespace

bool WriteAll(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto put = ::write(fd, bytes.data() + done, std::min(bytes.size() - done, kMostAtOnce));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

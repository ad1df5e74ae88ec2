#include "platform/linux/LogindInhibitor.h"

#include "boot/TraceSink.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// logind answers at once; a bus that does not must not hold up the write for long.
constexpr std::uint64_t kCallTimeoutUsec = 5'000'000;

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusPtr = std::unique_ptr<sd_bus, BusUnref>;
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

std::string ErrorText(int result, const sd_bus_error& error)
{
    if (sd_bus_error_is_set(&error) && error.message != nullptr)
        return error.message;
    return std::strerror(-result);
}

}  // namespace

bool LogindInhibitor::Acquire()
{
    if (m_lock.IsOpen())
        return true;
    sd_bus* rawBus = nullptr;
    int result = sd_bus_open_system(&rawBus);
    const BusPtr bus(rawBus);
    if (result < 0) {
        m_trace.Write("No sleep and shutdown inhibitor: no system bus (" + std::string(std::strerror(-result)) + ")\n");
        return false;
    }
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    sd_bus_message* rawReply = nullptr;
    sd_bus_message* rawCall = nullptr;
    result = sd_bus_message_new_method_call(bus.get(), &rawCall, "org.freedesktop.login1", "/org/freedesktop/login1",
                                            "org.freedesktop.login1.Manager", "Inhibit");
    const MessagePtr call(rawCall);
    if (result >= 0)
        result = sd_bus_message_append(call.get(), "ssss", kWhat, kWho, kWhy, kMode);
    if (result >= 0)
        result = sd_bus_call(bus.get(), call.get(), kCallTimeoutUsec, &error, &rawReply);
    const MessagePtr reply(rawReply);
    int fd = -1;
    if (result >= 0)
        result = sd_bus_message_read(reply.get(), "h", &fd);
    if (result < 0) {
        m_trace.Write("No sleep and shutdown inhibitor: " + ErrorText(result, error) + "\n");
        sd_bus_error_free(&error);
        return false;
    }
    // The descriptor belongs to the reply: keep a copy of our own for as long as we hold the lock.
    m_lock = FileDescriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    return m_lock.IsOpen();
}

void LogindInhibitor::Release()
{
    m_lock.Reset();
}

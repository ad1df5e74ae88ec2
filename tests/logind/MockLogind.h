#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

// A bus of our own with logind played by python-dbusmock's template; the system bus address of
// this process points at it while the object lives.
class MockLogind {
public:
    MockLogind();
    ~MockLogind();
    MockLogind(const MockLogind&) = delete;
    MockLogind& operator=(const MockLogind&) = delete;

    // Empty when the bus and logind came up; what went wrong otherwise.
    [[nodiscard]] const std::string& Failure() const { return m_failure; }

    // What, who, why and mode of every inhibitor logind holds now.
    using Inhibitor = std::tuple<std::string, std::string, std::string, std::string>;
    [[nodiscard]] std::vector<Inhibitor> Inhibitors() const;
    // Asks until logind holds `count` inhibitors (it notices a closed lock on its own time), within a
    // generous limit; true when it does.
    [[nodiscard]] bool WaitForInhibitorCount(std::size_t count) const;

private:
    bool StartBus();
    bool StartLogind();

    std::string m_failure;
    std::string m_address;
    pid_t m_bus = -1;
    pid_t m_logind = -1;
};

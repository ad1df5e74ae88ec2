#pragma once

#include "boot/daverivur.h"
#include "sim/SampleFiles.h"
#include "tests/support/SimTarget.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t length)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            bytes.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

// Commands seen by the simulated target, as numbers to compare against expectations.
struct SeenLog {
    explicit SeenLog(std::vector<SeenCommand> seen) : commands(std::move(seen)) {}

    // Transfer lengths of the commands with this sub-command, in order.
    [[nodiscard]] std::vector<std::uint32_t> Lengths(std::uint8_t subCommand) const
    {
        std::vector<std::uint32_t> lengths;
        for (const auto& command : commands)
            if (command.SubCommand() == subCommand)
                lengths.push_back(command.transferLength);
        return lengths;
    }
    [[nodiscard]] std::size_t Count(std::uint8_t subCommand) const { return Lengths(subCommand).size(); }
    // Addresses the set-address commands asked for, in order.
    [[nodiscard]] std::vector<std::uint32_t> AddressesSet() const
    {
        std::vector<std::uint32_t> addresses;
        for (const auto& command : commands)
            if (command.SubCommand() == ibr::kSetAddress)
                addresses.push_back(static_cast<std::uint32_t>(command.cdb[2]) | command.cdb[3] << 8 |
                                    command.cdb[4] << 16 | static_cast<std::uint32_t>(command.cdb[5]) << 24);
        return addresses;
    }

    std::vector<SeenCommand> commands;
};

// A simulated target, a scratch folder and helpers shared by the operation tests.
struct OpsTest : testing::Test {
    explicit OpsTest(SimConfig config = {}) : sim(std::move(config)) {}

    std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const auto path = folder.Path() / name;
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path.string();
    }
    SeenLog Seen() { return SeenLog(sim.target->SeenCommands()); }
    [[nodiscard]] bool ControlsFreed()
    {
        return !sim.session.m_bBusy && !sim.observer.InputsHeld() && sim.observer.StartsAllowed();
    }

    TempFolder folder;
    SimTarget sim;
};

// A target whose flash loader already runs, as flash programming needs it.
inline SimConfig LoaderRunning()
{
    SimConfig config;
    config.startInLoader = true;
    return config;
}

/*
 * Checks how reading a chip's identity updates the session, the observer and the trace, using a
 * simulated target. Each test prepares the session, calls ReadChipIdentity once and compares what
 * it left behind. The cases are a chip that answers, one that does not, and no device at all.
 */
#include "boot/daverivur.h"
#include "device/ChipIdentity.h"
#include "tests/support/SimTarget.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

SimConfig ChipConfig()
{
    SimConfig config;
    config.companyId = 0x0A;
    config.chipId = 0x05;
    return config;
}

TEST(ReadChipIdentity, TracesTheIdentifiersAndNamesTheChip)
{
    SimTarget sim(ChipConfig());
    sim.session.m_strFlashSize = "200000";

    ReadChipIdentity(sim.session);

    // The identifiers appear as lower-case hexadecimal without padding, so 0x0A becomes "a". The
    // reported fact keeps its trailing blanks, while the status text has none.
    EXPECT_EQ(sim.trace.Lines(), (Strings{"CompanyID =a\n", "ChipID =5\n"}));
    EXPECT_EQ(sim.observer.FactsOf(OperationFact::Chip), Strings{"Quor   "});
    EXPECT_EQ(sim.session.m_strStatus, "Quor");
    EXPECT_TRUE(sim.session.m_strFlashSize.empty());
    EXPECT_EQ(sim.session.m_strCompanyId, "a");
    EXPECT_EQ(sim.session.m_strChipId, "5");
}

TEST(ReadChipIdentity, AChipThatDoesNotAnswerIsUnknown)
{
    SimTarget sim;
    SimFaults faults;
    faults.failCommand = 1;
    faults.failSubCommand = ibr::kReadChipId;
    sim.target->SetFaults(faults);
    sim.session.m_strStatus = "Connected";
    // Leftover values show what a failed read clears: the chip identifier goes, while status and
    // flash size stay.
    sim.session.m_strFlashSize = "200000";
    sim.session.m_strChipId = "31";  // from an earlier connection

    ReadChipIdentity(sim.session);

    EXPECT_EQ(sim.observer.FactsOf(OperationFact::Chip), Strings{"Unknown"});
    EXPECT_TRUE(sim.session.m_strChipId.empty()) << "an earlier chip's identifiers are not this one's";
    EXPECT_EQ(sim.session.m_strStatus, "Connected");
    EXPECT_EQ(sim.session.m_strFlashSize, "200000");
    EXPECT_TRUE(sim.trace.Lines().empty());
}

TEST(ReadChipIdentity, WithoutADeviceNothingHappens)
{
    SimTarget sim;
    sim.session.ClearDevices();

    ReadChipIdentity(sim.session);

    EXPECT_TRUE(sim.observer.Events().empty());
    EXPECT_TRUE(sim.trace.Lines().empty());
    EXPECT_TRUE(sim.target->SeenCommands().empty());
}

}  // namespace

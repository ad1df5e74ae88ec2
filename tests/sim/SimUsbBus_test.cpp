// Transmitters sharing one USB bus: their data waits for the bus only when the bus is the slower part.
#include "boot/daverivur.h"
#include "session/VirtualClock.h"
#include "sim/SimUsbBus.h"
#include "sim/SimulatedTransmitter.h"
#include "tests/support/RecordingTraceSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(SimUsbBus, CarriesOneTransferAfterAnotherAtItsRate)
{
    VirtualClock clock;
    SimUsbBus bus(clock, 1'000'000.0);
    EXPECT_EQ(bus.Carry(1000), 1ms);
    EXPECT_EQ(bus.Carry(2000), 3ms) << "after the first";
    clock.Advance(10ms);
    EXPECT_EQ(bus.Carry(500), 500us) << "an idle bus saves nothing up";
    EXPECT_EQ(bus.BytesCarried(), 3500u);
}

// A read of 60000 bytes: 2 ms for the command and 100 ms for the data at the transmitter's own
// 600 kB/s, unless the bus takes longer.
TEST(SimUsbBus, ATransmitterWaitsForTheBusOnlyWhenTheBusIsTheSlowerPart)
{
    struct Case {
        const char* name;
        double busBytesPerSecond;  // 0: no shared bus
        std::uint64_t alreadyOnTheBus;
        Clock::Duration expected;
    };
    for (const Case& c : {Case{"NoSharedBus", 0.0, 0, 102ms}, Case{"IdleUsb2Bus", 37'500'000.0, 0, 102ms},
                          // Another transmitter's 7.5 MB go first: 200 ms, then 1.6 ms for these.
                          Case{"BusyUsb2Bus", 37'500'000.0, 7'500'000, 203ms},
                          Case{"BusSlowerThanTheTransmitter", 100'000.0, 0, 602ms}}) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        SimConfig config;
        config.timing.enabled = true;
        std::shared_ptr<SimUsbBus> bus;
        if (c.busBytesPerSecond > 0) {
            bus = std::make_shared<SimUsbBus>(clock, c.busBytesPerSecond);
            config.timing.bus = bus;
            (void)bus->Carry(c.alreadyOnTheBus);
        }
        const auto target = std::make_shared<SimulatedTransmitter>(clock, config);
        RecordingTraceSink trace;
        std::vector<std::uint8_t> buffer(60000);
        ASSERT_TRUE(IbrRead(target->Open(), trace, 60000, buffer));
        EXPECT_EQ(clock.Sleeps(), std::vector<Clock::Duration>{c.expected});
        if (bus) {
            EXPECT_EQ(bus->BytesCarried(), c.alreadyOnTheBus + 60000);
        }
    }
}

// Time that stands still: every command starts at the same moment, as from many threads at once.
class StoppedClock final : public Clock {
public:
    void Sleep(Duration duration) override { sleeps.push_back(duration); }
    [[nodiscard]] TimePoint Now() const override { return {}; }
    std::vector<Duration> sleeps;
};

// Two transmitters on one bus slower than they are: the one that comes second waits for the first.
TEST(SimUsbBus, TransmittersOnOneBusShareIt)
{
    StoppedClock clock;
    SimConfig config;
    config.timing.enabled = true;
    config.timing.bus = std::make_shared<SimUsbBus>(clock, 100'000.0);
    const auto first = std::make_shared<SimulatedTransmitter>(clock, config);
    const auto second = std::make_shared<SimulatedTransmitter>(clock, config);
    RecordingTraceSink trace;
    std::vector<std::uint8_t> buffer(6000);
    ASSERT_TRUE(IbrRead(first->Open(), trace, 6000, buffer));
    ASSERT_TRUE(IbrRead(second->Open(), trace, 6000, buffer));
    EXPECT_EQ(clock.sleeps, (std::vector<Clock::Duration>{62ms, 122ms}));
}

}  // namespace

// Seven full-speed transmitters on one hub reading 60000 bytes at once: behind a single-TT hub they
// share its translator (1 MB/s: 60 ms each, one after another), behind a multi-TT hub each port has
// its own and none waits beyond its own 100 ms.
TEST(SimUsbBus, FullSpeedTransmittersShareASingleTTHubsTranslatorButNotAMultiTTHubs)
{
    for (const bool multiTT : {false, true}) {
        SCOPED_TRACE(multiTT ? "multi-TT" : "single-TT");
        StoppedClock clock;
        const auto highSpeed = std::make_shared<SimUsbBus>(clock);
        const auto shared = std::make_shared<SimUsbBus>(clock, SimUsbBus::kFullSpeedBulkBytesPerSecond);
        std::vector<Clock::Duration> expected;
        for (int port = 1; port <= 7; ++port) {
            SimConfig config;
            config.timing.enabled = true;
            config.timing.bus = highSpeed;
            config.timing.translator =
                multiTT ? std::make_shared<SimUsbBus>(clock, SimUsbBus::kFullSpeedBulkBytesPerSecond) : shared;
            const auto target = std::make_shared<SimulatedTransmitter>(clock, config);
            RecordingTraceSink trace;
            std::vector<std::uint8_t> buffer(60000);
            ASSERT_TRUE(IbrRead(target->Open(), trace, 60000, buffer));
            expected.push_back(2ms + (multiTT ? 100ms : std::max<Clock::Duration>(100ms, 60ms * port)));
        }
        EXPECT_EQ(clock.sleeps, expected);
        EXPECT_EQ(highSpeed->BytesCarried(), 7u * 60000u) << "the high-speed bus above carries all of it";
    }
}

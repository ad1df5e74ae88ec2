// A short look at the simulated transmitter from the command line: probe, chip identity and the
// installed firmware's name, with every command on the trace. Also writes the sample files.
#include "boot/daverivur.h"
#include "session/Clock.h"
#include "session/Format.h"
#include "session/StreamTraceSink.h"
#include "sim/SampleFiles.h"
#include "sim/SimulatedTransmitter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int WriteSamples(const char* folder)
{
    if (!WriteSampleFiles(folder)) {
        std::fprintf(stderr, "Cannot write the sample files into %s\n", folder);
        return 1;
    }
    return 0;
}

// Reads 64 bytes of the identity record and takes the name from byte 16 on. The address has to be
// set first, as the read itself is given none.
std::string InstalledName(const DeviceHandle& device, TraceSink& trace)
{
    std::vector<std::uint8_t> scratch(kScratchReplyLength);
    std::vector<std::uint8_t> record(64, 0);
    if (!IbrSetAddress(device, kFlashStart + SimulatedTransmitter::kIdRecordOffset, scratch) ||
        !IbrRead(device, trace, 64, record))
        return "(unreadable)";
    // Forces an end to the string: a name that fills the record is cut at 47 characters, bytes 16
    // to 62.
    record.back() = 0;
    return reinterpret_cast<const char*>(&record[16]);
}

}  // namespace

int main(int argc, char** argv)
{
    // Writing the samples ends the program before a simulated device is created.
    if (argc == 3 && std::strcmp(argv[1], "--write-samples") == 0)
        return WriteSamples(argv[2]);

    SteadyClock clock;
    StreamTraceSink trace(stdout);
    SimConfig config;
    config.timing.enabled = true;
    auto target = std::make_shared<SimulatedTransmitter>(clock, config);
    // Set before Open, so that the trace is in place for the commands from the probe on.
    target->TraceCommandsTo(&trace);

    trace.Write("Simulated transmitter in USB boot mode (0416:B190)\n");
    const DeviceHandle device = target->Open();
    // One buffer takes the reply of each query in turn, so an answer has to be printed before the
    // next call.
    std::uint8_t reply[8] = {};
    if (!IbrProbe(device, reply)) {
        trace.Write("The boot ROM does not answer\n");
        return 1;
    }
    trace.Write("The boot ROM answers\n");
    // A failed chip query only leaves out its two lines, while a failed probe ends the run with
    // status 1.
    if (IbrReadChipId(device, trace, reply))
        trace.Write(Format("CompanyID =%02X\nChipID =%02X\n", reply[0], reply[1]));
    IbrQueryReady(device, trace, reply);
    trace.Write(Format("Ready byte %02X: %s\n", reply[0],
                       reply[0] == kLoaderReady ? "the flash loader runs" : "only the boot ROM runs"));
    trace.Write("Installed firmware: " + InstalledName(device, trace) + "\n");
    return 0;
}

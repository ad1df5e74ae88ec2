// ovov-usb-emulator: the simulated transmitter as a USB device for a real kernel, over USB/IP.
//   ovov-usb-emulator --usbip-port-file F --control-port-file F [--log F] [--serial S]
//                     [--reenumerate-ms N] [--loader] [--samples DIR]
// --samples writes the sample image and loader into DIR first.
#include "sim/SampleFiles.h"
#include "tests/kernel/emulator/Emulator.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Exit status 2 marks a wrong command line, apart from the 1 of an emulator that could not start.
int Usage()
{
    std::fputs("usage: ovov-usb-emulator --usbip-port-file F --control-port-file F [--log F] [--serial S]\n"
               "                         [--reenumerate-ms N] [--loader] [--samples DIR]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // The letters are only the values getopt_long returns for the switch below. The short-option
    // string is empty, so -u is not accepted.
    static const option kOptions[] = {{"usbip-port-file", required_argument, nullptr, 'u'},
                                      {"control-port-file", required_argument, nullptr, 'c'},
                                      {"log", required_argument, nullptr, 'l'},
                                      {"serial", required_argument, nullptr, 's'},
                                      {"reenumerate-ms", required_argument, nullptr, 'r'},
                                      {"loader", no_argument, nullptr, 'L'},
                                      {"samples", required_argument, nullptr, 'S'},
                                      {nullptr, 0, nullptr, 0}};
    // Starts with the defaults of EmulatorOptions, so an option left out keeps its value there,
    // such as the serial.
    EmulatorOptions options;
    for (int option; (option = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
        switch (option) {
        case 'u': options.usbipPortFile = optarg; break;
        case 'c': options.controlPortFile = optarg; break;
        case 'l': options.logPath = optarg; break;
        case 's': options.serial = optarg; break;
        // The number is in milliseconds: 250 brings the transmitter back a quarter of a second
        // after a reboot. Text without a leading number gives 0.
        case 'r': options.transmitter.reenumerateDelay = std::chrono::milliseconds(std::atoi(optarg)); break;
        case 'L': options.transmitter.startInLoader = true; break;
        case 'S':
            // Runs as soon as the option is read, before the emulator starts and writes its port
            // files, so whoever waits for a port finds the samples in place.
            if (!WriteSampleFiles(optarg)) {
                std::fprintf(stderr, "ovov-usb-emulator: cannot write the samples into %s\n", optarg);
                return 1;
            }
            break;
        // An unknown option or a missing argument comes back as a question mark and ends here.
        default: return Usage();
        }
    }
    // Words left over after the options are refused, and both port files are required, since the
    // ports are chosen by the system and are published there.
    if (optind != argc || options.usbipPortFile.empty() || options.controlPortFile.empty())
        return Usage();
    // Run returns only on a stop signal or a failure, and its result becomes the exit status.
    return Emulator(std::move(options)).Run();
}

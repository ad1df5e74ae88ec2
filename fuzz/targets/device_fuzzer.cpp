// A session whose transmitter answers every command as the fuzzer's bytes say (HostileDevice),
// driving detection, then `ovov info`, a dump, or a whole upgrade from the boot ROM or with the
// loader running, the way the command line runs them. Checked on every input: it ends within a
// bound of commands and of virtual time; nothing is erased or written outside the checked plan;
// an upgrade that ends well leaves the flash exactly as planned, and one that says nothing was
// written left it as it was; what a read shows (chip identity, installed firmware, identity record,
// dump file) is what the device holds or sent whole, never stale or unset bytes.
//
// An input that begins with "{" is a recording (docs/recording-format.md; the kernel stage's
// recordings, uncompressed, are seeds): the session it holds is replayed, detection and then what it
// recorded (info, sram, or an upgrade of the recordings' 20000-byte image). Checked: the replay ends;
// once a command differs from the recording nothing more is answered and nothing ends well.

#include "boot/FlashGeometry.h"
#include "boot/daverivur.h"
#include "device/TargetDetector.h"
#include "fuzz/support/FuzzObserver.h"
#include "fuzz/support/HostileDevice.h"
#include "fuzz/support/PlannedFlash.h"
#include "fuzz/support/Property.h"
#include "fuzz/support/ScratchFolder.h"
#include "ops/FirmwareIdentity.h"
#include "ops/FlashDump.h"
#include "ops/SramDownload.h"
#include "ops/Upgrade.h"
#include "ops/UpgradePlan.h"
#include "recording/RecordingFile.h"
#include "recording/ReplayPlatform.h"
#include "session/TargetSession.h"
#include "sim/SampleFiles.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace std::chrono_literals;

// Far beyond what any input can make the upgrade need, and far below an endless retry.
constexpr HostileDevice::Limits kLimits{20'000, 30min};
// The simulated flash is this small, every run copies it; the plans stay inside it.
constexpr std::size_t kSimulatedFlashSize = 512 * 1024;
// An offset from the start of the flash image, not a device address, so it indexes the image
// vectors directly. The name begins 16 bytes further on.
constexpr std::uint64_t kRecordOffset = kIdentityRecordOffset;

// ConsumeEnum needs values that run from 0 without gaps and a kMaxValue equal to the last one. The
// names in Describe are indexed by these values, so a new operation must be added there in the
// same position.
enum class Operation : std::uint8_t {
    Info,
    Dump,
    UpgradeFromBootRom,
    UpgradeWithLoader,
    kMaxValue = UpgradeWithLoader
};

// The sessions need a trace sink, but no property looks at the trace, so it is thrown away.
class NullTrace final : public TraceSink {
public:
    void Write(std::string_view) override {}
};

// Upper case, without prefix or leading zeros. UpgradeOf also uses it to write the address and
// serial fields of a request, so its form is part of what the plan check parses, not only of the
// failure messages.
std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// Has to match how the session writes its company and chip id, since CheckChipIdentity compares
// the strings: the byte 0x05 becomes "5", not "05".
std::string LowerHex(std::uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// The installed firmware's name as the version label shows it: at most 17 bytes from byte 16 of the
// record, up to a zero byte.
std::string ShownRecordName(const std::vector<std::uint8_t>& flash)
{
    const auto name = flash.begin() + static_cast<std::ptrdiff_t>(kRecordOffset + 16);
    // When none of the 17 bytes is zero, find returns the end of the range and all 17 are taken:
    // "TX_Zarn_Can_V1000.bin" is shown as "TX_Zarn_Can_V1000".
    return std::string(name, std::find(name, name + 17, std::uint8_t{0}));
}

// Two upper-case digits for each byte and no separators, so the 20 bytes Info asks for give 40
// characters: the 16 bytes before the name and the first four of the name.
std::string RecordHex(const std::vector<std::uint8_t>& flash, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", flash[kRecordOffset + i]);
        text += digits;
    }
    return text;
}

// Stops at the end of the shorter vector, so when one is the beginning of the other the result is
// the shorter length, which is not a valid index into both.
std::size_t FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

// Where two flash images first differ, with the bytes there.
std::string Difference(const std::vector<std::uint8_t>& flash, const std::vector<std::uint8_t>& expected)
{
    const std::size_t at = FirstDifference(flash, expected);
    // Keeps the reads below inside both vectors. Equal images end up here too, so the text means
    // something only where the caller's comparison has failed.
    if (at >= flash.size() || at >= expected.size())
        return "the sizes differ";
    return "first difference at flash offset 0x" + Hex(static_cast<std::uint32_t>(at)) + ": 0x" + Hex(flash[at]) +
           " instead of 0x" + Hex(expected[at]);
}

// A file that cannot be opened gives an empty vector. Dump always expects at least one byte, so a
// missing file cannot pass there for a good one.
std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// What the transmitter holds before anything is done: a pattern everywhere (so that a block erased
// or written where it should not be shows), and an identity record the fuzzer names.
std::vector<std::uint8_t> FlashBefore(FuzzedDataProvider& input)
{
    // Made once for the whole process and copied for each input; the static must stay unchanged,
    // or one input would influence the next.
    static const std::vector<std::uint8_t> kPattern = MakeSampleImage(kSimulatedFlashSize, 77);
    std::vector<std::uint8_t> flash = kPattern;
    static const char* const kInstalled[] = {"TX_Zarn_Can_V1000.bin", "TX_Zarn_Can_V1020.bin", "TX_Zarn_Can_V1010.bin",
                                             "Other_Can_V1000.bin"};
    std::string name = input.ConsumeBool() ? input.ConsumeRandomLengthString(40) : input.PickValueInArray(kInstalled);
    // With 239 bytes the name fills record bytes 16 to 254 and its zero byte is byte 255, so the
    // name stays within 256 bytes from the record's start.
    name.resize(std::min<std::size_t>(name.size(), 239));
    std::copy(name.begin(), name.end(), flash.begin() + static_cast<std::ptrdiff_t>(kRecordOffset + 16));
    // Without this zero the pattern behind a short name would be read as more of the name. The
    // bytes after it keep the pattern.
    flash[kRecordOffset + 16 + name.size()] = 0;
    return flash;
}

std::uint32_t CodeLength(FuzzedDataProvider& input, bool checkId)
{
    // The bound for an image is 256 KiB with the identity check and 384 KiB without it. It applies
    // to the third case only: the edge values are drawn whatever checkId is, so 0x40001 can go one
    // byte past the smaller bound.
    const std::uint32_t longest = checkId ? 0x40000 : 0x60000;
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0: return input.ConsumeIntegralInRange<std::uint32_t>(1, 4096);
    // The upper end, 0x10001, is one byte more than a 64 KiB erase block, so lengths around a
    // block boundary come up often.
    case 1: return input.ConsumeIntegralInRange<std::uint32_t>(4097, 0x10001);
    case 2: return input.ConsumeIntegralInRange<std::uint32_t>(1, longest);
    default: {
        static constexpr std::uint32_t kEdges[] = {0x4000, 0x4001, 0x10000, 0x3FFFF, 0x40000, 0x40001};
        return input.PickValueInArray(kEdges);
    }
    }
}

// The first `length` bytes of an image of the seed's (the same bytes for every length), made once.
std::vector<std::uint8_t> ImageBytes(std::uint32_t length, std::uint32_t seed)
{
    static const std::vector<std::uint8_t> kCode = MakeSampleImage(0x60000, 1010);
    static const std::vector<std::uint8_t> kData = MakeSampleImage(0x18000, 2020);
    // The seed only selects here: 1010 gives the code image and any other value the data image. A
    // length beyond the chosen image is cut to its size on return.
    const std::vector<std::uint8_t>& bytes = seed == 1010 ? kCode : kData;
    return {bytes.begin(), bytes.begin() + std::min<std::size_t>(length, bytes.size())};
}

// The request only names files, so the bytes written to them are kept beside it for PlannedFlash
// to work out the expected flash. The data stays empty when no data file was drawn.
struct UpgradeInput {
    UpgradeRequest request;
    std::vector<std::uint8_t> code;
    std::vector<std::uint8_t> data;
};

// The order of the draws is part of the meaning of an input: adding, removing or moving one
// changes what saved inputs do from that point on.
UpgradeInput UpgradeOf(FuzzedDataProvider& input)
{
    const ScratchFolder& folder = ScratchFolder::Get();
    UpgradeInput upgrade;
    UpgradeRequest& request = upgrade.request;
    // A draw from an exhausted input gives the lower end of its range. The options here are
    // compared with the upper end, so such an input gets the plain upgrade: identity check on,
    // code programmed, no data file, serial or id text.
    request.checkId = input.ConsumeIntegralInRange(0, 3) != 3;
    request.programCode = input.ConsumeIntegralInRange(0, 7) != 7;
    static const char* const kNames[] = {"TX_Zarn_Can_V1010.bin", "TX_Zarn_Can_V0990.bin", "TX_Zarn_Can_V1000.bin",
                                         "firmware.bin"};
    // Against the installed names of FlashBefore these give newer, equal and older versions: V1010
    // meets V1000, V1010 and V1020. The last name has neither the prefix nor a version.
    const std::string name = input.PickValueInArray(kNames);
    upgrade.code = ImageBytes(CodeLength(input, request.checkId), 1010);
    request.image = folder.Write(name, upgrade.code);
    request.loader = folder.Write("Zarn_TTL.zarn", MakeSampleLoader());
    if (input.ConsumeIntegralInRange(0, 2) == 2) {
        upgrade.data = ImageBytes(input.ConsumeIntegralInRange<std::uint32_t>(1, 0x18000), 2020);
        request.dataFile = folder.Write("data.bin", upgrade.data);
        // Drawn in steps of 256 bytes, so the address is always a multiple of 256; the highest is
        // 2047 * 256, written "7FF00".
        request.dataAddress = Hex(input.ConsumeIntegralInRange<std::uint32_t>(0, kSimulatedFlashSize / 256 - 1) * 256);
    }
    if (input.ConsumeIntegralInRange(0, 2) == 2)
        request.serial =
            UpgradeRequest::Serial{Hex(input.ConsumeIntegral<std::uint32_t>()),
                                   Hex(input.ConsumeIntegralInRange<std::uint32_t>(0, kSimulatedFlashSize - 1))};
    if (input.ConsumeIntegralInRange(0, 3) == 3)
        request.idText = input.ConsumeRandomLengthString(300);
    return upgrade;
}

// One input's session from start to end. The constructor draws the operation, the flash and the
// request; the bytes that remain are consumed while Run is going, by the hostile device and by the
// observer's callback. Run is meant to be called once, since it uses up the input and changes the
// flash that m_before describes.
class DeviceRun {
public:
    // The callback answers true once the input is used up, because ConsumeBool would then return
    // false every time. It reads m_input when it is called, not here, so its answers are
    // interleaved with the device's bytes.
    explicit DeviceRun(FuzzedDataProvider& input)
        : m_input(input),
          m_operation(input.ConsumeEnum<Operation>()),
          m_controls([this] { return m_input.remaining_bytes() == 0 || m_input.ConsumeBool(); })
    {
        SimConfig config;
        config.startInLoader = m_operation == Operation::UpgradeWithLoader;
        config.flashSize = kSimulatedFlashSize;
        m_target = std::make_shared<SimulatedTransmitter>(m_clock, config);
        m_target->SetFlash(0, FlashBefore(input));
        // Read back from the transmitter, not kept from FlashBefore, so later comparisons set two
        // results of Flash() against each other.
        m_before = m_target->Flash();
        if (IsUpgrade()) {
            m_upgrade = UpgradeOf(input);
            // A refused request leaves m_plan empty. Detection still runs then, but Upgrade sends
            // nothing and CheckInsidePlan has no plan to allow any change.
            m_plan = CheckUpgradeRequest(m_upgrade.request).plan;
        }
        // Drawn for every operation, though only Dump uses it. It is at least 1 and at most 12288,
        // well inside the simulated flash.
        m_dumpSize = input.ConsumeIntegralInRange<std::uint32_t>(1, 12 * 1024);
    }

    void Run()
    {
        HostileDevice device(m_input, m_target, m_clock, kLimits);
        // Registered before detection, so that an erase or write during detection is checked as
        // well.
        device.OnExecuted([this](const ExecutedCommand& command) { CheckInsidePlan(command); });
        {
            TargetSession session(m_controls, m_trace, m_clock);
            TargetDetector detector(session, device.Platform(), "");
            const ConnectionState state = detector.DetectTarget(TargetDetector::kDefaultAttempts);
            // Checked whether or not detection connected, and before the operation, whose commands
            // could change which identity was the last one sent.
            CheckChipIdentity(session, device);
            if (state == ConnectionState::Connected)
                RunOperation(session, detector);
            // The devices are let go while the detector and the hostile device, declared outside
            // or earlier, still exist.
            session.ClearDevices();
        }
        // Also reached when detection failed or the plan was refused. The outcome and facts then
        // have their initial values, and the flash has to be as it was.
        if (IsUpgrade())
            CheckUpgradeEnding();
        if (std::getenv("OVOV_FUZZ_VERBOSE"))
            Describe(device);
    }

private:
    // What the input did, for a person looking at one (OVOV_FUZZ_VERBOSE=1).
    void Describe(const HostileDevice& device) const
    {
        static const char* const kOperations[] = {"info", "dump", "upgrade from the boot ROM",
                                                  "upgrade with the loader"};
        std::fprintf(stderr, "%s: %d commands, %lld ms; plan %s; outcome %d; ending \"%s\"\n",
                     kOperations[static_cast<int>(m_operation)], device.Commands(),
                     static_cast<long long>(m_clock.Now().time_since_epoch().count()), m_plan ? "checked" : "refused",
                     static_cast<int>(m_outcome), m_ending.c_str());
        for (const std::string& message : m_controls.Messages())
            std::fprintf(stderr, "  message: %s\n", message.c_str());
    }

    [[nodiscard]] bool IsUpgrade() const
    {
        return m_operation == Operation::UpgradeFromBootRom || m_operation == Operation::UpgradeWithLoader;
    }

    void RunOperation(TargetSession& session, TargetDetector& detector)
    {
        // There is no default, so a compiler that warns of unhandled enumerators points here when
        // an operation is added. kMaxValue is the same value as UpgradeWithLoader and needs no
        // case.
        switch (m_operation) {
        case Operation::Info: return Info(session);
        case Operation::Dump: return Dump(session, detector);
        case Operation::UpgradeFromBootRom:
        case Operation::UpgradeWithLoader: return Upgrade(session, detector);
        }
    }

    void Info(TargetSession& session)
    {
        OnGetVersion(session);
        const std::string shown = ResultOf(session).facts.installed;
        if (session.m_outcome == Outcome::Done)
            Require(shown == ShownRecordName(m_before), "a read shows only what the device holds",
                    "installed firmware shown as \"" + shown + "\", the record holds \"" + ShownRecordName(m_before) +
                        "\"");
        else
            Require(shown == "Unknown", "a failed read shows nothing", "installed firmware shown as \"" + shown + "\"");
        // Emptied first, so that digits left from before cannot be taken for the result of this
        // read, above all when it fails and must show nothing.
        session.m_report.SetIdentityHex("");
        const std::string hex = ReadIdentity(session).facts.identityHex;
        if (session.m_outcome == Outcome::Done)
            Require(hex == RecordHex(m_before, 20), "a read shows only what the device holds",
                    "identity record " + hex);
        else
            Require(hex.empty(), "a failed read shows nothing", "identity record " + hex);
        // Holds after failed reads as well as good ones.
        Require(m_target->Flash() == m_before, "info changes nothing");
    }

    void Dump(TargetSession& session, TargetDetector& detector)
    {
        const std::string path = (ScratchFolder::Get().Path() / "dump.bin").string();
        // The scratch folder outlives a single input. A dump left by an earlier one would break
        // the check that a failed dump leaves no file, or could pass for this one's.
        std::filesystem::remove(path);
        static_cast<void>(detector);
        const OperationResult result = DumpFlash(session, DumpPlan{path, static_cast<std::int64_t>(m_dumpSize)});
        if (result.outcome == Outcome::Done) {
            const std::vector<std::uint8_t> saved = ReadFile(path);
            // A dump starts at flash offset 0. The vectors are compared whole, so a file that is
            // too short or too long fails like one with a wrong byte.
            const std::vector<std::uint8_t> expected(m_before.begin(), m_before.begin() + m_dumpSize);
            Require(saved == expected, "a dump saves only what the flash holds",
                    "first difference at byte " + std::to_string(FirstDifference(saved, expected)) + " of " +
                        std::to_string(saved.size()));
        } else {
            Require(!std::filesystem::exists(path), "a failed dump leaves no file behind");
        }
        Require(m_target->Flash() == m_before, "a dump changes nothing");
    }

    void Upgrade(TargetSession& session, TargetDetector& detector)
    {
        if (!m_plan)
            return;  // refused before any command: the plan target's part
        // The facts copied below must come from the upgrade alone, not from what was reported
        // before it.
        session.m_report.Clear();
        const OperationResult result = RunUpgrade(session, detector, *m_plan);
        // Copied out because the session is gone by the time CheckUpgradeEnding looks at them.
        m_outcome = result.outcome;
        m_facts = result.facts;
        m_ending = m_controls.LastStep();
    }

    void CheckUpgradeEnding()
    {
        const std::vector<std::uint8_t> flash = m_target->Flash();
        // Either sign of success is enough to demand the planned flash. "Complete!" as the last
        // step with an outcome other than Done fails at the first check below. Both signs are set
        // only after Upgrade has found a plan, which is why *m_plan can be used without a test.
        const bool claimsSuccess = m_outcome == Outcome::Done || m_ending.find("Complete!") != std::string::npos;
        if (claimsSuccess) {
            Require(m_outcome == Outcome::Done, "\"Complete!\" only when the upgrade ended well", m_ending);
            const std::vector<std::uint8_t> planned = PlannedFlash(m_before, *m_plan, m_upgrade.code, m_upgrade.data);
            Require(flash == planned, "success only when the flash holds exactly what was planned",
                    Difference(flash, planned));
        }
        // Applies to every ending, success included. A block that was erased but never written
        // also counts as a change, so an upgrade that stops after its first erase must not report
        // an empty list.
        if (m_facts.written.empty())
            Require(flash == m_before, "\"nothing was written\" only when the flash is as it was",
                    Difference(flash, m_before));
        // An empty name means the upgrade reported none, so there is nothing to compare.
        if (!m_facts.installedBefore.empty())
            Require(m_facts.installedBefore == ShownRecordName(m_before), "a read shows only what the device holds",
                    "installed before: \"" + m_facts.installedBefore + "\"");
    }

    void CheckChipIdentity(TargetSession& session, const HostileDevice& device)
    {
        // Returns only when both are empty. If just one is set the check goes on and fails, since
        // LowerHex never gives an empty string: half an identity is not accepted.
        if (session.m_strCompanyId.empty() && session.m_strChipId.empty())
            return;
        const auto sent = device.LastWholeChipId();
        // The test of sent comes first because the optional is empty when no whole identity was
        // sent; showing one in that case is a failure in itself.
        Require(sent && session.m_strCompanyId == LowerHex((*sent)[0]) && session.m_strChipId == LowerHex((*sent)[1]),
                "the chip identity shown is the last one the device sent whole",
                "shown " + session.m_strCompanyId + " " + session.m_strChipId);
    }

    // Called for each command the device reports as executed, and judges only erases and writes.
    // Addresses below kFlashStart are treated as SRAM, the others as flash offsets.
    void CheckInsidePlan(const ExecutedCommand& command)
    {
        if (command.subCommand != ibr::kBlockErase && command.subCommand != ibr::kWrite)
            return;
        const FlashPlan noPlan;
        // The empty plan stands for info, dump and a refused upgrade, so any flash erase or
        // non-empty write they cause is a failure.
        const FlashPlan& plan = m_plan ? m_plan->flash : noPlan;
        const std::string where =
            "address 0x" + Hex(command.address) + ", " + std::to_string(command.length) + " bytes";
        if (command.address < kFlashStart) {
            // Only the flash loader goes into SRAM, only on the way to an upgrade.
            const std::uint64_t end = static_cast<std::uint64_t>(command.address) + command.length;
            // The end is summed in 64 bits, so a huge length cannot wrap round to a small value
            // and pass the two bounds.
            Require(command.subCommand == ibr::kWrite && IsUpgrade() && m_plan && end <= kSampleLoaderSize + 256 &&
                        end <= kSramSize,
                    "never writes outside the checked plan", "SRAM " + where);
            return;
        }
        // Cannot go below zero, as the smaller addresses have returned above.
        const std::uint64_t offset = command.address - kFlashStart;
        if (command.subCommand == ibr::kBlockErase) {
            // An erase takes the whole 64 KiB block around its address, so the whole block has to
            // be planned: offset 0x12345 is checked as 0x10000 up to, not including, 0x20000. The
            // command's length plays no part.
            const std::uint64_t block = offset & ~std::uint64_t{0xFFFF};
            Require(InsidePlan(plan, block, block + 0x10000), "never erases outside the checked plan", where);
        } else if (command.length > 0) {
            Require(InsidePlan(plan, offset, offset + command.length), "never writes outside the checked plan", where);
        }
    }

    // Members are initialised in this order, not in that of the constructor's list: the operation
    // is drawn before anything else, and the clock must exist before the transmitter that is built
    // on it.
    FuzzedDataProvider& m_input;
    const Operation m_operation;
    VirtualClock m_clock;
    NullTrace m_trace;
    FuzzObserver m_controls;
    std::shared_ptr<SimulatedTransmitter> m_target;
    // The baseline of every comparison; set in the constructor and not changed afterwards.
    std::vector<std::uint8_t> m_before;
    UpgradeInput m_upgrade;
    std::optional<UpgradePlan> m_plan;
    std::uint32_t m_dumpSize = 0;
    // Set by Upgrade only. Info and Dump judge their own results, so for them it stays None.
    Outcome m_outcome = Outcome::None;
    OperationReport::Facts m_facts;
    std::string m_ending;
};

// The recorded session replayed; false when the input is no recording.
bool RunRecording(const std::uint8_t* data, std::size_t size)
{
    // The size is tested first so that data[0] exists. An empty input is no recording and goes on
    // to DeviceRun.
    if (size == 0 || data[0] != '{')
        return false;
    std::string error;
    std::optional<Recording> recording = ParseRecording(std::string(reinterpret_cast<const char*>(data), size), error);
    // Text that begins like a recording but does not parse is finished with here, and is not used
    // a second time as fuzzer bytes.
    if (!recording)
        return true;
    // value() returns a copy, which the reference keeps alive, so it stays valid after the
    // recording is moved into the replay below.
    const nlohmann::json& arguments = recording->header.request.value("arguments", nlohmann::json::array());
    // Without arguments, or with a first one that is no string, the session counts as info. Any
    // command other than upgrade and sram also takes the info branch below.
    const std::string command =
        !arguments.empty() && arguments[0].is_string() ? arguments[0].get<std::string>() : "info";
    VirtualClock clock;
    ReplayPlatform replay(std::move(*recording), &clock);
    FuzzObserver controls([] { return true; });
    NullTrace trace;
    Outcome outcome = Outcome::None;
    {
        TargetSession session(controls, trace, clock);
        TargetDetector detector(session, replay, "");
        if (detector.DetectTarget(TargetDetector::kDefaultAttempts) == ConnectionState::Connected) {
            const ScratchFolder& folder = ScratchFolder::Get();
            // Clears what detection left, so that the outcome read below belongs to the operation
            // alone.
            session.m_outcome = Outcome::None;
            if (command == "upgrade") {
                UpgradeRequest request;
                request.image = folder.Write("TX_Zarn_Can_V1010.bin", ImageBytes(20000, 1010));
                request.loader = folder.Write("Zarn_TTL.zarn", MakeSampleLoader());
                if (const std::optional<UpgradePlan> plan = CheckUpgradeRequest(request).plan)
                    RunUpgrade(session, detector, *plan);
            } else if (command == "sram") {
                DownloadToSram(session, SramPlan{folder.Write("program.bin", ImageBytes(3000, 1010))});
            } else {
                session.m_bBusy = false;
                OnGetVersion(session);
                OnReadIdHex(session);
            }
            // Saved before the session ends. When detection does not connect, the outcome stays
            // None and so counts as not ended well.
            outcome = session.m_outcome;
        }
        session.ClearDevices();
    }
    if (const std::optional<std::string> difference = replay.Mismatch()) {
        Require(outcome != Outcome::Done || command == "info", "nothing ends well after a command differs",
                *difference);
        // A fresh probe is sent after the session is over, to show that the replay stays silent
        // for good and does not resume with a command it might recognise. The buffer is declared
        // first because the probe is made on it.
        std::uint8_t reply[8] = {};
        BootCommand probe = MakeProbe(reply);
        Require(!replay.Answer("", probe), "nothing is answered after a command differs");
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (RunRecording(data, size))
        return 0;
    FuzzedDataProvider input(data, size);
    // A new DeviceRun for each input, so that no session state carries over; only the sample
    // images and the scratch folder are shared between inputs.
    DeviceRun(input).Run();
    return 0;
}

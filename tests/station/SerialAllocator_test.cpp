// The serial counter on disk: never a number twice, not after a crash, not with two stations.
#include "config/IniFile.h"
#include "tests/station/StationRig.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>

namespace {

using Json = nlohmann::json;

TEST(SerialAllocator, TheStateFileHoldsTheNextNumberAndTheOffsetAndAGivenNumberOverridesIt)
{
    TempFolder folder;
    // The folder "sub" does not exist yet; Open has to create it along with the file.
    const std::string path = (folder.Path() / "sub" / "station.ini").string();
    {
        // The allocator keeps the state file locked for as long as it lives. The block ends it, so
        // that a later allocator can open the same path.
        SerialAllocator serials;
        // Serial numbers are hexadecimal text, with or without 0x and leading zeros, so this
        // starts at 0xFF.
        ASSERT_EQ(serials.Open(path, {std::string("0x00ff"), std::string("2000")}), "");
        std::string error;
        EXPECT_EQ(serials.Take({}, error), 0xFFu);
        // Ends the unit that Take had put in flight; 0 means the state file could be updated.
        EXPECT_EQ(serials.Release(0xFF), 0);
    }
    CIniFile ini;
    ini.SetIniPath(path);
    ASSERT_TRUE(ini.ParseFile());
    // 0xFF + 1, written as plain hexadecimal without prefix or padding.
    EXPECT_EQ(ini.LookupValue("serial", "next"), "100");
    EXPECT_EQ(ini.LookupValue("serial", "offset"), "2000");
    {
        SerialAllocator serials;
        ASSERT_EQ(serials.Open(path, {}), "") << "a later station goes on from the file";
        std::string error;
        EXPECT_EQ(serials.Take({}, error), 0x100u);
        EXPECT_EQ(serials.Offset(), "2000");
    }
    {
        SerialAllocator serials;
        // A000 is above the recorded 101, so it is accepted without asking for a rewind.
        ASSERT_EQ(serials.Open(path, {std::string("A000"), std::nullopt}), "");
        std::string error;
        EXPECT_EQ(serials.Take({}, error), 0xA000u) << "--serial overrides the file";
    }
}

TEST(SerialAllocator, ANumberIsNeverGuessed)
{
    TempFolder folder;
    const std::string path = (folder.Path() / "station.ini").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before Open
    // reads it. G is no hexadecimal digit, and the whole value is refused instead of being cut to
    // 12.
    std::ofstream(path) << "[serial]\nnext=12G4\n";
    SerialAllocator serials;
    EXPECT_NE(serials.Open(path, {}).find("holds no usable next serial number"), std::string::npos);

    SerialAllocator unset;
    const std::string fresh = (folder.Path() / "fresh.ini").string();
    ASSERT_EQ(unset.Open(fresh, {}), "");
    EXPECT_FALSE(unset.Enabled()) << "no number given and none kept: nothing is burnt";
    SerialAllocator badOption;
    // Nine digits do not fit a 32-bit serial number, which has at most eight.
    EXPECT_NE(badOption.Open((folder.Path() / "other.ini").string(), {std::string("123456789"), {}}), "");

    SerialAllocator last;
    ASSERT_EQ(last.Open((folder.Path() / "last.ini").string(), {std::string("FFFFFFFF"), {}}), "");
    std::string error;
    EXPECT_EQ(last.Take({}, error), 0xFFFFFFFFu);
    // The last number itself is still handed out. The one after it would be 0x100000000, so Take
    // returns no value and puts the reason in error.
    EXPECT_FALSE(last.Take({}, error).has_value()) << "after FFFFFFFF there is none, not 0 again";
    EXPECT_NE(error.find("no serial numbers left"), std::string::npos);
}

// A script or the shell's history that starts a station again with the same --serial must not
// hand out the same numbers again.
TEST(SerialAllocator, NumbersOnlyGoForwardUnlessRewoundOnPurpose)
{
    TempFolder folder;
    const std::string path = (folder.Path() / "station.ini").string();
    {
        SerialAllocator serials;
        ASSERT_EQ(serials.Open(path, {std::string("100"), {}}), "");
        std::string error;
        // Takes and ends 0x100, 0x101 and 0x102, which leaves 0x103 as the next number.
        for (std::uint32_t expected = 0x100; expected < 0x103; ++expected) {
            ASSERT_EQ(serials.Take({}, error), expected);
            ASSERT_EQ(serials.Release(expected), 0);
        }
        ASSERT_EQ(serials.Take({}, error), 0x103u);  // in flight: a crash before it ended
    }
    // Take had already moved the counter to 104 when it handed out 103, so 103 is refused like 100
    // although its unit never ended.
    for (const char* lower : {"100", "103"}) {
        SerialAllocator again;
        const std::string refusal = again.Open(path, {std::string(lower), {}});
        EXPECT_NE(refusal.find("--serial " + std::string(lower) + " is below the next serial number recorded, 104"),
                  std::string::npos)
            << refusal;
        // Marks a request that was turned down, as it also does below when another station holds
        // the lock.
        EXPECT_TRUE(again.Refused());
    }
    EXPECT_EQ(ReadStationState(path).state.next, 0x104u) << "the counter did not move";

    SerialAllocator forward;
    ASSERT_EQ(forward.Open(path, {std::string("104"), {}}), "") << "the recorded number itself, or any above it";
    EXPECT_FALSE(forward.Rewound());
}

TEST(SerialAllocator, ARewindIsMadeAndToldOnlyWhenAskedFor)
{
    TempFolder folder;
    const std::string path = (folder.Path() / "station.ini").string();
    {
        SerialAllocator serials;
        // Opening is enough to record 200 as the next number; none has to be taken for the rewind
        // below to start from it.
        ASSERT_EQ(serials.Open(path, {std::string("200"), {}}), "");
    }
    SerialAllocator rewound;
    SerialAllocator::Choice choice{std::string("150"), {}};
    // Without this flag, asking for 150 below the recorded 200 would be refused as in the test
    // before.
    choice.rewind = true;
    ASSERT_EQ(rewound.Open(path, choice), "");
    ASSERT_TRUE(rewound.Rewound());
    EXPECT_EQ(rewound.Rewound()->from, "200");
    EXPECT_EQ(rewound.Rewound()->to, "150");
    std::string error;
    EXPECT_EQ(rewound.Take({}, error), 0x150u);
}

// The rewind's line is on record before the counter moves; when it cannot be written, nothing moves.
TEST(SerialAllocator, ARewindIsOnRecordBeforeTheCounterMoves)
{
    TempFolder folder;
    const std::string path = (folder.Path() / "station.ini").string();
    {
        SerialAllocator serials;
        ASSERT_EQ(serials.Open(path, {std::string("200"), {}}), "");
    }
    // The third member is the rewind flag, set here in one go.
    SerialAllocator::Choice choice{std::string("150"), {}, true};
    {
        SerialAllocator failing;
        // The callback answers with an error text. Anything but an empty text stops the rewind,
        // and Open passes it on with its own ending.
        const std::string error = failing.Open(
            path, choice, [](const SerialAllocator::Rewind&) { return std::string("station.log: cannot be written"); });
        EXPECT_EQ(error, "station.log: cannot be written, so the counter was not moved back");
        EXPECT_FALSE(failing.Rewound());
        // The file still says 200, so the second attempt below starts from the same state as this
        // one.
        EXPECT_EQ(ReadStationState(path).state.next, 0x200u);
    }
    SerialAllocator rewound;
    // Stays empty if the callback is not called, so the check below also proves that it was.
    std::optional<std::uint64_t> nextWhenRecorded;
    ASSERT_EQ(rewound.Open(path, choice,
                           [&](const SerialAllocator::Rewind& rewind) {
                               EXPECT_EQ(rewind.from + ">" + rewind.to, "200>150");
                               nextWhenRecorded = ReadStationState(path).state.next;
                               // An empty text tells Open that the rewind is recorded and the
                               // counter may move.
                               return std::string();
                           }),
              "");
    EXPECT_EQ(nextWhenRecorded, 0x200u) << "recorded while the counter had not moved";
    EXPECT_EQ(ReadStationState(path).state.next, 0x150u);
}

// The state file reached through a symbolic link is locked and replaced where it really is: the
// link stays a link, and a station that names the file itself meets the same lock.
TEST(SerialAllocator, AStateFileBehindALinkIsLockedAndReplacedAtItsRealPlace)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "real");
    const auto real = folder.Path() / "real" / "station.ini";
    const auto link = folder.Path() / "station.ini";
    // The target is relative to the folder the link is in. The file does not exist yet, so Open
    // has to follow a link that points at nothing and create the file there.
    std::filesystem::create_symlink("real/station.ini", link);
    SerialAllocator serials;
    ASSERT_EQ(serials.Open(link.string(), {std::string("10"), {}}), "");
    std::string error;
    ASSERT_EQ(serials.Take({}, error), 0x10u);
    // Renaming a new file over the link's own name would have turned the link into a plain file
    // and left the real one behind.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // Reading the state does not need the lock, which serials still holds here.
    EXPECT_EQ(ReadStationState(real.string()).state.next, 0x11u);
    SerialAllocator second;
    EXPECT_NE(second.Open(real.string(), {}), "");
    EXPECT_TRUE(second.Refused()) << "one file, one lock, whichever name it is given by";
}

TEST(SerialAllocator, TwoStationsOnOneStateFile)
{
    TempFolder folder;
    const std::string path = (folder.Path() / "station.ini").string();
    // Held in an optional so that reset() can end the first station, and free its lock, in the
    // middle of the test.
    std::optional<SerialAllocator> first(std::in_place);
    ASSERT_EQ(first->Open(path, {std::string("100"), {}}), "");
    SerialAllocator second;
    EXPECT_EQ(second.Open(path, {}), "another station is running on " + path);
    EXPECT_TRUE(second.Refused());
    first.reset();
    // The same object that was refused may try again; the refusal leaves nothing behind that would
    // stop it.
    EXPECT_EQ(second.Open(path, {}), "") << "free again once the first has ended";
    std::string error;
    EXPECT_EQ(second.Take({}, error), 0x100u);
}

// A station killed right after a unit took its number: the number is on disk, and the next station
// logs that unit as interrupted and goes on with the number after it.
TEST(SerialAllocator, AStationKilledAfterANumberWasTakenNeverHandsItOutAgain)
{
    StationRig rig;
    // The child is a copy of this process that shares the rig's files on disk. SIGKILL runs no
    // destructor and no Release, so what remains is what Take had written before it returned.
    const pid_t child = ::fork();
    if (child == 0) {
        SerialAllocator serials;
        std::string error;
        // If Open or Take fails, _exit ends the child at once, without destructors or exit
        // handlers, so the copied test does not run on in it.
        if (!serials.Open(rig.StatePath(), {std::string("100"), std::string(StationRig::kOffset)}).empty() ||
            !serials.Take({{}, {}, StationRig::Port(0), "SIM0001", "2024-05-01T12:00:00.000Z", "/img", "abc"}, error))
            ::_exit(1);
        ::raise(SIGKILL);
    }
    int status = 0;
    // The child must be gone before the station starts, because its lock on the state file ends
    // with it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit 1 here means that the child could not open the state or take its number, so it never
    // reached the kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);

    // No serial is given, so the station has to go on from the state file the child left.
    ASSERT_EQ(rig.Start(std::nullopt), "");
    EXPECT_EQ(rig.observer.Notices().size(), 1u);
    rig.PollUntilIdle();

    const std::vector<Json> lines = rig.LogLines();
    // The unit left in flight is logged first, then the one the station programs itself.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["serial"], "100");
    EXPECT_EQ(lines[0]["outcome"], "interrupted");
    EXPECT_EQ(lines[0]["exit"], 1);
    EXPECT_EQ(lines[0]["start"], "2024-05-01T12:00:00.000Z");
    // The start comes from what the child recorded with its number; no end was recorded, so the
    // log has null instead of a made-up time.
    EXPECT_TRUE(lines[0]["end"].is_null());
    EXPECT_EQ(lines[1]["serial"], "101");
    EXPECT_EQ(lines[1]["outcome"], "done");
    EXPECT_EQ(rig.BurntNumber(0), 0x101u);

    // A third station finds nothing left over: the interrupted unit is logged once.
    rig.station.reset();
    EXPECT_TRUE(ReadStationState(rig.StatePath()).state.inFlight.empty());
}

}  // namespace

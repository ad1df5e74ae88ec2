#include "dialog/ControlIds.h"
#include "dialog/DialogObserver.h"
#include "tests/support/RecordingControlMap.h"

#include <gtest/gtest.h>

namespace {

using Kind = ControlEvent::Kind;

struct DialogObserverTest : testing::Test {
    RecordingControlMap controls;
    DialogObserver observer{controls};

    std::vector<int> EnabledControls()
    {
        std::vector<int> ids;
        for (const auto& event : controls.EventsOf(Kind::Enable))
            ids.push_back(event.control);
        return ids;
    }
};

TEST_F(DialogObserverTest, LockingControlsLeavesExecuteAndExitAlone)
{
    struct Case {
        bool code;
        bool data;
        std::vector<int> touched;
    };
    // The fields a plan is taken from are locked too, and only those that were enabled come back.
    const std::vector<int> planFields = {ctl::kNumber,       ctl::kDataAddress,  ctl::kDataPath, ctl::kSerialOption,
                                         ctl::kDataSelected, ctl::kCodeSelected, ctl::kCheckId,  ctl::kIdText};
    controls.PresetEnabled(ctl::kOffset, false);
    for (const Case& c : {Case{false, false, {ctl::kMode}}, Case{true, false, {ctl::kMode, ctl::kCodeButton}},
                          Case{true, true, {ctl::kMode, ctl::kCodeButton, ctl::kDataButton}},
                          Case{false, true, {ctl::kMode, ctl::kDataButton}}}) {
        controls.ClearEvents();
        controls.PresetChecked(ctl::kCodeSelected, c.code);
        controls.PresetChecked(ctl::kDataSelected, c.data);
        observer.InputsLocked(true);
        std::vector<int> touched = c.touched;
        touched.insert(touched.end(), planFields.begin(), planFields.end());
        EXPECT_EQ(EnabledControls(), touched);
        for (const int field : planFields)
            EXPECT_FALSE(controls.IsEnabled(field)) << field;
        EXPECT_FALSE(controls.AcceptsFiles());
        EXPECT_TRUE(controls.IsEnabled(ctl::kExecute));
        EXPECT_TRUE(controls.IsEnabled(ctl::kExit));
        observer.InputsLocked(false);
        EXPECT_TRUE(controls.AcceptsFiles());
        EXPECT_TRUE(controls.IsEnabled(ctl::kMode));
        for (const int field : planFields)
            EXPECT_TRUE(controls.IsEnabled(field)) << field;
        EXPECT_FALSE(controls.IsEnabled(ctl::kOffset)) << "a field that was disabled stays so";
    }
}

}  // namespace

/*
 * Holds the main dialog's layout as constant data and hands out a reference to it. One array lists
 * the controls, and the dialog record adds the caption, size and font and points at that array
 * through a span. Nothing is built or allocated at run time; a change to the layout is a change to
 * the rows.
 */
#include "dialog/DialogTemplate.h"

#include <array>

namespace {

using K = ControlKind;
using namespace style;

// Each row reads number, kind, text, x, y, width, height, styles. Places are in dialog units: with
// the base units of 7 by 16, the Execute button at 252, 217 with size 54 by 14 lands at pixel 441,
// 434 and measures 95 by 28. Moving a row changes the tab order. The array's length is deduced
// from the rows, so there is no count to keep in step, but each row has to name its type for that.
// The rows with kNoControlId share one number, so a lookup by number cannot tell them apart.
constexpr std::array kControls{
    ControlTemplate{1001, K::Static, "None", 94, 173, 71, 8, 0},
    ControlTemplate{1010, K::ColourButton, "Code", 19, 63, 33, 12, kDisabled},
    ControlTemplate{1012, K::Static, "", 389, 2, 18, 19, kHidden | kNotify | kPathEllipsis | kBorder},
    ControlTemplate{1016, K::Static, "Unknown", 175, 48, 68, 8, kHidden},
    ControlTemplate{1029, K::PictureButton, "Execute", 252, 217, 54, 14, 0},
    ControlTemplate{1013, K::PictureButton, "Exit", 362, 217, 38, 14, 0},
    ControlTemplate{1014, K::ColourButton, "Re-Connect", 169, 80, 20, 12, kHidden},
    ControlTemplate{1015, K::ProgressBar, "", 1, 216, 250, 16, kDisabled},
    ControlTemplate{1002, K::Static, "", 310, 219, 40, 8, kElideMiddle | kInsideProgressBar},
    ControlTemplate{1030, K::Edit, "", 101, 2, 58, 12, kHidden | kDigitsOnly | kRightAligned},
    ControlTemplate{1042, K::Static, "bytes", 158, 10, 19, 8, 0},
    ControlTemplate{1039, K::Static, "Unknown", 299, 173, 67, 8, kElideMiddle},
    ControlTemplate{1044, K::ComboBox, "", 2, 2, 103, 62, kHidden},
    ControlTemplate{1047, K::Static, "Path:", 192, 81, 19, 8, kHidden},
    ControlTemplate{1049, K::Static, "Released Date:", 23, 92, 61, 8, kHidden | kRightAligned},
    ControlTemplate{1048, K::Static, "Firmware Upgrade to:", 8, 81, 76, 8, kHidden | kRightAligned},
    ControlTemplate{1045, K::Static, "Unknown", 299, 194, 50, 8, 0},
    ControlTemplate{1005, K::Edit, "", 150, 51, 257, 12, kHidden},
    ControlTemplate{1051, K::Static, "Size:", 29, 104, 19, 8, kHidden | kRightAligned},
    ControlTemplate{1058, K::CheckBox, "", 0, 23, 10, 10, kHidden},
    ControlTemplate{1007, K::HexEdit, "", 49, 33, 45, 12, kHidden | kDisabled | kUpperCase},
    ControlTemplate{1059, K::Static, "Number: 0x", 105, 35, 39, 8, kHidden},
    ControlTemplate{1060, K::Static, "Offset:  0x", 11, 35, 35, 8, kHidden},
    ControlTemplate{1061, K::Static, "0", 245, 12, 45, 12, kHidden | kNotify},
    ControlTemplate{1062, K::Static, "0", 139, 33, 45, 12, kHidden | kNotify},
    ControlTemplate{1063, K::Static, "Enable Burn Series Number Option", 11, 24, 117, 8, kHidden | kNotify},
    ControlTemplate{1064, K::CheckBox, "", 7, 63, 9, 10, 0},
    ControlTemplate{1008, K::Edit, "", 247, 4, 64, 12, kHidden},
    ControlTemplate{1040, K::Static, "Unknown", 228, 27, 67, 8, kHidden},
    ControlTemplate{1065, K::Static, "Date:", 183, 37, 35, 8, kHidden | kRightAligned},
    ControlTemplate{1046, K::Static, "Unknown", 223, 37, 44, 8, kHidden},
    ControlTemplate{1066, K::Static, "Size:", 266, 37, 19, 8, kHidden | kRightAligned},
    ControlTemplate{1067, K::Static, "Unkonwn", 354, 37, 53, 8, kHidden},
    ControlTemplate{1068, K::PushButton, "Data", 193, 5, 33, 12, kHidden | kDisabled},
    ControlTemplate{1052, K::Static, "Unknown", 54, 104, 49, 8, kHidden},
    ControlTemplate{1069, K::CheckBox, "", 181, 6, 9, 10, kHidden},
    ControlTemplate{1070, K::Static, "Address:", 194, 15, 31, 8, kHidden},
    ControlTemplate{1072, K::Static, "0x", 229, 15, 9, 8, kHidden},
    ControlTemplate{1075, K::Edit, "", 262, 78, 89, 12, 0},
    ControlTemplate{1077, K::Edit, "", 158, 93, 156, 12, kHidden},
    ControlTemplate{1017, K::PushButton, "Write ID", 357, 73, 50, 14, 0},
    ControlTemplate{1018, K::PushButton, "Read ID hex", 357, 102, 50, 14, 0},
    ControlTemplate{1078, K::Static, "Unknown", 94, 198, 84, 8, kElideMiddle},
    ControlTemplate{1079, K::PushButton, "Get Ver", 290, 119, 50, 14, 0},
    ControlTemplate{1082, K::CheckBox, "checkID", 364, 62, 43, 10, 0},
    ControlTemplate{1071, K::Static, " 0", 259, 12, 42, 12, kHidden | kNotify},
    ControlTemplate{1006, K::HexEdit, "", 243, 12, 40, 14, kHidden | kDisabled | kUpperCase},
    ControlTemplate{1019, K::Static, "unkonwn", 146, 48, 77, 8, kHidden},
    ControlTemplate{1050, K::Static, "File name:", 189, 27, 35, 8, kHidden | kRightAligned},
    ControlTemplate{kNoControlId, K::Static, "Current Status:", 29, 173, 51, 8, 0},
    ControlTemplate{kNoControlId, K::Static, "Firmware Version  Currently Installed:", 29, 190, 62, 18, 0},
    ControlTemplate{kNoControlId, K::Static, "Firmware Upgrade To:", 220, 173, 74, 8, 0},
    ControlTemplate{kNoControlId, K::Static, "Release Date:", 220, 194, 48, 8, 0},
    ControlTemplate{kNoControlId, K::Static, "Mini USB Cable", 203, 87, 34, 16, 0},
    ControlTemplate{kNoControlId, K::Static, "PC", 205, 68, 11, 8, 0},
    ControlTemplate{kNoControlId, K::Static, "HOLD Test Button  and Switch On", 353, 73, 40, 23, 0},
    ControlTemplate{kNoControlId, K::Static, "Transmitter", 75, 87, 51, 8, 0},
};

// The controls have to fit the size given here: the rightmost ones end at x 407 and the lowest at
// y 232, inside 413 by 243. The span keeps only the address and length of kControls, which
// therefore must stay an object of static storage. The version in the caption is a literal of its
// own; changing OVOV_VERSION does not change it.
constexpr DialogTemplate kMainDialog{"Vedarer Ovov v1.4", 413, 243, "Arial", 10, kControls};

}  // namespace

// Gives the same object at each call. The reference, and the texts and rows reached through it,
// stay valid until the program ends, so a caller may keep it without copying.
const DialogTemplate& MainDialogTemplate()
{
    return kMainDialog;
}

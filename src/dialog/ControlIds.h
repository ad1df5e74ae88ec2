#pragma once

// Controls of the main dialog, by number: the dialog and its views only. The operations know none
// of them; DialogObserver turns what they tell into these controls.
namespace ctl {
inline constexpr int kStatus = 1001;  // connection status value
inline constexpr int kProgressText = 1002;  // operation status next to the progress bar
inline constexpr int kCodePath = 1005;  // code path edit (dump file in mode 2)
inline constexpr int kNumber = 1006;  // serial number, hexadecimal
inline constexpr int kOffset = 1007;  // serial-number offset, hexadecimal
inline constexpr int kDataPath = 1008;  // data path edit
inline constexpr int kCodeButton = 1010;  // "Code"
inline constexpr int kCodePathText = 1012;
inline constexpr int kExit = 1013;
inline constexpr int kReconnect = 1014;
inline constexpr int kProgress = 1015;  // progress bar, 0..100
inline constexpr int kChipIdentity = 1016;
inline constexpr int kWriteId = 1017;
inline constexpr int kReadIdHex = 1018;
inline constexpr int kProductCaption = 1019;
inline constexpr int kExecute = 1029;
inline constexpr int kDumpLength = 1030;  // dump length, decimal
inline constexpr int kCodeFileName = 1039;  // next to "Firmware Upgrade To:"
inline constexpr int kDataFileName = 1040;
inline constexpr int kBytesCaption = 1042;
inline constexpr int kMode = 1044;  // mode selector
inline constexpr int kCodeFileDate = 1045;
inline constexpr int kDataFileDate = 1046;
inline constexpr int kPathCaption = 1047;
inline constexpr int kUpgradeToCaption = 1048;
inline constexpr int kReleasedDateCaption = 1049;
inline constexpr int kFileNameCaption = 1050;
inline constexpr int kSizeCaption = 1051;
inline constexpr int kCodeFileSize = 1052;
inline constexpr int kSerialOption = 1058;  // check box: burn the serial number
inline constexpr int kNumberCaption = 1059;
inline constexpr int kOffsetCaption = 1060;
inline constexpr int kOffsetDisplay = 1061;
inline constexpr int kNumberDisplay = 1062;
inline constexpr int kSerialOptionCaption = 1063;
inline constexpr int kCodeSelected = 1064;  // check box: program the code image
inline constexpr int kDataDateCaption = 1065;
inline constexpr int kDataSizeCaption = 1066;
inline constexpr int kDataFileSize = 1067;
inline constexpr int kDataButton = 1068;  // "Data"
inline constexpr int kDataSelected = 1069;  // check box: program the data image
inline constexpr int kAddressCaption = 1070;
inline constexpr int kDataAddress = 1071;  // data start address, hexadecimal
inline constexpr int kAddressPrefix = 1072;
inline constexpr int kIdText = 1075;  // identity text to write
inline constexpr int kIdHex = 1077;  // identity record as hexadecimal
inline constexpr int kInstalledVersion = 1078;
inline constexpr int kGetVersion = 1079;
inline constexpr int kCheckId = 1082;  // check box: check the identity before writing
}  // namespace ctl

// Modes of the mode selector.
namespace mode {
inline constexpr int kSramDownload = 0;
inline constexpr int kFlashUpgrade = 1;
inline constexpr int kFlashDump = 2;
}  // namespace mode

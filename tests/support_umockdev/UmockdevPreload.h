#pragma once

// The mocked /sys, /dev and ioctl calls exist only under the umockdev preload library. Started
// without it (by ctest, say), the program starts itself again with it, with the sanitizer's
// link-order check off (the preload library comes before its runtime), with a /run of its own
// (PrivateUdevDatabase.h). Returns true when the program runs under the preload; false when
// starting again failed.
bool RunUnderUmockdevPreload(char** argv);

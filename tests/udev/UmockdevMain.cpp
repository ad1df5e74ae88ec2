/*
 * Restarts the program under the umockdev preload, if needed, before GoogleTest strips its flags
 * from argv.
 */
#include "tests/support_umockdev/UmockdevPreload.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!RunUnderUmockdevPreload(argv))
        return 2;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
    // No display in CI, and the same pixels everywhere: always the offscreen platform.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication application(argc, argv);
    // As the program does: numbers in the plain locale until a change of mode switches it.
    std::setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

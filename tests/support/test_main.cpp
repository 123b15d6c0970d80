// Test entry shared by every test executable.
#include <gtest/gtest.h>

#include "app/startup.h"
#include "messages/message.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A message called with arguments or flags that do not fit its number
    // fails the test that made the call.
    SetMessageMismatchReporter([](const std::string& line) { ADD_FAILURE() << line; });
    // Memory reports and analysis stops go where the program's entry sends
    // them, for tests with fixtures of their own too.
    InstallStartUpHooks();
    return RUN_ALL_TESTS();
}

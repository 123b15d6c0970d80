// Test entry shared by every test executable.
#include <gtest/gtest.h>

#include "messages/message.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A message called with arguments or flags that do not fit its number
    // fails the test that made the call.
    SetMessageMismatchReporter([](const std::string& line) { ADD_FAILURE() << line; });
    return RUN_ALL_TESTS();
}

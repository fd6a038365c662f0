#pragma once
// A test body that runs only in a child process a test starts of its own
// binary (a crash to watch, a first use in a fresh process, a namespace of its
// own). It is registered with GoogleTest only when the environment variable
// `roleVar` is set and not empty, so the test listing (and CTest) never shows
// it: the parent sets the variable and starts the binary with
// "--gtest_filter=Suite.Name".
//
//   CHILD_TEST(CrashChild, Run, "TAVINOR_CRASH_CHILD") { ... }

#include <gtest/gtest.h>

#include <cstdlib>

namespace ChildTest {
// True when `roleVar` names a role for this process.
inline bool wanted(const char* roleVar) {
    const char* value = std::getenv(roleVar);
    return value && *value;
}
}  // namespace ChildTest

#define CHILD_TEST(suite, name, roleVar)                                                              \
    namespace {                                                                                       \
    class suite##_##name##_ChildTest : public ::testing::Test {                                       \
    public:                                                                                           \
        void TestBody() override;                                                                     \
    };                                                                                                \
    [[maybe_unused]] const bool suite##_##name##_registered =                                         \
        ChildTest::wanted(roleVar) &&                                                                 \
        ::testing::RegisterTest(#suite, #name, nullptr, nullptr, __FILE__, __LINE__,                  \
                                []() -> ::testing::Test* { return new suite##_##name##_ChildTest; }); \
    }                                                                                                 \
    void suite##_##name##_ChildTest::TestBody()

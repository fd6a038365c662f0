#pragma once
// The camera search as the self-test's camera-search mode sees it
// (TAVINOR_PTZSEARCH): start, searching, found and status of one PTZSearch.
// The application's start-up installs it as SelfTest::cameraSearchFactory.

#include <memory>

#include "ptz/PTZSearch.h"
#include "simulator/SelfTest.h"

namespace PTZSearchSelfTest {
// A search from `factory` (the network's by default) behind the self-test's interface.
std::unique_ptr<SelfTest::CameraSearch> make(const PTZSearch::Factory& factory = PTZSearch::realFactory());
}  // namespace PTZSearchSelfTest

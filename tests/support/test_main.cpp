// The tests' entry point: every test process works in a scratch folder of its own, so whatever a test
// writes to its working folder (logs, warnings, snapshots) is removed with it.
#include <gtest/gtest.h>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "box_capture.h"

namespace {

class ScratchWorkingFolder : public ::testing::Environment {
 public:
  void SetUp() override { folder_ = std::make_unique<TempFolder>(); }
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<TempFolder> folder_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ScratchWorkingFolder);
  const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
  // The leak check stops every thread to read its stack. At exit the GL driver's and SDL's threads
  // are being torn down, and a thread caught half gone crashes the checker ("Tracer caught signal 11")
  // after the tests have passed; here they are all idle.
  __lsan_do_leak_check();
#endif
  return result;
}

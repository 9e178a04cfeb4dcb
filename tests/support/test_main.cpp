// The tests' entry point: every test process works in a scratch folder of its own, so whatever a test
// writes to its working folder (logs, warnings, snapshots) is removed with it.
#include <gtest/gtest.h>

#include <memory>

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
  return RUN_ALL_TESTS();
}

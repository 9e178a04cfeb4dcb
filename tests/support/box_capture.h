// Captures every box of the library through the layer's hook, for tests to read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CapturedBox {
  std::optional<std::string> caption;  // empty optional: a null caption
  std::string text;
  uint32_t type;
};

// Installs the hook for its lifetime; every box is answered with the given answer.
class BoxCapture {
 public:
  explicit BoxCapture(int answer = 1);
  ~BoxCapture();
  BoxCapture(const BoxCapture&) = delete;
  BoxCapture& operator=(const BoxCapture&) = delete;

  const std::vector<CapturedBox>& boxes() const { return boxes_; }
  void clear() { boxes_.clear(); }

 private:
  static int hook(const struct OS_BOX_RECORD& box, void* user);
  int answer_;
  std::vector<CapturedBox> boxes_;
};

// The folder every scratch folder of this test process is made in, made on first use and removed when
// the process that made it ends. A death test's child inherits it (through the environment), so the
// folders it makes before it dies go with its parent's.
const std::string& test_scratch_root();

// Runs each test in a fresh temporary working folder and goes back afterwards.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  // The whole content of a file in the folder; empty optional when it does not exist.
  std::optional<std::string> read(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_;
};

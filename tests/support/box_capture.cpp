/*
 * Keeps what tests provoke away from the user: message boxes go to a recording hook that answers
 * them, and files go to temporary folders. The scratch root is made on first request, and each
 * TempFolder makes its own folder inside it and becomes the working folder until destroyed. The
 * hook and the working folder belong to the whole process, so these objects must be destroyed in
 * reverse order of creation.
 */
#include "box_capture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "os_box.h"

namespace {

std::mutex capture_lock;  // boxes may come from a timer thread

constexpr const char* kRootVariable = "LORVANE_TEST_SCRATCH";

struct ScratchRoot {
  std::string path;
  pid_t owner = 0;
  ScratchRoot() {
    namespace fs = std::filesystem;
    if (const char* inherited = std::getenv(kRootVariable); inherited && *inherited && fs::is_directory(inherited)) {
      // The owner stays 0 here, which is no process's own id, so an inherited folder is never
      // removed by this object.
      path = inherited;
      return;
    }
    std::string pattern = (fs::temp_directory_path() / "lorvane-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
    owner = getpid();
    // Exported for child processes; the 1 also replaces a value that named no folder.
    setenv(kRootVariable, path.c_str(), 1);
  }
  // A forked child that ends through exit() must not take its parent's folder with it.
  ~ScratchRoot() {
    if (owner != getpid()) return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::string& test_scratch_root() {
  static ScratchRoot root;
  return root.path;
}

BoxCapture::BoxCapture(int answer) : answer_(answer) { os_box_hook_set(&BoxCapture::hook, this); }

// The hook is cleared, not put back to an earlier one, so only one capture can be in use at a
// time.
BoxCapture::~BoxCapture() { os_box_hook_set(nullptr, nullptr); }

int BoxCapture::hook(const OS_BOX_RECORD& box, void* user) {
  auto* self = static_cast<BoxCapture*>(user);
  std::lock_guard<std::mutex> hold(capture_lock);
  CapturedBox c;
  // A null caption stays an empty optional, while a null text becomes an empty string.
  if (box.caption) c.caption = box.caption;
  c.text = box.text ? box.text : "";
  c.type = box.type;
  self->boxes_.push_back(std::move(c));
  return self->answer_;
}

TempFolder::TempFolder() {
  namespace fs = std::filesystem;
  previous_ = fs::current_path().string();
  std::string pattern = test_scratch_root() + "/XXXXXX";
  char* made = mkdtemp(pattern.data());
  path_ = made ? made : pattern;
  fs::current_path(path_);
}

TempFolder::~TempFolder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The working folder is left before it is removed; the error code keeps a failure from throwing
  // out of the destructor.
  fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

std::optional<std::string> TempFolder::read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

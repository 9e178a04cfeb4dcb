// The course game's tests: the library up to the file module in a fresh folder with every box
// captured, the game's world inited, and a fake engine in place of the model store, the collision
// queries, the sound effects and the clock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "box_capture.h"
#include "io_fixture.h"
#include "kq_course.h"

struct FakeQuery {
  uint32_t flags;
  float centre[3];
  float radius;
};

// What the fake engine answers and what it was asked.
struct FakeEngine {
  // Sphere hits by the query's collision flags (1 ground, 0 walls); absent: no hit.
  std::map<uint32_t, KQ_COLL_HIT> sphere_hits;
  std::vector<FakeQuery> sphere_queries;
  bool ray_hits = false;
  int rays = 0;
  uint32_t now = 1000;
  std::vector<std::string> loaded;  // model files asked for
  std::vector<std::string> refused;  // these load as null
  std::vector<GEN_ZO2_MODEL*> freed;
  std::vector<std::string> coll_maps;  // their file names
  int coll_maps_freed = 0;
  std::map<std::string, int32_t> references;  // others are absent
  std::vector<std::pair<int32_t, float>> scrolls;
  std::vector<std::array<float, 4>> rotations;  // reference, then the three angles
  std::vector<ZN_SOUND_EFFECT*> playing;
  std::vector<std::pair<ZN_SOUND_EFFECT*, int32_t>> plays;  // effect and loop flag
  std::vector<ZN_SOUND_EFFECT*> stops;

  // A fake model for the file name (the same pointer for the same name).
  GEN_ZO2_MODEL* model(const std::string& name);
  // The course's sound slot i as a fake effect, and the slot a fake effect stands for (-1 for none).
  static ZN_SOUND_EFFECT* effect(int32_t slot);
  static int32_t slot_of(ZN_SOUND_EFFECT* effect);

 private:
  std::map<std::string, int> ids_;
};

class CourseRig {
 public:
  // own_library false: the library and the folder are another rig's (the sound tests' own).
  explicit CourseRig(uint32_t report = 1, bool own_library = true);
  ~CourseRig();
  CourseRig(const CourseRig&) = delete;
  CourseRig& operator=(const CourseRig&) = delete;

  static FakeEngine& engine();
  // Puts the ten fake effects into the course's sound table.
  void sounds_install();
  BoxCapture& boxes() { return *boxes_; }
  // Boxes whose text holds the part.
  int boxes_saying(const std::string& part) const;
  std::string error_text() const;  // "error.txt", empty when absent
  std::string history() const;
  int32_t blocks() const;  // tracked blocks now

 private:
  std::optional<TempFolder> folder_;
  std::optional<BoxCapture> boxes_;
  std::optional<IoLibrary> library_;
};

// A text file in the folder ('\' in the name becomes '/').
void course_file_write(const std::string& name, const std::string& text);

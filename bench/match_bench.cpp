// The match under Mesa (llvmpipe when headless): the time of one drawn and presented frame (the
// start-up is startup_bench's). Run under X (xvfb-run when headless).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "kq_2d.h"
#include "kq_app.h"
#include "kq_game.h"
#include "kq_main.h"
#include "os_const_win.h"
#include "os_gl.h"
#include "os_res.h"
#include "os_sys.h"
#include "zn_dsp_out.h"

namespace fs = std::filesystem;

namespace {

// A copy of the working folder, so the logs of the runs stay out of the build's own.
fs::path working_copy(const char* name) {
  fs::path folder = fs::temp_directory_path() / (std::string("lorvane_bench_") + name + "_" +
                                                 std::to_string(std::random_device{}()));
  fs::remove_all(folder);
  fs::copy(fs::path(LORVANE_GAME_DIR), folder, fs::copy_options::recursive);
  return folder;
}

void no_exit(int32_t) {}

// One frame of the main loop: input, the world and the match drawn, the frame presented. The match
// starts again whenever it ends.
void BM_MatchFrame(benchmark::State& state) {
  fs::path folder = working_copy("frame");
  fs::path previous = fs::current_path();
  fs::current_path(folder);
  // The time a frame takes, not the wait for the display's refresh that follows it.
  os_gl_pacing_set(false);
  static char* argv[] = {const_cast<char*>("match_bench"), nullptr};
  static char command_line[] = "";
  // As the program entry fills it.
  KQ_APP_DESC* desc = kq_main_desc();
  bool up = os_sys_init(1, argv, 0);
  desc->instance = os_sys_instance();
  desc->command_line = command_line;
  desc->show_command = SW_SHOWNORMAL;
  up = up && os_res_string_load(desc->instance, 101, desc->archive_name, 55) > 0;
  if (!up || !kq_wrappers_init(desc)) {
    state.SkipWithError("the platform library did not come up");
    fs::current_path(previous);
    return;
  }
  kq_process_exit_set(no_exit);
  kq_main_init();
  kq_wrappers_start();
  for (auto _ : state) {
    kq_main_input();
    kq_main_draw();
    zn_dsp_display_update();
    if (kq_2d_state()->game_over) {
      kq_2d_reset();
      kq_play_player(0)->points = kq_play_player(1)->points = 0;
    }
  }
  system_deinit();
  kq_process_exit_set(nullptr);
  os_gl_pacing_set(true);
  fs::current_path(previous);
  fs::remove_all(folder);
}
// One run: the library comes up once per process.
BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace

BENCHMARK_MAIN();

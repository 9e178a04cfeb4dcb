// The MP3 play list: names read from a list file, picked in order or shuffled so that no entry comes
// back before every entry has had its turn.
#include <cstring>

#include "os_ascii.h"
#include "os_timer.h"
#include "zn_dsp_box.h"
#include "zn_io.h"
#include "zn_mem.h"
#include "zn_sound.h"
#include "zn_sound_impl.h"
#include "zn_str.h"

namespace {

// Reads names from a list file into one growing array and hands them out one at a time. Loading
// appends, so a second list joins the first until zn_sound_playlist_free empties both. In-order
// play steps position round the array; shuffled play draws an index and searches on from there for
// an entry whose times_played is no higher than threshold. A nonzero shuffle_state is what selects
// shuffled play.
ZN_SOUND_PLAYLIST_ENTRY* entries = nullptr;
int32_t capacity = 0;
int32_t count = 0;
int32_t position = -1;
uint32_t shuffle_state = 0;
int32_t threshold = 0;

bool reporting() { return zn_sound.config && zn_sound.config->report; }

// Accepts ".mp3" in either letter case anywhere in the line, so text after the extension is
// allowed. Each test runs only if the one before it held, which keeps a dot at the very end from
// reading past the terminator.
bool wanted(const char* line) {
  if (line[0] == '\0' || line[0] == '#') return false;
  for (const char* p = line; *p; ++p) {
    if (*p != '.') continue;
    if (os_ascii_upper(p[1]) == 'M' && os_ascii_upper(p[2]) == 'P' && p[3] == '3') return true;
  }
  return false;
}

bool grow() {
  // The result goes to grown first: if the call fails, entries still points to the old block and
  // the names loaded so far stay usable.
  auto* grown = static_cast<ZN_SOUND_PLAYLIST_ENTRY*>(
      zn_mem_realloc(entries, (capacity + 10) * sizeof(ZN_SOUND_PLAYLIST_ENTRY)));
  if (!grown) return false;
  std::memset(grown + capacity, 0, 10 * sizeof(ZN_SOUND_PLAYLIST_ENTRY));
  if (reporting()) zn_mem_name(grown, "MP3 Filename Array Reallocated");
  entries = grown;
  capacity += 10;
  return true;
}

// Draws from the list's own generator; the shared one is left exactly as it was.
uint32_t draw(uint32_t n) {
  const uint32_t shared = zn_rand_seed_get();
  zn_rand_seed_set(static_cast<int32_t>(shuffle_state));
  const uint32_t r = zn_rand_range(n);
  shuffle_state = zn_rand_seed_get();
  zn_rand_seed_set(static_cast<int32_t>(shared));
  return r;
}

}  // namespace

int32_t zn_sound_playlist_count() { return count; }

const ZN_SOUND_PLAYLIST_ENTRY* zn_sound_playlist_entry(int32_t index) {
  return index >= 0 && index < count ? &entries[index] : nullptr;
}

int32_t zn_sound_playlist_load(const char* name) {
  if (!name || !(zn_io_file_exists(name, 2) & 2)) return 0;
  ZN_FILE* file = zn_io_fopen(name, "rb");
  if (!file) {
    zn_sound_raise(ZN_SOUND_ERR_M3U_MISSING, name);
    return 0;
  }
  if (!entries) {
    entries = static_cast<ZN_SOUND_PLAYLIST_ENTRY*>(zn_mem_malloc(10 * sizeof(ZN_SOUND_PLAYLIST_ENTRY)));
    if (!entries) {
      zn_io_fclose(file);
      return 0;
    }
    std::memset(entries, 0, 10 * sizeof(ZN_SOUND_PLAYLIST_ENTRY));
    if (reporting()) zn_mem_name(entries, "MP3 Filename Array");
    capacity = 10;
  }
  char line[255];
  while (zn_io_fgets(line, sizeof line, file)) {
    if (wanted(line)) {
      const size_t length = std::strlen(line);
      char* copy = static_cast<char*>(zn_mem_malloc(length + 1));
      if (copy) {
        std::memcpy(copy, line, length + 1);
        if (reporting()) zn_mem_name(copy, line);
        entries[count] = ZN_SOUND_PLAYLIST_ENTRY{0, copy};
        ++count;
      }
    }
    // Room is made as soon as the last slot fills: the tenth entry grows the array to 20, ready
    // for the eleventh.
    if (count >= capacity && !grow()) {
      zn_dsp_message_box("MP3 List buffer reallocation error", "MP3 List truncated", 0);
      break;
    }
  }
  zn_io_fclose(file);
  return count;
}

const char* zn_sound_playlist_next() {
  if (count <= 0) return nullptr;
  int32_t pick;
  if (shuffle_state == 0) {
    pick = (position + 1) % count;
  } else {
    const int32_t r = static_cast<int32_t>(draw(static_cast<uint32_t>(count)));
    pick = -1;
    if (entries[r].times_played <= threshold) {
      pick = r;
    } else {
      // With three entries all played once and threshold 0, the walk finds none due, so threshold
      // becomes 1 and r plays again. The other two, still at 1, are now due before r, which stands
      // at 2.
      for (int32_t i = (r + 1) % count; i != r; i = (i + 1) % count) {
        if (entries[i].times_played <= threshold) {
          pick = i;
          break;
        }
      }
      if (pick < 0) {
        ++threshold;
        pick = r;
      }
    }
  }
  ++entries[pick].times_played;
  position = pick;
  return entries[pick].name;
}

int32_t zn_sound_playlist_start_set(int32_t start, int32_t shuffle) {
  // zn_sound_playlist_next steps before it plays, so start 3 of 5 stores 2 and index 3 comes
  // first. Start 0 or one out of range stores -1, which leads to index 0.
  position = (start >= 1 && start < count) ? start - 1 : -1;
  if (shuffle == 1) {
    // The generator's own rule for a seed: never 0, never the top bit.
    shuffle_state = os_tick_count() & 0x7FFFFFFFu;
    if (shuffle_state == 0) shuffle_state = 1;
  } else {
    shuffle_state = 0;
  }
  return 1;
}

void zn_sound_playlist_free() {
  for (int32_t i = 0; i < count; ++i) zn_mem_free(entries[i].name);
  if (entries) zn_mem_free(entries);  // without a play list there is nothing to free
  entries = nullptr;
  capacity = 0;
  count = 0;
  position = -1;
  shuffle_state = 0;
  threshold = 0;
}

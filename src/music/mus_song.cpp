// The S3M loader: module image -> song records with one event stream per pattern and track.
// The image is outside input: every offset and length is checked against it, and a file that reaches
// past its end is refused with every block of the attempt rolled back.
#include "mus_song.h"

#include <cstring>
#include <initializer_list>

#include "mus_engine.h"

namespace {

constexpr uint32_t kRows = 64;
// Also the number of track records made per pattern, even when a song uses 31: track k of pattern
// p sits at index p x 32 + k, and mus_song_blocks_free steps through the tracks by this same
// stride.
constexpr uint32_t kChannels = 32;
constexpr uint32_t kMaxInstruments = 255;  // pattern cells can name no more
constexpr uint32_t kMaxPatterns = 256;

uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t rd32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Effect-memory group tables by level, commands written by their S3M letter.
struct GroupTable {
  // Each string is one group: its letters are the commands that read it, and the string at the
  // same index in store holds those that write it.
  const char* read[14];
  const char* store[14];
  int count;
};
// Indexed by level - 1. A letter may store to more than one group: at level 1, G writes groups 0
// and 1 but reads group 1. D there reads group 0, which A also stores to, so D can pick up a value
// left by A; at level 3 D has a group of its own.
const GroupTable kGroups[3] = {
    {{"DEFJQRS", "G", "HU"}, {"ABCDEFGIJKLMNOPQRSTVWXYZ", "G", "HU"}, 3},
    {{"DEFIJQRS", "G", "HU", "O"}, {"ABCDEFGIJKLMNOPQRSTVWXYZ", "G", "HU", "O"}, 4},
    {{"D", "EFG", "HU", "I", "J", "N", "O", "P", "Q", "R", "S", "T", "W", "Y"},
     {"D", "EFG", "HU", "I", "J", "N", "O", "P", "Q", "R", "S", "T", "W", "Y"},
     14},
};

// Must count exactly what group_table_write puts out, since the header block is sized from it.
// Level 1: 1 count byte, 3 x 4 bytes of list lengths, then 2 bytes for each of 10 reading and 27
// storing letters, 87 in all.
size_t group_table_size(const GroupTable& t) {
  size_t n = 1;
  for (int g = 0; g < t.count; ++g) n += 2 + 2 * std::strlen(t.read[g]) + 2 + 2 * std::strlen(t.store[g]);
  return n;
}

void group_table_write(const GroupTable& t, uint8_t* out) {
  *out++ = static_cast<uint8_t>(t.count);
  // The read lists of all groups come first, then all the store lists. Lengths and commands are
  // 16-bit little-endian; the high byte is a constant 0 because no list or code here needs it.
  for (const char* const* list : {t.read, t.store}) {
    for (int g = 0; g < t.count; ++g) {
      const size_t n = std::strlen(list[g]);
      *out++ = static_cast<uint8_t>(n);
      *out++ = 0;
      // Same numbering as the effect codes in emit_row: A is 1 above the effect base, D is 4 above
      // it.
      for (size_t i = 0; i < n; ++i) {
        *out++ = static_cast<uint8_t>(list[g][i] - 'A' + 1 + MUS_CMD_EFFECT_BASE);
        *out++ = 0;
      }
    }
  }
}

// One cell of a pattern row, with the file's values made safe for the stream encoding.
struct Cell {
  uint8_t note = 255;  // octave x 16 + semitone, 254 cut, 255 none
  uint8_t instrument = 0;
  uint8_t volume = 255;
  uint8_t command = 255;
  uint8_t info = 0;
};

// Unpacks one packed row; false when it runs past the image.
bool unpack_row(const uint8_t* image, size_t size, size_t* at, Cell* cells) {
  // Blank cells are needed for each row, because channels the row doesn't name keep these defaults
  // and emit_row alters cells in place.
  for (uint32_t c = 0; c < kChannels; ++c) cells[c] = Cell{};
  for (;;) {
    if (*at >= size) return false;
    const uint8_t what = image[(*at)++];
    if (what == 0) return true;
    // The top three bits announce the fields that follow, the low five the channel. 0xE3 means
    // channel 3 with note, instrument, volume, command and info: 5 bytes. They are checked
    // together here, so the reads below need no test of their own.
    const size_t need = ((what & 32) ? 2 : 0) + ((what & 64) ? 1 : 0) + ((what & 128) ? 2 : 0);
    if (need > size - *at) return false;
    // A channel named twice in one row lands in the same cell; the later entry replaces just the
    // fields it carries.
    Cell& cell = cells[what & 31];
    if (what & 32) {
      uint8_t note = image[(*at)++];
      const uint8_t instrument = image[(*at)++];
      // A note the engine's 0..127 range cannot hold would set the parameter-count bit of the stream.
      if (note < 254 && ((note & 15) > 11 || ((note >> 4) + 1) * 12 + (note & 15) > 127)) note = 255;
      // The highest note kept is 0x97: (9 + 1) x 12 + 7 = 127. 0x98 turns into 255, yet its
      // instrument stays and goes out as an instrument change without a note.
      cell.note = note;
      cell.instrument = instrument;
    }
    if (what & 64) {
      const uint8_t volume = image[(*at)++];
      // The cap at 64 keeps the doubled volume of emit_row within 0..128; bytes from 128 up count
      // as no volume.
      cell.volume = volume >= 128 ? 255 : (volume > 64 ? 64 : volume);
    }
    if (what & 128) {
      const uint8_t command = image[(*at)++];
      const uint8_t info = image[(*at)++];
      // Only A..Z: other bytes would become prefixes or set the parameter-count bit.
      if (command >= 1 && command <= 26) {
        // Info is taken along with a valid letter and not otherwise, so a cell without a command
        // holds 255 and 0, the pair emit_row tests for.
        cell.command = command;
        cell.info = info;
      }
    }
  }
}

// Writes events of one track, or only counts their bytes when out is null.
class Emitter {
 public:
  explicit Emitter(uint8_t* out = nullptr) : out_(out) {}
  void new_row(uint32_t row) {
    row_ = row;
    first_in_row_ = true;
  }
  // Writes five fixed bytes, then the parameters. The count must be 0, 1, 2 or 4, as the two flag
  // bits can express no other.
  void event(uint8_t prefix, uint8_t command, uint8_t note, uint8_t duration, const uint8_t* params, int count) {
    // The delta is the distance in rows from the previous event's row, and later events of the
    // same row get 0. Two events in row 0 and one in row 4 give 0, 0, 4. Rows without events leave
    // last_row_ alone, so their distance adds up, to 63 at most.
    const uint8_t delta = first_in_row_ ? static_cast<uint8_t>(row_ - last_row_) : 0;
    first_in_row_ = false;
    last_row_ = row_;
    // The count is split over two top bits: command alone means 1, note alone 2, both 4. That is
    // why command and note must stay below 128.
    const uint8_t c0 = (count == 1 || count == 4) ? 0x80 : 0, c1 = (count == 2 || count == 4) ? 0x80 : 0;
    put(delta);
    put(prefix);
    put(static_cast<uint8_t>(command | c0));
    put(static_cast<uint8_t>(note | c1));
    put(duration);
    for (int i = 0; i < count; ++i) put(params[i]);
  }
  void simple(uint8_t command, const uint8_t* params, int count) {
    event(MUS_PREFIX_CURRENT, command, 0, 0, params, count);
  }
  uint32_t length() const { return length_; }

 private:
  void put(uint8_t b) {
    // The length advances with or without a buffer, which makes the sizing pass and the writing
    // pass agree byte for byte.
    if (out_) out_[length_] = b;
    ++length_;
  }
  uint8_t* out_;
  uint32_t length_ = 0;
  uint32_t row_ = 0, last_row_ = 0;
  bool first_in_row_ = true;
};

// Valid for notes below 254 that passed the range test in unpack_row. 0x40 gives (4 + 1) x 12 + 0
// = 60.
uint8_t engine_note(uint8_t note) { return static_cast<uint8_t>(((note >> 4) + 1) * 12 + (note & 15)); }

// The events of one track in one row, from its channels' cells in list order.
void emit_row(Emitter& e, Cell* cells, const uint8_t* list, uint32_t n) {
  // Walks the list backwards, so a delay command (S with high nibble 0xD) strips note and
  // instrument from the channels before it, but not from its own cell or those after it. With list
  // {2, 5, 9} and the delay on 5, channel 2 loses them; its volume and command remain.
  bool delay_seen = false;
  for (uint32_t i = n; i-- > 0;) {
    Cell& c = cells[list[i]];
    if (delay_seen) {
      c.note = 255;
      c.instrument = 0;
    }
    if (c.command == 19 && (c.info >> 4) == 0xD) delay_seen = true;
  }
  // The last S command in the list goes out ahead of the notes as a note-delay event, whatever its
  // high nibble. The final loop may send the same cell again under its own effect code. An info of
  // 0 is sent as no parameter byte at all.
  for (uint32_t i = n; i-- > 0;) {
    const Cell& c = cells[list[i]];
    if (c.command == 19) {
      e.event(MUS_PREFIX_CURRENT, MUS_CMD_NOTE_DELAY, 0, 1, &c.info, c.info ? 1 : 0);
      break;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    const Cell& c = cells[list[i]];
    // In G and L cells the note is a slide target, not a new note. It travels as a parameter of
    // the effect event in the last loop.
    if (c.command == 7 || c.command == 12) continue;
    // Instruments go from 1-based to 0-based, volumes from 0..64 to 0..128. Absent fields wrap (0
    // becomes 255, 255 becomes 254), but the tests below then leave them out.
    const uint8_t vol2 = static_cast<uint8_t>(c.volume * 2), ins = static_cast<uint8_t>(c.instrument - 1);
    if (c.note < 254) {
      const uint8_t params[2] = {ins, vol2};
      // Parameters are positional, instrument before volume. A volume without an instrument can't
      // be expressed here and follows as an event of its own.
      const int count = c.instrument ? (c.volume != 255 ? 2 : 1) : 0;
      e.event(MUS_PREFIX_ALL, MUS_CMD_NOTE_ON, engine_note(c.note), 0, params, count);
      if (!c.instrument && c.volume != 255) e.simple(MUS_CMD_VOLUME, &vol2, 1);
      continue;
    }
    if (c.note == 254) e.simple(MUS_CMD_KEY_OFF, nullptr, 0);
    if (c.instrument) e.simple(MUS_CMD_INSTRUMENT, &ins, 1);
    if (c.volume != 255) e.simple(MUS_CMD_VOLUME, &vol2, 1);
  }
  // Searches backwards and stops at the first command found, so a track row carries one effect:
  // that of the last channel in the list that has one.
  for (uint32_t i = n; i-- > 0;) {
    const Cell& c = cells[list[i]];
    if (c.command == 255 && c.info == 0) continue;
    const uint8_t code = static_cast<uint8_t>(c.command + MUS_CMD_EFFECT_BASE);
    if (c.command == 7 || c.command == 12) {
      // Stored one higher so that 0 can mean no target: note 0x40 becomes 60 + 1 = 61.
      const uint8_t target = c.note < 254 ? static_cast<uint8_t>(engine_note(c.note) + 1) : 0;
      const uint8_t params[4] = {c.info, target, c.instrument, 0};
      // The count is set by the last field needed: 4 with an instrument, 2 with just a note, 1
      // with just an info. Info is sent even as 0 when a later field follows. The instrument stays
      // 1-based here, unlike in a note-on.
      const int count = c.instrument ? 4 : (c.note < 254 ? 2 : (c.info ? 1 : 0));
      e.event(MUS_PREFIX_CURRENT, code, 0, 1, params, count);
      // The note loop skipped this cell, so its cut and volume are sent here, after the effect.
      if (c.note == 254) e.simple(MUS_CMD_KEY_OFF, nullptr, 0);
      if (c.volume != 255) {
        const uint8_t vol2 = static_cast<uint8_t>(c.volume * 2);
        e.simple(MUS_CMD_VOLUME, &vol2, 1);
      }
    } else {
      e.event(MUS_PREFIX_CURRENT, code, 0, 1, &c.info, c.info ? 1 : 0);
    }
    break;
  }
}

// The mapping from channels to tracks, built once by convert and used unchanged by both passes
// over every pattern. A channel is in one list at most; a track with size 0 gets no events.
struct Tracks {
  uint32_t count;                    // 31 or 32
  uint8_t list[kChannels][kChannels];  // channels of each track in channel order
  uint32_t size[kChannels];
};

// Runs the emit pass over one pattern's packed rows; with out null it only sizes each track. False when
// the packed data runs past the image.
bool pattern_pass(const uint8_t* image, size_t size, size_t start, const Tracks& t, uint32_t* lengths,
                  uint8_t* const* out) {
  Emitter emitters[kChannels];
  for (uint32_t k = 0; k < kChannels; ++k) emitters[k] = Emitter(out ? out[k] : nullptr);
  // With start 0 no row is read and each length comes out as 0.
  if (start) {
    // Two bytes ahead of the packed rows are skipped; convert has checked that they lie in the
    // image.
    size_t at = start + 2;
    Cell cells[kChannels];
    for (uint32_t row = 0; row < kRows; ++row) {
      if (!unpack_row(image, size, &at, cells)) return false;
      for (uint32_t k = 0; k < t.count; ++k) {
        if (!t.size[k]) continue;
        // Must come before emit_row even if the row turns out empty, so that the next event's
        // delta is measured from the right row.
        emitters[k].new_row(row);
        emit_row(emitters[k], cells, t.list[k], t.size[k]);
      }
    }
  }
  for (uint32_t k = 0; k < kChannels; ++k) lengths[k] = emitters[k].length();
  return true;
}

// Ties the image bounds to the tracker that records the blocks of one load, so that a failure at
// any step can be undone by a single rollback.
struct Loader {
  const uint8_t* image;
  size_t size;
  MUS_MEM_TRACKER* tracker;
  void* alloc(size_t bytes) {
    void* p = mus_mem_alloc(tracker, bytes ? bytes : 1, 8, true);
    // Fields the loader doesn't set rely on this zero fill, such as the data pointer of an empty
    // sample or the info pointer of a default song.
    if (p) std::memset(p, 0, bytes ? bytes : 1);
    return p;
  }
  // Compares by subtraction, since offset + length could wrap around and pass.
  bool within(size_t offset, size_t length) const { return offset <= size && length <= size - offset; }
};

void header_flags(MUS_SONG_HEADER* h, uint16_t file_flags, uint16_t version, uint32_t level, uint32_t load_flag,
                  bool stereo) {
  // File flag 16 outranks the level, both here and in the choice of frequency limits below.
  // Without it, level 3 gives 1 and the lower levels 0.
  const uint32_t clamp = (file_flags & 16) ? 2 : (level == 3 ? 1 : 0);
  h->flags1 = static_cast<uint8_t>(((file_flags & 1) ? 0 : 1) | (clamp << 5));
  uint8_t f2 = level < 3 ? 2 : 0;
  if (!(file_flags & 64) && version != 0x1300) f2 |= 8;
  h->flags2 = f2;
  const uint32_t change = level == 3 ? 2 : (load_flag == 1 ? 0 : 1);
  // Packs three fields: stereo in bit 0, change from bit 3, level from bit 5. A stereo song at
  // level 3 gives 1 + 16 + 96 = 113.
  h->flags3 = static_cast<uint8_t>((stereo ? 1 : 0) | (change << 3) | (level << 5));
  h->flags4 = load_flag == 0 ? 2 : 1;
  if (file_flags & 16) {
    h->lowest_frequency = 1068288;
    h->highest_frequency = 8088576;
  } else if (level == 3) {
    h->lowest_frequency = 0;
    h->highest_frequency = 4294967295u;
  } else if (load_flag == 0) {
    h->lowest_frequency = 111360;
    h->highest_frequency = 57265920;
  } else {
    h->lowest_frequency = 110848;
    h->highest_frequency = 57267712;
  }
}

MUS_BUS* make_bus(Loader& ld) {
  // Bus and unit share one block, so freeing the bus frees its unit too.
  auto* bus = static_cast<MUS_BUS*>(ld.alloc(sizeof(MUS_BUS) + sizeof(MUS_BUS_UNIT)));
  if (!bus) return nullptr;
  bus->number = 0;
  bus->unit_count = 1;
  bus->units = reinterpret_cast<MUS_BUS_UNIT*>(bus + 1);
  bus->units[0].kind = 1;
  return bus;
}

// Returns null at the first failure and frees nothing itself; mus_s3m_convert rolls back whatever
// was allocated by then.
MUS_SONG* convert(Loader& ld, uint32_t load_flag) {
  const uint8_t* img = ld.image;
  // Covers the fixed header reads below, up to the channel settings that end at 0x5F.
  if (ld.size < 0x60) return nullptr;
  const uint32_t order_count = rd16(img + 0x20), ins_count = rd16(img + 0x22), pat_count = rd16(img + 0x24);
  const uint16_t file_flags = rd16(img + 0x26), version = rd16(img + 0x28), format = rd16(img + 0x2A);
  if (ins_count > kMaxInstruments || pat_count > kMaxPatterns) return nullptr;
  const size_t ptrs = 0x60 + order_count;
  const bool has_pans = version > 0x131F && img[0x35] == 252;
  // One check for the order list, both pointer tables and the optional pan bytes, which lie back
  // to back; the later reads of them depend on it.
  if (!ld.within(0x60, order_count + 2u * (ins_count + pat_count) + (has_pans ? 32u : 0u))) return nullptr;
  const uint32_t level = version < 0x1310 ? 1 : (version < 0x1400 ? 2 : 3);

  const uint32_t track_count = pat_count * kChannels;
  // The record is followed in its own block by three pointer tables: samples, tracks and one bus.
  const size_t song_bytes = sizeof(MUS_SONG) + sizeof(void*) * (ins_count + track_count + 1);
  auto* song = static_cast<MUS_SONG*>(ld.alloc(song_bytes));
  auto* info = static_cast<MUS_SONG_INFO*>(ld.alloc(sizeof(MUS_SONG_INFO)));
  const GroupTable& groups = kGroups[level - 1];
  // The header block also holds three 32-byte channel tables, the 16-bit orders and the group
  // tables, in that order.
  const size_t header_bytes = sizeof(MUS_SONG_HEADER) + 3 * kChannels + 2 * (order_count + 1) + group_table_size(groups);
  auto* h = static_cast<MUS_SONG_HEADER*>(ld.alloc(header_bytes));
  if (!song || !info || !h) return nullptr;
  auto** table = reinterpret_cast<void**>(song + 1);
  song->info = info;
  song->header = h;
  song->sample_count = ins_count;
  song->track_count = track_count;
  song->bus_count = 1;
  song->samples = reinterpret_cast<MUS_SAMPLE**>(table);
  song->tracks = reinterpret_cast<MUS_TRACK**>(table + ins_count);
  song->buses = reinterpret_cast<MUS_BUS**>(table + ins_count + track_count);
  std::memcpy(info->title, img, 28);

  // Header; speed and tempo 0 would stop the clock or divide by zero.
  const uint8_t speed = img[0x31] ? img[0x31] : 6, bpm = img[0x32] ? img[0x32] : 125;
  h->master_volume = img[0x33] & 127;
  h->mix_level = 128;
  h->global_volume = static_cast<uint8_t>((img[0x30] > 64 ? 64 : img[0x30]) * 2);
  // Six fine ticks per tracker tick, matching mus_tracker_tick: speed 6 gives rows of 36, and
  // speed 255 gives 1530, which still fits 16 bits.
  h->row_length = static_cast<uint16_t>(speed * 6);
  // Inversely proportional to the tempo byte: 125 gives 4800000.
  h->tempo = 600000000u / bpm;
  h->pan_scale = 128;
  h->restart_order = 0;
  header_flags(h, file_flags, version, level, load_flag, (img[0x33] & 128) != 0);
  h->order_count = static_cast<uint16_t>(order_count);
  h->last_channel = 31;
  auto* tables = reinterpret_cast<uint8_t*>(h + 1);
  h->channel_volumes = tables;
  h->channel_pans = tables + kChannels;
  h->channel_flags = tables + 2 * kChannels;
  h->orders = reinterpret_cast<uint16_t*>(tables + 3 * kChannels);  // 96 bytes in: 2-aligned
  h->groups = reinterpret_cast<uint8_t*>(h->orders + order_count + 1);
  group_table_write(groups, h->groups);

  // Channels and tracks.
  Tracks t{};
  t.count = level == 3 ? 32 : 31;
  for (uint32_t c = 0; c < kChannels; ++c) {
    const uint8_t setting = img[0x40 + c];
    h->channel_volumes[c] = 128;
    h->channel_flags[c] = 16;
    if (level == 3) {
      t.list[c][t.size[c]++] = static_cast<uint8_t>(c);
      if (setting >= 128) h->channel_flags[c] = 48;
      h->channel_pans[c] = 64;
    } else {
      // Below level 3 the setting's low five bits pick the track, so channels can share one:
      // settings of 3 on channels 0 and 5 make track 3 the list {0, 5}. Settings from 128 up, or
      // with low bits 31, leave the channel out of every track.
      if (setting < 128 && (setting & 31) < t.count) {
        const uint32_t k = setting & 31;
        t.list[k][t.size[k]++] = static_cast<uint8_t>(c);
      }
      // Default pans go by position, not by the setting: the first eight to one side, the next
      // eight to the other, the rest at 64. Load flag 0 gives the widest spread, 0 and 128.
      h->channel_pans[c] = c < 8 ? (load_flag == 0 ? 0 : 24) : (c < 16 ? (load_flag == 0 ? 128 : 96) : 64);
    }
  }
  const size_t pan_at = ptrs + 2u * (ins_count + pat_count);
  if (has_pans) {
    for (uint32_t c = 0; c < kChannels; ++c) {
      const uint8_t b = img[pan_at + c];
      // Runs after the defaults, and bit 32 marks an entry that replaces one. 0x2F gives 15 x 8 =
      // 120. Below level 3 the index is the one the channel's setting names.
      if (b & 32) h->channel_pans[level == 3 ? c : (img[0x40 + c] & 31)] = static_cast<uint8_t>((b & 15) * 8);
    }
  }
  for (uint32_t i = 0; i < order_count; ++i) {
    const uint8_t o = img[0x60 + i];
    h->orders[i] = o == 254 ? MUS_ORDER_SKIP : (o == 255 ? MUS_ORDER_END : o);
  }

  // Samples.
  MUS_SAMPLE* samples = nullptr;
  // All sample records form one array, which mus_song_blocks_free releases through samples[0].
  if (ins_count && !(samples = static_cast<MUS_SAMPLE*>(ld.alloc(sizeof(MUS_SAMPLE) * ins_count)))) return nullptr;
  for (uint32_t i = 0; i < ins_count; ++i) {
    MUS_SAMPLE& s = samples[i];
    song->samples[i] = &s;
    // These defaults stand for an entry whose type byte isn't 1: it keeps its place, so instrument
    // numbers still match, but has no id and no data.
    s.id = MUS_SAMPLE_NONE;
    s.volume = 128;
    s.c2_speed = 8363;
    s.mix_volume = 128;
    // File pointers count units of 16 bytes.
    const size_t at = size_t{rd16(img + ptrs + 2 * i)} * 16;
    if (!ld.within(at, 0x50)) return nullptr;
    const uint8_t* r = img + at;
    if (r[0] != 1) continue;
    s.id = static_cast<uint16_t>(i);
    s.flags = 128;
    const uint32_t length = rd32(r + 0x10);
    uint32_t loop_start = rd32(r + 0x14), loop_end = rd32(r + 0x18);
    // A loop end past the sample is pulled back, and a loop left empty or inverted is dropped.
    // With length 1000, a loop 200..5000 becomes 200..1000, while one starting at 1000 is lost.
    if (loop_end > length) loop_end = length;
    const bool loops = (r[0x1F] & 1) && loop_start < loop_end;
    if (!loops) loop_start = loop_end = 0;
    s.flags = static_cast<uint16_t>(128 | (loops ? MUS_SAMPLE_LOOPS : 0));
    s.length = length;
    s.loop_start = loop_start;
    s.loop_end = loop_end;
    s.c2_speed = rd32(r + 0x20) ? rd32(r + 0x20) : 8363;
    s.volume = static_cast<uint8_t>((r[0x1C] > 64 ? 64 : r[0x1C]) * 2);
    // Must precede the padding below, which without a loop repeats data[length - 1].
    if (length == 0) continue;
    const bool wide = (r[0x1F] & 4) != 0;
    // A 24-bit count of 16-byte units, with its high byte stored ahead of the low word.
    const size_t data_at = ((size_t{r[0x0D]} << 16) + rd16(r + 0x0E)) * 16;
    if (!ld.within(data_at, size_t{length} << (wide ? 1 : 0))) return nullptr;
    s.data = static_cast<int8_t*>(ld.alloc(size_t{length} + MUS_SAMPLE_PAD));
    if (!s.data) return nullptr;
    // Format 2 holds unsigned samples; adding 128 modulo 256 makes them signed: 0 becomes -128,
    // 128 becomes 0.
    const uint8_t add = format == 2 ? 128 : 0;
    // Of 16-bit samples just the high byte is kept: reading starts one byte in and steps by two,
    // so length still counts samples.
    const uint8_t* src = img + data_at + (wide ? 1 : 0);
    for (uint32_t k = 0; k < length; ++k)
      s.data[k] = static_cast<int8_t>(static_cast<uint8_t>(src[k << (wide ? 1 : 0)] + add));
    // The pad continues the loop, or holds the last value if there is none. With a loop 200..203,
    // pad byte 4 copies data[200 + 4 % 3], which is data[201].
    for (uint32_t k = 0; k < MUS_SAMPLE_PAD; ++k)
      s.data[length + k] = loops ? s.data[loop_start + (k % (loop_end - loop_start))] : s.data[length - 1];
  }

  // Patterns: a size pass, one block per pattern, then the emit pass into it.
  MUS_TRACK* tracks = nullptr;
  if (track_count && !(tracks = static_cast<MUS_TRACK*>(ld.alloc(sizeof(MUS_TRACK) * track_count)))) return nullptr;
  for (uint32_t p = 0; p < pat_count; ++p) {
    const size_t at = size_t{rd16(img + ptrs + 2 * ins_count + 2 * p)} * 16;  // 0: an empty pattern
    if (at && !ld.within(at, 2)) return nullptr;
    uint32_t lengths[kChannels];
    // Besides sizing the streams, this pass proves that the packed rows lie within the image,
    // which is why the result of the second pass needs no test.
    if (!pattern_pass(img, ld.size, at, t, lengths, nullptr)) return nullptr;
    uint32_t total = 0;
    for (uint32_t k = 0; k < kChannels; ++k) total += lengths[k];
    uint8_t* block = nullptr;
    if (total) {
      block = static_cast<uint8_t*>(ld.alloc(total));
      if (!block) return nullptr;
    }
    uint8_t* out[kChannels];
    uint8_t* cursor = block;
    for (uint32_t k = 0; k < kChannels; ++k) {
      MUS_TRACK& tr = tracks[p * kChannels + k];
      song->tracks[p * kChannels + k] = &tr;
      tr.pattern = static_cast<uint16_t>(p);
      tr.channel = static_cast<uint8_t>(k);
      tr.length = lengths[k];
      // Streams lie end to end in the pattern's block. Track 0 is the exception to the null for
      // empty tracks: it gets the block pointer below even when its length is 0.
      tr.data = lengths[k] ? cursor : nullptr;
      out[k] = cursor;
      cursor += lengths[k];
    }
    // The first track holds the block's start so that it can be freed from there.
    tracks[p * kChannels].data = block;
    if (block) pattern_pass(img, ld.size, at, t, lengths, out);
  }

  song->buses[0] = make_bus(ld);
  if (!song->buses[0]) return nullptr;
  song->routing = 0;
  return song;
}

}  // namespace

MUS_SONG* mus_s3m_convert(const uint8_t* image, size_t size, uint32_t load_flag, MUS_MEM_TRACKER* tracker) {
  if (!image || !tracker || load_flag > 2) return nullptr;
  Loader ld{image, size, tracker};
  MUS_SONG* song = convert(ld, load_flag);
  // Commit on success, so that a later rollback on this tracker can't take the song's blocks with
  // it.
  if (song) mus_mem_commit(tracker);
  else mus_mem_rollback(tracker);
  return song;
}

// Goes from the inside out: sample data and pattern blocks before the record arrays that point to
// them, and the song last because its block holds the pointer tables.
void mus_song_blocks_free(MUS_SONG* song, MUS_MEM_TRACKER* tracker) {
  if (!song) return;
  if (song->info) mus_mem_free(tracker, song->info);
  if (song->header) mus_mem_free(tracker, song->header);
  for (uint32_t b = 0; b < song->bus_count; ++b) mus_mem_free(tracker, song->buses[b]);
  for (uint32_t i = 0; i < song->sample_count; ++i) mus_mem_free(tracker, song->samples[i]->data);
  // One free per pattern: the first of its 32 tracks holds the start of the shared block, and the
  // others point into it.
  for (uint32_t k = 0; k < song->track_count; k += kChannels) mus_mem_free(tracker, song->tracks[k]->data);
  if (song->sample_count) mus_mem_free(tracker, song->samples[0]);
  if (song->track_count) mus_mem_free(tracker, song->tracks[0]);
  mus_mem_free(tracker, song);
}

// Returns true on failure. The song it builds has no samples, tracks or info; those fields stay
// zero, and mus_song_blocks_free skips them.
bool mus_slot_create_default(uint32_t slot) {
  if (slot >= MUS_SONG_SLOTS || !mus_engine_tracker) return true;
  // No image is involved; the loader serves just for its zeroing allocator.
  Loader ld{nullptr, 0, mus_engine_tracker};
  auto* song = static_cast<MUS_SONG*>(ld.alloc(sizeof(MUS_SONG) + sizeof(void*)));
  auto* h = static_cast<MUS_SONG_HEADER*>(ld.alloc(sizeof(MUS_SONG_HEADER) + 3 * 16 + 2 * 2));
  MUS_BUS* bus = make_bus(ld);
  if (!song || !h || !bus) {
    mus_mem_rollback(mus_engine_tracker);
    return true;
  }
  song->header = h;
  song->bus_count = 1;
  song->buses = reinterpret_cast<MUS_BUS**>(song + 1);
  song->buses[0] = bus;
  *h = MUS_SONG_HEADER{48, 128, 128, 36, 4800000, 128, 0, 103, 210, 1, 0, 2, 15, 0, 4294967295u,
                       nullptr, nullptr, nullptr, nullptr, nullptr};
  auto* tables = reinterpret_cast<uint8_t*>(h + 1);
  h->channel_volumes = tables;
  h->channel_pans = tables + 16;
  h->channel_flags = tables + 32;
  // Fills the volumes, pans and flags of 16 channels in one go, each with 16.
  std::memset(tables, 16, 48);
  h->orders = reinterpret_cast<uint16_t*>(tables + 48);
  // Two orders: pattern 0, then the end marker.
  h->orders[0] = 0;
  h->orders[1] = MUS_ORDER_END;
  // The slot is set after the commit, so a failed attempt leaves it as it was.
  mus_mem_commit(mus_engine_tracker);
  mus_song_slots[slot] = song;
  return false;
}

void mus_slot_free_default(uint32_t slot) {
  if (slot >= MUS_SONG_SLOTS || !mus_song_slots[slot]) return;
  mus_song_blocks_free(mus_song_slots[slot], mus_engine_tracker);
  // Clearing the slot makes a second call return early instead of freeing the same blocks again.
  mus_song_slots[slot] = nullptr;
}

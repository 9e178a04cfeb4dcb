// MP3 decoder internals shared by the stream player, the frame reader and the Layer III decoder.
#pragma once

#include <cstdint>

#include "mp3.h"

struct ZN_FILE;

struct MP3_FRAME_HEADER {
  uint32_t id;  // 1 MPEG-1, 0 lower sampling frequencies
  uint32_t layer;  // 1 Layer III, 2 Layer II, 3 Layer I, 0 reserved
  uint32_t protection_bit;  // 0: a CRC word follows
  uint32_t bitrate_index;
  uint32_t sampling_frequency;
  uint32_t padding_bit;
  uint32_t private_bit;
  uint32_t mode;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  uint32_t mode_extension;
  uint32_t copyright;
  uint32_t original;
  uint32_t emphasis;
};

// Result codes of the frame reader and of a source's read callback.
enum : int32_t {
  MP3_OK = 0,
  MP3_READ_ERROR = 1,
  MP3_MPEG25 = 2,
  MP3_LAYER1 = 4,
  MP3_FREE_FORMAT = 16,
  MP3_END = 48,
};

constexpr uint32_t MP3_RING = 4096;
constexpr uint32_t MP3_RING_SPARE = 2048;
constexpr uint32_t MP3_HEADER_WINDOW = 32;
constexpr uint32_t MP3_SLOTS = 20;  // a granule's 18 time slots, rounded up to whole groups of four

struct MP3_MEM_SOURCE {
  uint8_t* image;
  uint8_t* end;
  uint8_t* position;
};

struct MP3_STREAM {
  MP3_FRAME_HEADER header;
  uint8_t* pcm;
  int32_t buffered;
  uint32_t read_offset;
  uint32_t input_rate;
  uint32_t output_rate;
  uint32_t resample_pos;
  uint32_t output_bits;
  uint32_t output_channels;
  uint32_t stream_channels;
  // Four zero bytes past the window: a 32-bit read of the last fields of a full side information
  // block looks past its 32 bytes.
  uint8_t header_window[MP3_HEADER_WINDOW + 4];
  uint32_t header_bit;
  uint8_t reservoir[MP3_RING + MP3_RING_SPARE];
  uint32_t reservoir_bit;
  uint32_t reservoir_write;
  uint32_t start_flag;
  uint32_t start_bytes;
  uint32_t loop_flag;
  float overlap[2][32][18];
  // Subband by time slot; slots 18 and 19 stay zero, so four slots at a time cover the granule.
  float hybrid[32][MP3_SLOTS];
  // Per channel and output k of a slot's 32-point transform, the values of the last 16 slots of the
  // granule before (0-15) and of this granule's slots (from 16), side by side for four-slot reads.
  float synth[2][32][16 + MP3_SLOTS];
  int32_t (*read)(MP3_STREAM* stream, void* destination, uint32_t bytes);
  void (*close)(MP3_STREAM* stream);
  void (*rewind)(MP3_STREAM* stream);
  void* source;
  float left_gain, right_gain;
  float volume;
  int8_t pan;
  uint8_t tag[98];
  uint32_t pcm_capacity;
  uint32_t pass_output;  // PCM bytes made since open or the last rewind
};

struct MP3_SIDE_INFO {
  uint32_t main_data_begin;
  uint32_t scfsi[2][4];
  uint32_t part2_3_length[2][2];
  uint32_t big_values[2][2];
  uint32_t global_gain[2][2];
  uint32_t scalefac_compress[2][2];
  uint32_t window_switching_flag[2][2];
  uint32_t block_type[2][2];
  uint32_t mixed_block_flag[2][2];
  uint32_t table_select[2][2][3];
  uint32_t subblock_gain[2][2][3];
  uint32_t region0_count[2][2];
  uint32_t region1_count[2][2];
  uint32_t preflag[2][2];
  uint32_t scalefac_scale[2][2];
  uint32_t count1table_select[2][2];
};

// Scale factors of the frame in work, and the band tables chosen for it.
struct MP3_SCALEFACTORS {
  uint32_t l[2][2][22];
  uint32_t s[2][2][13][3];
  uint32_t l_max[22];  // largest intensity position per band, right channel of the lower rates
  uint32_t s_max[13];
  uint32_t intensity_scale;
};
extern MP3_SIDE_INFO mp3_side;
extern MP3_SCALEFACTORS mp3_sf;
extern const uint16_t* mp3_band_long;   // last line of each of the 22 long bands
extern const uint16_t* mp3_band_short;  // last line of each of the 13 short bands

// Tables.
extern const uint16_t mp3_bitrate[2][4][16];
extern const uint32_t mp3_sampling_rate[2][4];
extern const uint16_t mp3_band_long_table[6][22];
extern const uint16_t mp3_band_short_table[6][13];
extern const uint8_t mp3_slen[2][16];
extern const uint8_t mp3_nr_of_sfb[6][3][4];

struct MP3_HUFF_TABLE {
  const uint32_t* entries;  // code left-aligned, length in bits 8-12, x in 4-7, y in 0-3
  uint32_t count;
  uint32_t linbits;
  // Decoding by the first lookup_bits bits: an entry's low 13 bits as in `entries` (length from the
  // code's start), or with bit 31 a subtable for the following bits, its offset in bits 0-15 and its
  // width in 16-20.
  const uint32_t* lookup;
  uint32_t lookup_bits;
};
const MP3_HUFF_TABLE* mp3_huff_table(uint32_t number);  // 0..33; null for the unused 4 and 14

struct MP3_TABLES {
  float pow43[8207];
  float pow2_pos[4];  // 2^(k/4)
  float pow2_neg[4];  // 2^(-k/4)
  float gain[173];  // 2^(e/4) for e = -127..45, the exponents of a band's gain
  float is_ratio[7];  // 1 / (1 + tan(p pi / 12))
  float lsf_is[2][17];  // i0^n, i0 = 2^(-1/4) or 2^(-1/2)
  float cs[8], ca[8];
  float win[4][36];  // block types 0, 1, 3 and the short window (index 2, first 12)
  // DCT-IV of the long and short IMDCT: cos(pi / 72 (2n + 1)(2k + 1)) by [k][n], n = 0..17, and
  // cos(pi / 24 (2n + 1)(2k + 1)), n = 0..5; zero-padded to whole groups of four.
  float imdct36[18][20];
  float imdct12[6][8];
  float dct_scale[31];  // 1 / (2 cos((2k + 1) pi / 2N)) of the halving steps, N = 32 from 0, 16 from 16, ... 2 from 30
  float synth_d[512];  // times 16384
  // Per output sample j of a slot and age a of a stored slot (0 the newest), the window weight of
  // the stored value the pair reads, sign included and times 2 for the output scale, four times over
  // for four slots at once.
  float synth_win[32][16][4];
  uint16_t reorder[6][576];
};
const MP3_TABLES& mp3_tables();
extern const uint8_t mp3_pretab[22];

// Frame reader.
int32_t mp3_find_header(MP3_STREAM* stream);
int32_t mp3_header_read(MP3_STREAM* stream, uint32_t bytes);
int32_t mp3_header_shift(MP3_STREAM* stream);
uint32_t mp3_header_getbits(MP3_STREAM* stream, uint32_t n);
void mp3_header_parse(MP3_STREAM* stream, MP3_FRAME_HEADER* header);
int32_t mp3_header_check(const MP3_FRAME_HEADER* header);
uint32_t mp3_read_crc(MP3_STREAM* stream);
void mp3_l3_read_side_info(MP3_STREAM* stream, MP3_SIDE_INFO* side);
int32_t mp3_reservoir_append(MP3_STREAM* stream, uint32_t bytes);
// Reservoir reads, n = 0..25 bits; inline, since the Huffman decoder makes several per spectral line.
inline uint32_t mp3_reservoir_peekbits(const MP3_STREAM* stream, uint32_t n) {
  if (n == 0) return 0;
  uint32_t pos = stream->reservoir_bit % (MP3_RING * 8);
  const uint8_t* p = stream->reservoir + pos / 8;
  uint32_t word = (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3])) << (pos % 8);
  return word >> (32 - n);
}
inline void mp3_reservoir_skipbits(MP3_STREAM* stream, int32_t n) {
  stream->reservoir_bit = uint32_t(int64_t(stream->reservoir_bit) + n) % (MP3_RING * 8);
}
inline uint32_t mp3_reservoir_getbits(MP3_STREAM* stream, uint32_t n) {
  uint32_t v = mp3_reservoir_peekbits(stream, n);
  mp3_reservoir_skipbits(stream, int32_t(n));
  return v;
}
uint32_t mp3_l3_read_scalefactors(MP3_STREAM* stream, MP3_SIDE_INFO* side, uint32_t gr, uint32_t ch);
int32_t mp3_l3_decode_frame(MP3_STREAM* stream);
// Frame length in bytes of a valid header (padding included), 0 for free format.
uint32_t mp3_frame_length(const MP3_FRAME_HEADER* header);
uint32_t mp3_side_info_size(const MP3_FRAME_HEADER* header);  // header, CRC and side information

// Layer III granule.
void mp3_l3_decode_granule(MP3_STREAM* stream, uint32_t gr);
void mp3_l3_reset(MP3_STREAM* stream);  // decoder history of a stream to its start state
// The 18 time slots of the synthesis of history `ch` from the stream's hybrid output into
// mp3_granule_out: that output channel, or both from a single-channel stream played on two.
void mp3_synth_granule(MP3_STREAM* stream, uint32_t ch);
// Joint stereo of one granule over both channels' requantised lines in natural order (short windows
// band by band); the side information, scale factors and band tables of the frame are in place.
void mp3_l3_stereo(const MP3_FRAME_HEADER& header, uint32_t gr, float* left, float* right, uint32_t right_count);
uint32_t mp3_huff_decode_pair(MP3_STREAM* stream, uint32_t table, int32_t* x, int32_t* y);
extern int16_t mp3_granule_out[2][576];  // a granule's samples per output channel

// Stream player.
void mp3_pcm_sink(MP3_STREAM* stream);
void mp3_update_gains(MP3_STREAM* stream);
const uint8_t* mp3_tag_title(MP3_STREAM* stream);
const uint8_t* mp3_tag_artist(MP3_STREAM* stream);
const uint8_t* mp3_tag_album(MP3_STREAM* stream);
const uint8_t* mp3_tag_year(MP3_STREAM* stream);
int32_t mp3_mem_read(MP3_STREAM* stream, void* destination, uint32_t bytes);
void mp3_mem_close(MP3_STREAM* stream);
void mp3_mem_rewind(MP3_STREAM* stream);
int32_t mp3_file_read(MP3_STREAM* stream, void* destination, uint32_t bytes);
void mp3_file_close(MP3_STREAM* stream);
void mp3_file_rewind(MP3_STREAM* stream);

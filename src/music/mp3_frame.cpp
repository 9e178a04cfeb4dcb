// MPEG audio frame reader: header search, side information, the bit reservoir and the scale factors.
#include <cstring>

#include "mp3_internal.h"

// Shared by all streams, not kept per stream. The second granule may copy scale factors from the
// first, so a frame has to be finished before another stream's frame is decoded.
MP3_SIDE_INFO mp3_side;
MP3_SCALEFACTORS mp3_sf;
// Row 3 is id 1 with sampling_frequency 0; mp3_l3_decode_frame picks the row anew for each frame
// it decodes.
const uint16_t* mp3_band_long = mp3_band_long_table[3];
const uint16_t* mp3_band_short = mp3_band_short_table[3];

static inline uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Refills the window from its start and rewinds the bit position. The result is the read
// callback's, where mp3_find_header takes nonzero as the end of the search.
int32_t mp3_header_read(MP3_STREAM* stream, uint32_t bytes) {
  stream->header_bit = 0;
  return stream->read(stream, stream->header_window, bytes);
}

// Drops the oldest of the four bytes and reads one new byte, so the search advances bytewise
// without seeking back.
int32_t mp3_header_shift(MP3_STREAM* stream) {
  std::memmove(stream->header_window, stream->header_window + 1, 3);
  stream->header_bit = 0;
  return stream->read(stream, stream->header_window + 3, 1);
}

// Returns the next n bits, highest first. Up to 7 bits of the loaded word are lost to alignment,
// so n may be at most 25; the largest request here is 16. The early return for 0 avoids a shift by
// 32, which is undefined.
uint32_t mp3_header_getbits(MP3_STREAM* stream, uint32_t n) {
  if (n == 0) return 0;
  uint32_t byte = stream->header_bit / 8;
  // Past the window the answer is 0 and the position stays put. be32 loads four bytes, so the
  // array must extend at least three bytes beyond index MP3_HEADER_WINDOW.
  if (byte > MP3_HEADER_WINDOW) return 0;
  uint32_t word = be32(stream->header_window + byte) << (stream->header_bit % 8);
  stream->header_bit += n;
  return word >> (32 - n);
}

// Expects the 12 sync bits to be consumed and reads the other 20 in stream order. For FF FB 90 00
// the B gives id 1, layer 1 (the code for Layer III) and protection_bit 1, and the 9 is the
// bitrate_index.
void mp3_header_parse(MP3_STREAM* stream, MP3_FRAME_HEADER* h) {
  h->id = mp3_header_getbits(stream, 1);
  h->layer = mp3_header_getbits(stream, 2);
  h->protection_bit = mp3_header_getbits(stream, 1);
  h->bitrate_index = mp3_header_getbits(stream, 4);
  h->sampling_frequency = mp3_header_getbits(stream, 2);
  h->padding_bit = mp3_header_getbits(stream, 1);
  h->private_bit = mp3_header_getbits(stream, 1);
  h->mode = mp3_header_getbits(stream, 2);
  h->mode_extension = mp3_header_getbits(stream, 2);
  if (h->mode == 0) h->mode_extension = 0;
  h->copyright = mp3_header_getbits(stream, 1);
  h->original = mp3_header_getbits(stream, 1);
  h->emphasis = mp3_header_getbits(stream, 2);
}

// Rejects reserved codes, since sync bits also turn up inside other data. Refusing
// sampling_frequency 3 also keeps the band table row, id * 3 + sampling_frequency, within 0..5.
int32_t mp3_header_check(const MP3_FRAME_HEADER* h) {
  if (h->layer == 0 || h->bitrate_index == 15 || h->sampling_frequency == 3) return -1;
  // Together with the sync, these values mean sixteen set bits in a row, so a run of FF bytes is
  // not taken for a header.
  if (h->id == 1 && h->layer == 3 && h->protection_bit == 1) return -1;
  return 0;
}

// Tests each byte position until a plausible header or a read failure. stream->header is replaced
// only on MP3_OK; the other results leave the previous header in place.
int32_t mp3_find_header(MP3_STREAM* stream) {
  int32_t r = mp3_header_read(stream, 4);
  if (r) return r;
  for (;;) {
    uint32_t sync = mp3_header_getbits(stream, 12);
    MP3_FRAME_HEADER h;
    if (sync == 0xFFF || sync == 0xFFE) {
      mp3_header_parse(stream, &h);
      if (mp3_header_check(&h) == 0) {
        if (sync == 0xFFE) return MP3_MPEG25;
        if (h.layer == 3) return MP3_LAYER1;
        if (h.bitrate_index == 0) return MP3_FREE_FORMAT;
        stream->header = h;
        return MP3_OK;
      }
    }
    // Also rewinds to bit 0, so the sync is looked for on byte boundaries even after a rejected
    // candidate has consumed all 32 bits.
    r = mp3_header_shift(stream);
    if (r) return r;
  }
}

// The checksum lies between header and side information, so it must be read before
// mp3_l3_read_side_info, and only when protection_bit is 0.
uint32_t mp3_read_crc(MP3_STREAM* stream) {
  mp3_header_read(stream, 2);
  return mp3_header_getbits(stream, 16);
}

// Whole frame in bytes, header included: 128 kbit/s at 44100 Hz with id 1 gives 18432000 / 44100 =
// 417, or 418 with padding. A zero table entry yields 0 and avoids dividing by zero.
uint32_t mp3_frame_length(const MP3_FRAME_HEADER* h) {
  uint32_t rate = mp3_sampling_rate[h->id & 1][h->sampling_frequency & 3];
  uint32_t kbit = mp3_bitrate[h->id & 1][h->layer & 3][h->bitrate_index & 15];
  if (rate == 0 || kbit == 0) return 0;
  return (kbit * (h->id ? 144000u : 72000u)) / rate + h->padding_bit;
}

// Bytes ahead of the main data: 4 of header plus 32 or 17 of side information for id 1, 17 or 9
// for id 0, and 2 more for a checksum.
uint32_t mp3_side_info_size(const MP3_FRAME_HEADER* h) {
  uint32_t mono = h->mode == 3;
  uint32_t s = h->id ? (mono ? 21 : 36) : (mono ? 13 : 21);
  return s + (h->protection_bit == 0 ? 2 : 0);
}

void mp3_l3_read_side_info(MP3_STREAM* stream, MP3_SIDE_INFO* side) {
  const MP3_FRAME_HEADER& h = stream->header;
  uint32_t channels = h.mode == 3 ? 1 : 2;
  uint32_t mpeg1 = h.id;
  uint32_t bytes = mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
  // After a short read the missing fields come out as 0 and not as remains of the header.
  std::memset(stream->header_window, 0, sizeof stream->header_window);
  mp3_header_read(stream, bytes);
  side->main_data_begin = mp3_header_getbits(stream, mpeg1 ? 9 : 8);
  // Skips the private bits. For id 1 in stereo, 9 + 3 + 8 scfsi bits and four blocks of 59 make
  // 256 bits, exactly the 32 bytes read; a changed field width would shift everything behind it.
  mp3_header_getbits(stream, mpeg1 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));
  if (mpeg1)
    for (uint32_t ch = 0; ch < channels; ++ch)
      for (uint32_t b = 0; b < 4; ++b) side->scfsi[ch][b] = mp3_header_getbits(stream, 1);
  uint32_t granules = mpeg1 ? 2 : 1;
  for (uint32_t gr = 0; gr < granules; ++gr)
    for (uint32_t ch = 0; ch < channels; ++ch) {
      side->part2_3_length[gr][ch] = mp3_header_getbits(stream, 12);
      side->big_values[gr][ch] = mp3_header_getbits(stream, 9);
      side->global_gain[gr][ch] = mp3_header_getbits(stream, 8);
      side->scalefac_compress[gr][ch] = mp3_header_getbits(stream, mpeg1 ? 4 : 9);
      side->window_switching_flag[gr][ch] = mp3_header_getbits(stream, 1);
      // Both branches consume 22 bits, so the fields after them line up either way. A switched
      // window carries two table numbers and no region counts.
      if (side->window_switching_flag[gr][ch]) {
        side->block_type[gr][ch] = mp3_header_getbits(stream, 2);
        side->mixed_block_flag[gr][ch] = mp3_header_getbits(stream, 1);
        side->table_select[gr][ch][0] = mp3_header_getbits(stream, 5);
        side->table_select[gr][ch][1] = mp3_header_getbits(stream, 5);
        side->table_select[gr][ch][2] = 0;
        for (uint32_t w = 0; w < 3; ++w) side->subblock_gain[gr][ch][w] = mp3_header_getbits(stream, 3);
      } else {
        for (uint32_t r = 0; r < 3; ++r) side->table_select[gr][ch][r] = mp3_header_getbits(stream, 5);
        side->region0_count[gr][ch] = mp3_header_getbits(stream, 4);
        side->region1_count[gr][ch] = mp3_header_getbits(stream, 3);
        side->block_type[gr][ch] = 0;
        // Left over from an earlier granule it would make a long block look mixed.
        side->mixed_block_flag[gr][ch] = 0;
      }
      // For id 0 the stream has no such bit; mp3_l3_read_scalefactors derives it later from
      // scalefac_compress.
      side->preflag[gr][ch] = mpeg1 ? mp3_header_getbits(stream, 1) : 0;
      side->scalefac_scale[gr][ch] = mp3_header_getbits(stream, 1);
      side->count1table_select[gr][ch] = mp3_header_getbits(stream, 1);
    }
}

int32_t mp3_reservoir_append(MP3_STREAM* stream, uint32_t bytes) {
  // After an exact fill reservoir_write equals MP3_RING, and the modulo folds it back to 0.
  uint32_t write = stream->reservoir_write % MP3_RING;
  if (bytes > MP3_RING + MP3_RING_SPARE - write) bytes = MP3_RING + MP3_RING_SPARE - write;
  int32_t r = stream->read(stream, stream->reservoir + write, bytes);
  uint8_t* ring = stream->reservoir;
  // The read ran straight on into the spare area. With 100 bytes left in the ring and 300 read,
  // the last 200 are copied to its start and writing goes on at 200.
  if (write + bytes > MP3_RING) {
    uint32_t over = write + bytes - MP3_RING;
    std::memcpy(ring, ring + MP3_RING, over);
    stream->reservoir_write = over;
  } else {
    stream->reservoir_write = write + bytes;
  }
  // The mirror after the ring end is refreshed on every append, so a 64-bit read near the end never
  // sees stale bytes.
  std::memcpy(ring + MP3_RING, ring, 8);
  return r;
}

// LSF slen and nr_of_sfb row from scalefac_compress.
static void lsf_slen(uint32_t c, bool intensity_right, uint32_t slen[4], uint32_t* row, uint32_t* preflag) {
  *preflag = 0;
  if (intensity_right) {
    // In the intensity-coded right channel the lowest bit is the intensity scale, picked up by the
    // caller, so the code proper is the rest. 201 becomes 100, which splits into lengths 2, 4, 4
    // and 0.
    c >>= 1;
    if (c < 180) {
      slen[0] = c / 36, slen[1] = (c % 36) / 6, slen[2] = c % 6, slen[3] = 0, *row = 3;
    } else if (c < 244) {
      slen[0] = ((c - 180) % 64) >> 4, slen[1] = ((c - 180) % 16) >> 2, slen[2] = (c - 180) % 4, slen[3] = 0;
      *row = 4;
    } else if (c < 255) {
      slen[0] = (c - 244) / 3, slen[1] = (c - 244) % 3, slen[2] = 0, slen[3] = 0, *row = 5;
    } else {
      slen[0] = slen[1] = slen[2] = slen[3] = 0, *row = 5;  // undefined code: no scale factors
    }
  } else if (c < 400) {
    // The lengths are packed as mixed-radix digits: 217 is 13 * 16 + 9, where 13 gives 2 and 3,
    // and 9 gives 2 and 1.
    slen[0] = (c >> 4) / 5, slen[1] = (c >> 4) % 5, slen[2] = (c % 16) >> 2, slen[3] = c % 4, *row = 0;
  } else if (c < 500) {
    slen[0] = ((c - 400) >> 2) / 5, slen[1] = ((c - 400) >> 2) % 5, slen[2] = (c - 400) % 4, slen[3] = 0;
    *row = 1;
  } else {
    slen[0] = (c - 500) / 3, slen[1] = (c - 500) % 3, slen[2] = 0, slen[3] = 0, *row = 2, *preflag = 1;
  }
}

// Reads one channel's scale factors at the current reservoir position and returns the bits used,
// which part2_3_length counts together with the Huffman data. Granule 0 has to be read before
// granule 1.
uint32_t mp3_l3_read_scalefactors(MP3_STREAM* stream, MP3_SIDE_INFO* side, uint32_t gr, uint32_t ch) {
  uint32_t (&l)[22] = mp3_sf.l[gr][ch];
  uint32_t (&s)[13][3] = mp3_sf.s[gr][ch];
  bool short_blocks = side->window_switching_flag[gr][ch] && side->block_type[gr][ch] == 2;
  bool mixed = short_blocks && side->mixed_block_flag[gr][ch];
  uint32_t bits = 0;
  if (stream->header.id) {
    uint32_t slen1 = mp3_slen[0][side->scalefac_compress[gr][ch] & 15];
    uint32_t slen2 = mp3_slen[1][side->scalefac_compress[gr][ch] & 15];
    if (short_blocks) {
      uint32_t first = 0;
      if (mixed) {
        // In a mixed block eight long bands take the place of short bands 0 to 2, hence the start
        // at 3.
        for (uint32_t b = 0; b < 8; ++b) l[b] = mp3_reservoir_getbits(stream, slen1);
        bits += 8 * slen1;
        first = 3;
      }
      for (uint32_t b = first; b < 12; ++b) {
        uint32_t len = b < 6 ? slen1 : slen2;
        for (uint32_t w = 0; w < 3; ++w) s[b][w] = mp3_reservoir_getbits(stream, len);
        bits += 3 * len;
      }
      for (uint32_t w = 0; w < 3; ++w) s[12][w] = 0;
    } else {
      static const uint8_t group_start[5] = {0, 6, 11, 16, 21};
      for (uint32_t g = 0; g < 4; ++g) {
        uint32_t len = g < 2 ? slen1 : slen2;
        // A shared group takes granule 0's values and consumes no bits, so it must not add to the
        // count either.
        bool copy = gr == 1 && side->scfsi[ch][g];
        for (uint32_t b = group_start[g]; b < group_start[g + 1]; ++b) {
          if (copy) {
            l[b] = mp3_sf.l[0][ch][b];
          } else {
            l[b] = mp3_reservoir_getbits(stream, len);
            bits += len;
          }
        }
      }
      // The last band has no factor in the stream; zeroing it removes what an earlier block left
      // there.
      l[21] = 0;
    }
    return bits;
  }
  bool intensity_right = (stream->header.mode_extension & 1) && ch == 1;
  uint32_t slen[4], row, preflag;
  lsf_slen(side->scalefac_compress[gr][ch], intensity_right, slen, &row, &preflag);
  side->preflag[gr][ch] = preflag;
  if (intensity_right) mp3_sf.intensity_scale = side->scalefac_compress[gr][ch] & 1;
  uint32_t column = short_blocks ? (mixed ? 2 : 1) : 0;
  const uint8_t* nr = mp3_nr_of_sfb[row][column];
  if (!short_blocks) {
    uint32_t b = 0;
    for (uint32_t p = 0; p < 4; ++p)
      for (uint32_t k = 0; k < nr[p] && b < 21; ++k, ++b) {
        l[b] = mp3_reservoir_getbits(stream, slen[p]);
        bits += slen[p];
        // The largest value this width can hold, 7 for a length of 3 and 0 for a length of 0,
        // noted for the second channel only.
        if (ch == 1) mp3_sf.l_max[b] = (1u << slen[p]) - 1;
      }
    for (; b < 22; ++b) l[b] = 0, mp3_sf.l_max[b] = 0;
    return bits;
  }
  uint32_t b = 0;
  uint32_t p0_short = nr[0];
  if (mixed) {
    for (uint32_t k = 0; k < 6; ++k) {
      l[k] = mp3_reservoir_getbits(stream, slen[0]);
      bits += slen[0];
      if (ch == 1) mp3_sf.l_max[k] = (1u << slen[0]) - 1;
    }
    b = 3;
    // The first partition's count includes the six long bands just read. With a count of 15, 9
    // remain, which is three short bands of three windows.
    p0_short = nr[0] - 6;
  }
  for (uint32_t p = 0; p < 4; ++p) {
    uint32_t bands = (p == 0 ? p0_short : nr[p]) / 3;
    for (uint32_t k = 0; k < bands && b < 12; ++k, ++b) {
      for (uint32_t w = 0; w < 3; ++w) s[b][w] = mp3_reservoir_getbits(stream, slen[p]);
      bits += 3 * slen[p];
      if (ch == 1) mp3_sf.s_max[b] = (1u << slen[p]) - 1;
    }
  }
  for (; b < 13; ++b) {
    for (uint32_t w = 0; w < 3; ++w) s[b][w] = 0;
    mp3_sf.s_max[b] = 0;
  }
  return bits;
}

// Gathers the main data and decodes the granules. The data may begin in earlier frames, up to 511
// bytes back for id 1 and 255 for id 0.
int32_t mp3_l3_decode_frame(MP3_STREAM* stream) {
  MP3_FRAME_HEADER& h = stream->header;
  stream->stream_channels = h.mode == 3 ? 1 : 2;
  uint32_t s = mp3_side_info_size(&h);
  mp3_l3_read_side_info(stream, &mp3_side);
  uint32_t length = mp3_frame_length(&h);
  stream->input_rate = mp3_sampling_rate[h.id & 1][h.sampling_frequency & 3];
  uint32_t main_bytes = length > s ? length - s : 0;
  uint32_t begin = mp3_side.main_data_begin;
  // At a start the reservoir may lack the bytes a frame points back to. Such a frame is stored but
  // not decoded: with begin 400 and nothing stored, its 381 bytes are kept, and a next frame with
  // begin 350 can then decode.
  if (stream->start_flag) {
    if (begin > stream->start_bytes) {
      mp3_reservoir_append(stream, main_bytes);
      stream->start_bytes += main_bytes;
      return 0;
    }
    stream->start_flag = 0;
    stream->start_bytes = 0;
  }
  // Taken before the append moves the write position. Adding MP3_RING keeps the unsigned
  // difference from wrapping: write 100 and begin 300 give MP3_RING - 200.
  stream->reservoir_bit = ((stream->reservoir_write + MP3_RING - begin) % MP3_RING) * 8;
  mp3_reservoir_append(stream, main_bytes);
  uint32_t table = h.id * 3 + h.sampling_frequency;
  mp3_band_long = mp3_band_long_table[table];
  mp3_band_short = mp3_band_short_table[table];
  uint32_t granules = h.id ? 2 : 1;
  for (uint32_t gr = 0; gr < granules; ++gr) mp3_l3_decode_granule(stream, gr);
  return 0;
}

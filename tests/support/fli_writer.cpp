/*
 * Encodes pictures as FLI and FLC data in memory and writes the result to disk. The encoders build
 * a payload and hand it to sub_chunk(), which puts a size and type in front; frame() joins such
 * sub-chunks behind their count, and file() sets a 128-byte header before the frames. Both delta
 * encoders share encode_packets(), which works on bytes for one and on 16-bit pairs for the other.
 * Numbers are stored low byte first.
 */
#include "fli_writer.h"

#include <cstdio>
#include <stdexcept>

namespace fli_fixture {
namespace {

void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
// Overwrites four bytes that are already in the buffer, so at + 3 must lie inside it.
void set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Packets over one row of n units (bytes or pairs) starting at unit `from` of `after`, skipping units that
// equal `before`. Runs of three or more equal units become repeats, the rest literals.
template <typename Unit>
int encode_packets(Bytes& out, const std::vector<Unit>& before, const std::vector<Unit>& after, int unit_bytes) {
  // With bytes 0 0 0 0 0 0 before and 0 0 5 5 5 9 after, this writes 2, 0xFD, 5 (skip two, repeat
  // 5 three times), then 0, 1, 9 (skip none, one literal), and returns 2.
  int packets = 0;
  size_t n = after.size();
  size_t i = 0, last = 0;  // last: the unit after the previous packet
  while (i < n) {
    if (after[i] == before[i]) {
      ++i;
      continue;
    }
    // The skip is counted in bytes even when the units are pairs: two unchanged pairs give 4.
    size_t skip = (i - last) * unit_bytes;
    if (skip > 255) throw std::runtime_error("fixture rows must stay below 255 skipped bytes");
    size_t run = 1;
    while (i + run < n && run < 127 && after[i + run] == after[i]) ++run;
    out.push_back(static_cast<uint8_t>(skip));
    if (run >= 3) {
      // A negative count marks a repeat here, so a run of 3 is stored as 253. byte_run() uses the
      // signs the other way round.
      out.push_back(static_cast<uint8_t>(-static_cast<int>(run)));
      for (int b = 0; b < unit_bytes; ++b) out.push_back(static_cast<uint8_t>(after[i] >> (8 * b)));
      i += run;
    } else {
      size_t len = 1;
      // A literal ends at an unchanged unit or where three equal units begin, which the next
      // packet then stores as a repeat. The limit of 127 keeps the count within a signed byte.
      while (i + len < n && len < 127 && after[i + len] != before[i + len]) {
        size_t r = 1;
        while (i + len + r < n && after[i + len + r] == after[i + len]) ++r;
        if (r >= 3) break;
        ++len;
      }
      out.push_back(static_cast<uint8_t>(len));
      for (size_t k = 0; k < len; ++k)
        for (int b = 0; b < unit_bytes; ++b) out.push_back(static_cast<uint8_t>(after[i + k] >> (8 * b)));
      i += len;
    }
    last = i;
    ++packets;
  }
  return packets;
}

}  // namespace

Bytes sub_chunk(uint16_t type, const Bytes& payload) {
  Bytes b;
  // The size includes its own four bytes and the two of the type: a payload of 10 bytes gives 16.
  put32(b, static_cast<uint32_t>(payload.size() + 6));
  put16(b, type);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

Bytes chunk(uint16_t type, const Bytes& payload) { return sub_chunk(type, payload); }

Bytes color(const std::vector<ColorPacket>& packets, bool six_bit) {
  Bytes p;
  put16(p, static_cast<uint32_t>(packets.size()));
  for (const ColorPacket& packet : packets) {
    p.push_back(packet.skip);
    p.push_back(static_cast<uint8_t>(packet.colors.size() == 256 ? 0 : packet.colors.size()));
    for (Rgb c : packet.colors) p.insert(p.end(), {c.r, c.g, c.b});
  }
  return sub_chunk(six_bit ? 11 : 4, p);
}

Bytes black() { return sub_chunk(13, {}); }

Bytes copy(const Bytes& pixels) { return sub_chunk(16, pixels); }

Bytes byte_run(const Bytes& pixels, int width, int height) {
  Bytes p;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels.data() + static_cast<size_t>(y) * width;
    // The row's packet count comes before its packets but is known only after them, so a byte is
    // held free and filled in below.
    size_t count_at = p.size();
    p.push_back(0);
    int packets = 0;
    for (int x = 0; x < width;) {
      int run = 1;
      while (x + run < width && run < 127 && row[x + run] == row[x]) ++run;
      if (run >= 3) {
        p.push_back(static_cast<uint8_t>(run));
        p.push_back(row[x]);
        x += run;
      } else {
        int len = 1;
        while (x + len < width && len < 127) {
          int r = 1;
          while (x + len + r < width && row[x + len + r] == row[x + len]) ++r;
          if (r >= 3) break;
          ++len;
        }
        // Literals take the negative count: five pixels are stored as 251, followed by the pixels
        // themselves.
        p.push_back(static_cast<uint8_t>(-len));
        p.insert(p.end(), row + x, row + x + len);
        x += len;
      }
      ++packets;
    }
    // More than 255 packets do not fit the byte and are written as 0, so the end of such a row
    // follows from the width alone.
    p[count_at] = static_cast<uint8_t>(packets > 255 ? 0 : packets);
  }
  return sub_chunk(15, p);
}

Bytes delta_fli(const Bytes& before, const Bytes& after, int width, int height) {
  int first = -1, last = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (before[y * width + x] != after[y * width + x]) {
        if (first < 0) first = y;
        last = y;
      }
  Bytes p;
  // Equal pictures still give a complete chunk: start row 0, one line, no packets in it.
  if (first < 0) first = last = 0;
  put16(p, static_cast<uint32_t>(first));
  put16(p, static_cast<uint32_t>(last - first + 1));
  for (int y = first; y <= last; ++y) {
    std::vector<uint8_t> b(before.begin() + y * width, before.begin() + (y + 1) * width);
    std::vector<uint8_t> a(after.begin() + y * width, after.begin() + (y + 1) * width);
    Bytes packets;
    int n = encode_packets(packets, b, a, 1);
    p.push_back(static_cast<uint8_t>(n));
    p.insert(p.end(), packets.begin(), packets.end());
  }
  return sub_chunk(12, p);
}

Bytes delta_flc(const Bytes& before, const Bytes& after, int width, int height) {
  Bytes p;
  put16(p, 0);  // line count, set below
  int lines = 0, skipped = 0;
  // An odd width leaves its last pixel out of the pairs: width 5 gives two pairs, and pixel 4 gets
  // a word of its own.
  int pairs = width / 2;
  for (int y = 0; y < height; ++y) {
    const uint8_t* b = before.data() + static_cast<size_t>(y) * width;
    const uint8_t* a = after.data() + static_cast<size_t>(y) * width;
    bool same = true;
    for (int x = 0; x < width; ++x) same = same && a[x] == b[x];
    if (same) {
      ++skipped;
      continue;
    }
    // Skipped lines go out as a negative word, three of them as 0xFFFD. Unchanged rows at the
    // bottom are not written, since the count is stored only ahead of a changed row.
    if (skipped) put16(p, static_cast<uint16_t>(-skipped));
    skipped = 0;
    // A last pixel of 0x2A gives 0x802A. If nothing else in the row differs, a packet count of 0
    // follows.
    if (width % 2 && a[width - 1] != b[width - 1]) put16(p, 0x8000u | a[width - 1]);
    std::vector<uint16_t> bu(pairs), au(pairs);
    for (int k = 0; k < pairs; ++k) {
      // The left pixel sits in the low byte, so encode_packets() writes the two in screen order.
      bu[k] = static_cast<uint16_t>(b[2 * k] | b[2 * k + 1] << 8);
      au[k] = static_cast<uint16_t>(a[2 * k] | a[2 * k + 1] << 8);
    }
    Bytes packets;
    int n = encode_packets(packets, bu, au, 2);
    put16(p, static_cast<uint32_t>(n));
    p.insert(p.end(), packets.begin(), packets.end());
    ++lines;
  }
  // Only rows with changes are counted; the skipped ones are not part of the line count.
  p[0] = static_cast<uint8_t>(lines);
  p[1] = static_cast<uint8_t>(lines >> 8);
  return sub_chunk(7, p);
}

Bytes frame(const std::vector<Bytes>& subs) {
  Bytes p;
  put16(p, static_cast<uint32_t>(subs.size()));
  p.resize(p.size() + 8, 0);
  for (const Bytes& s : subs) p.insert(p.end(), s.begin(), s.end());
  return chunk(0xF1FA, p);
}

Bytes file(bool flc, int width, int height, uint16_t frames, uint32_t speed, const std::vector<Bytes>& chunks) {
  Bytes b(128, 0);
  set32(b, 4, 0);
  b[4] = 0x11 + (flc ? 1 : 0);
  b[5] = 0xAF;
  b[6] = static_cast<uint8_t>(frames);
  b[7] = static_cast<uint8_t>(frames >> 8);
  b[8] = static_cast<uint8_t>(width);
  b[9] = static_cast<uint8_t>(width >> 8);
  b[10] = static_cast<uint8_t>(height);
  b[11] = static_cast<uint8_t>(height >> 8);
  b[12] = 8;  // depth
  b[14] = 3;  // flags
  set32(b, 16, speed);
  if (flc && !chunks.empty()) {
    // Offsets of the first and second chunk from the start of the file: with a first chunk of 100
    // bytes they are 128 and 228. With a single chunk the second offset is the end of the file.
    set32(b, 80, 128);
    set32(b, 84, static_cast<uint32_t>(128 + chunks[0].size()));
  }
  for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
  // The total size has to wait until the chunks are in.
  set32(b, 0, static_cast<uint32_t>(b.size()));
  return b;
}

bool write(const std::string& path, const Bytes& data) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  // Buffered bytes may fail to reach the disk only at fclose(), so both results count.
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  return fclose(f) == 0 && ok;
}

}  // namespace fli_fixture

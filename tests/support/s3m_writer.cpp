#include "s3m_writer.h"

#include <algorithm>
#include <cstdio>

S3mModule::S3mModule() {
  for (int c = 0; c < 32; ++c) settings[c] = c < 16 ? static_cast<uint8_t>((c & 1) ? 8 + c / 2 : c / 2) : 255;
}

namespace {

void put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  put16(v, at, x & 0xFFFF);
  put16(v, at + 2, x >> 16);
}
void pad16(std::vector<uint8_t>& v) { v.resize((v.size() + 15) / 16 * 16, 0); }

std::vector<uint8_t> pack_pattern(const std::vector<S3mCell>& cells) {
  std::vector<uint8_t> p(2, 0);
  for (int row = 0; row < 64; ++row) {
    for (const S3mCell& c : cells) {
      if (c.row != row) continue;
      const bool note = c.note != 255 || c.instrument != 0, vol = c.volume >= 0, cmd = c.command || c.raw_command;
      p.push_back(static_cast<uint8_t>((c.channel & 31) | (note ? 32 : 0) | (vol ? 64 : 0) | (cmd ? 128 : 0)));
      if (note) {
        p.push_back(c.note);
        p.push_back(c.instrument);
      }
      if (vol) p.push_back(static_cast<uint8_t>(c.volume));
      if (cmd) {
        p.push_back(c.raw_command ? c.raw_command : static_cast<uint8_t>(c.command - 'A' + 1));
        p.push_back(c.info);
      }
    }
    p.push_back(0);
  }
  put16(p, 0, static_cast<uint32_t>(p.size()));
  return p;
}

}  // namespace

std::vector<uint8_t> s3m_build(const S3mModule& m) {
  std::vector<uint8_t> v(0x60, 0);
  std::copy_n(m.title.begin(), std::min<size_t>(m.title.size(), 27), v.begin());
  v[0x1C] = 0x1A;
  v[0x1D] = 16;
  std::vector<uint8_t> orders = m.orders;
  if (orders.size() & 1) orders.push_back(255);
  put16(v, 0x20, static_cast<uint32_t>(orders.size()));
  put16(v, 0x22, static_cast<uint32_t>(m.samples.size()));
  put16(v, 0x24, static_cast<uint32_t>(m.patterns.size()));
  put16(v, 0x26, m.flags);
  put16(v, 0x28, m.version);
  put16(v, 0x2A, m.format);
  std::copy_n("SCRM", 4, v.begin() + 0x2C);
  v[0x30] = m.global_volume;
  v[0x31] = m.speed;
  v[0x32] = m.tempo;
  v[0x33] = m.master;
  v[0x34] = 16;
  v[0x35] = m.pans.empty() ? 0 : 252;
  std::copy_n(m.settings, 32, v.begin() + 0x40);
  v.insert(v.end(), orders.begin(), orders.end());
  const size_t ptrs = v.size();
  v.resize(v.size() + 2 * (m.samples.size() + m.patterns.size()), 0);
  if (!m.pans.empty())
    for (int c = 0; c < 32; ++c) {
      const int pan = c < static_cast<int>(m.pans.size()) ? m.pans[c] : -1;
      v.push_back(pan < 0 ? 0 : static_cast<uint8_t>(0x20 | (pan & 15)));
    }
  std::vector<size_t> records;
  for (size_t i = 0; i < m.samples.size(); ++i) {
    pad16(v);
    records.push_back(v.size());
    put16(v, ptrs + 2 * i, static_cast<uint32_t>(v.size() / 16));
    v.resize(v.size() + 0x50, 0);
  }
  for (size_t p = 0; p < m.patterns.size(); ++p) {
    if (p < m.empty_pointer.size() && m.empty_pointer[p]) continue;
    pad16(v);
    put16(v, ptrs + 2 * (m.samples.size() + p), static_cast<uint32_t>(v.size() / 16));
    const std::vector<uint8_t> packed = pack_pattern(m.patterns[p]);
    v.insert(v.end(), packed.begin(), packed.end());
  }
  for (size_t i = 0; i < m.samples.size(); ++i) {
    const S3mSample& s = m.samples[i];
    const size_t r = records[i];
    v[r] = s.type;
    if (s.type != 1) continue;
    pad16(v);
    const size_t para = v.size() / 16;
    v[r + 0x0D] = static_cast<uint8_t>(para >> 16);
    put16(v, r + 0x0E, static_cast<uint32_t>(para & 0xFFFF));
    put32(v, r + 0x10, s.length >= 0 ? static_cast<uint32_t>(s.length) : static_cast<uint32_t>(s.data.size()));
    put32(v, r + 0x14, s.loop_start);
    put32(v, r + 0x18, s.loop_end);
    v[r + 0x1C] = s.volume;
    v[r + 0x1F] = static_cast<uint8_t>((s.loop ? 1 : 0) | (s.wide ? 4 : 0));
    put32(v, r + 0x20, s.c2_speed);
    put16(v, r + 0x28, 1);
    std::copy_n("SCRS", 4, v.begin() + static_cast<long>(r) + 0x4C);
    for (int x : s.data) {
      if (s.wide) {
        const uint32_t w = static_cast<uint32_t>(x + (m.format == 2 ? 32768 : 0)) & 0xFFFF;
        v.push_back(static_cast<uint8_t>(w));
        v.push_back(static_cast<uint8_t>(w >> 8));
      } else {
        v.push_back(static_cast<uint8_t>(x + (m.format == 2 ? 128 : 0)));
      }
    }
  }
  pad16(v);
  return v;
}

bool s3m_write_file(const std::string& path, const S3mModule& m) {
  const std::vector<uint8_t> image = s3m_build(m);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  return std::fclose(f) == 0 && ok;
}

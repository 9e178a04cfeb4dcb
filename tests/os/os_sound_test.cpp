// The sound-buffer service on the virtual device: cursors, the two-part lock, the gain laws, format
// checks and the mixer's conversions; and one smoke run on SDL's dummy driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "os_const_dx.h"
#include "os_sound.h"

namespace {

// Derives the frame size and the byte rate from the other values: 2 channels of 16 bits give 2 *
// 16 / 8 = 4 bytes a frame, and at 44100 Hz 176400 bytes a second. Nothing is checked, so tests
// can also build formats that the service must refuse.
OS_WAVEFORMAT pcm(uint16_t channels, uint16_t bits, uint32_t rate) {
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return OS_WAVEFORMAT{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// Gives each test a fresh sound object on the virtual device, where time passes only when a test
// asks for frames. Buffers made through buffer() belong to the fixture and must not be released by
// the test.
class OsSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend is chosen before the object is created, since creation opens the device on it.
    os_sound_backend_set(OS_SOUND_BACKEND_VIRTUAL);
    ASSERT_EQ(os_sound_create(&ds), DS_OK);
  }
  void TearDown() override {
    // Buffers go first, then the object. A test that releases the object itself sets ds to null so
    // that it is not released twice here.
    for (OS_DSBUFFER* b : made) os_sound_buffer_release(b);
    if (ds) os_sound_release(ds);
  }
  OS_DSBUFFER* buffer(const OS_WAVEFORMAT& f, uint32_t bytes, uint32_t flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN) {
    OS_DSBUFFERDESC desc{20, flags, bytes, 0, &f};
    OS_DSBUFFER* b = nullptr;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // Callers get null on failure.
    EXPECT_EQ(os_sound_buffer_create(ds, &desc, &b), DS_OK);
    if (b) made.push_back(b);
    return b;
  }
  // A lock from offset 0 of no more than the buffer's size comes back in one part, so only p1 is
  // written. A failed ASSERT leaves this helper but not the calling test.
  void fill(OS_DSBUFFER* b, const void* data, uint32_t bytes) {
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(os_sound_buffer_lock(b, 0, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    std::memcpy(p1, data, n1);
    ASSERT_EQ(os_sound_buffer_unlock(b, p1, n1, p2, n2), DS_OK);
  }
  std::vector<int16_t> run(uint32_t frames, uint16_t channels = 2) {
    // Throws away whatever earlier runs left in the capture, so the result holds only the frames
    // mixed now. The channel count must match the device's: 10 stereo frames give 20 samples.
    os_sound_virtual_take(nullptr, SIZE_MAX);
    os_sound_virtual_run(frames);
    std::vector<int16_t> out(frames * channels);
    EXPECT_EQ(os_sound_virtual_take(out.data(), out.size()), out.size());
    return out;
  }
  OS_DSOUND* ds = nullptr;
  std::vector<OS_DSBUFFER*> made;
};

TEST_F(OsSoundTest, LockGivesOneOrTwoPartsAndRefusesOutOfRange) {
  OS_DSBUFFER* b = buffer(pcm(2, 16, 44100), 4000);
  ASSERT_NE(b, nullptr);
  struct Case {
    uint32_t offset, bytes, flags;
    int32_t result;
    uint32_t p1_offset, n1, n2;
  };
  // Write cursor of a stopped buffer at 0: one 512-frame period ahead, 2048 bytes.
  const Case cases[] = {
      {0, 1000, 0, DS_OK, 0, 1000, 0},
      {3000, 1000, 0, DS_OK, 3000, 1000, 0},
      {3000, 1800, 0, DS_OK, 3000, 1000, 800},
      {3999, 4000, 0, DS_OK, 3999, 1, 3999},
      {4000, 4, 0, DSERR_INVALIDPARAM, 0, 0, 0},
      {0, 4001, 0, DSERR_INVALIDPARAM, 0, 0, 0},
      {1234, 0, DSBLOCK_ENTIREBUFFER, DS_OK, 1234, 2766, 1234},
      {0, 2000, DSBLOCK_FROMWRITECURSOR, DS_OK, 2048, 1952, 48},
  };
  // In the wrapped cases the first part runs to the end of the ring and the rest starts at its
  // beginning: 1800 bytes from 3000 split into 1000 and 800. With the entire-buffer flag the byte
  // count of 0 is ignored, and offset 1234 gives 4000 - 1234 = 2766, then 1234. From the write
  // cursor the given offset is ignored: 4000 - 2048 = 1952, then 48.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " bytes " << c.bytes << " flags " << c.flags);
    // Starting values that no correct answer has, so an output the lock fails to set is noticed,
    // above all a second pointer that should be null.
    void *p1 = nullptr, *p2 = reinterpret_cast<void*>(1);
    uint32_t n1 = 99, n2 = 99;
    ASSERT_EQ(os_sound_buffer_lock(b, c.offset, c.bytes, &p1, &n1, &p2, &n2, c.flags), c.result);
    if (c.result != DS_OK) continue;
    EXPECT_EQ(n1, c.n1);
    EXPECT_EQ(n2, c.n2);
    EXPECT_EQ(p2 == nullptr, c.n2 == 0);
    if (c.n2) {
      // The second part begins at the start of the ring, so the distance between the pointers is
      // the offset at which the lock really began. Without a second part there is no base to
      // measure from.
      EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), static_cast<ptrdiff_t>(c.p1_offset));
    }
    EXPECT_EQ(os_sound_buffer_unlock(b, p1, n1, p2, n2), DS_OK);
  }
}

TEST_F(OsSoundTest, WrappedLockWritesBothEndsOfTheRingAndUnlockChecksPointers) {
  OS_DSBUFFER* b = buffer(pcm(1, 8, 22050), 100);
  void *p1, *p2;
  uint32_t n1, n2;
  // 20 bytes from 90 in a ring of 100 give two parts of 10: bytes 90 to 99, then 0 to 9.
  ASSERT_EQ(os_sound_buffer_lock(b, 90, 20, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(static_cast<uint8_t*>(p1)[0], 0x80) << "a new 8-bit buffer holds silence";
  std::memset(p1, 0xA0, n1);
  std::memset(p2, 0xB0, n2);
  // Swapped pointers are refused and leave the lock in place, so the correct unlock after it still
  // succeeds.
  EXPECT_EQ(os_sound_buffer_unlock(b, p2, n1, p1, n2), DSERR_INVALIDPARAM);
  ASSERT_EQ(os_sound_buffer_unlock(b, p1, n1, p2, n2), DS_OK);
  // Locked whole from offset 0, the ring comes back as one part and can be indexed directly. The
  // bytes checked lie on each side of the two seams.
  ASSERT_EQ(os_sound_buffer_lock(b, 0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  const uint8_t* ring = static_cast<uint8_t*>(p1);
  EXPECT_EQ(ring[9], 0xB0);
  EXPECT_EQ(ring[10], 0x80);
  EXPECT_EQ(ring[89], 0x80);
  EXPECT_EQ(ring[90], 0xA0);
  EXPECT_EQ(os_sound_buffer_unlock(b, p1, 0, nullptr, 0), DS_OK) << "an unlock may commit fewer bytes";
}

TEST_F(OsSoundTest, PlayCursorFollowsTheDeviceLoopsAndOneShotsEnd) {
  OS_DSBUFFER* loop = buffer(pcm(2, 16, 44100), 4 * 1000);
  // Both buffers hold 1000 frames of 4 bytes, but at 22050 Hz this one lasts 2000 frames of the
  // 44100 Hz device.
  OS_DSBUFFER* once = buffer(pcm(2, 16, 22050), 4 * 1000);
  ASSERT_EQ(os_sound_buffer_play(loop, 0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(os_sound_buffer_play(once, 0, 0, 0), DS_OK);
  uint32_t play, write, status;
  // 300 device frames move the loop by 300 * 4 = 1200 bytes and the slower buffer by 150 * 4 =
  // 600.
  os_sound_virtual_run(300);
  ASSERT_EQ(os_sound_buffer_position_get(loop, &play, &write), DS_OK);
  EXPECT_EQ(play, 1200u);
  EXPECT_EQ(write, (1200u + 512 * 4) % 4000);
  ASSERT_EQ(os_sound_buffer_position_get(once, &play, nullptr), DS_OK);
  EXPECT_EQ(play, 600u) << "half the rate moves half as far";
  os_sound_virtual_run(800);
  os_sound_buffer_position_get(loop, &play, nullptr);
  EXPECT_EQ(play, 400u) << "1100 frames into a 1000-frame loop";
  os_sound_buffer_status_get(loop, &status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  // 2100 device frames in all, past the 2000 the one-shot lasts. It stops by itself and its cursor
  // goes back to 0.
  os_sound_virtual_run(1000);
  os_sound_buffer_status_get(once, &status);
  EXPECT_EQ(status, 0u);
  os_sound_buffer_position_get(once, &play, nullptr);
  EXPECT_EQ(play, 0u);
  ASSERT_EQ(os_sound_buffer_stop(loop), DS_OK);
  // The variable named write holds the play position here, taken just after the stop to compare
  // with the one after 100 more frames.
  os_sound_buffer_position_get(loop, &write, nullptr);
  os_sound_virtual_run(100);
  os_sound_buffer_position_get(loop, &play, nullptr);
  EXPECT_EQ(play, write) << "a stopped buffer keeps its place";
  EXPECT_EQ(os_sound_buffer_position_set(loop, 7), DS_OK);
  os_sound_buffer_position_get(loop, &play, nullptr);
  EXPECT_EQ(play, 4u) << "positions round down to a frame";
  // 4000 is the size of the buffer, so it is the first position outside it.
  EXPECT_EQ(os_sound_buffer_position_set(loop, 4000), DSERR_INVALIDPARAM);
}

TEST_F(OsSoundTest, VolumeAndPanLaws) {
  // A constant signal makes the result independent of the cursor: each output sample divided by
  // 10000 is the gain of its side.
  std::vector<int16_t> dc(2 * 1000, 10000);
  OS_DSBUFFER* b = buffer(pcm(2, 16, 44100), 4 * 1000);
  fill(b, dc.data(), 4000);
  os_sound_buffer_play(b, 0, 0, DSBPLAY_LOOPING);
  struct Case {
    int32_t volume, pan;
    double left, right;
  };
  // Volume and pan count in hundredths of a decibel, so -600 is a gain of 10^(-6/20) = 0.501. Pan
  // turns down only the side it moves away from: positive values the left, negative ones the
  // right. The two multiply, so volume -600 with pan -600 gives 0.501 on the left and 0.501 *
  // 0.501 = 0.251 on the right. The extreme value 10000 is full silence.
  const Case cases[] = {
      {0, 0, 1.0, 1.0},           {-600, 0, 0.501, 0.501},   {-10000, 0, 0.0, 0.0},
      {0, 10000, 0.0, 1.0},       {0, -10000, 1.0, 0.0},     {0, 600, 0.501, 1.0},
      {-600, -600, 0.501, 0.251},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "volume " << c.volume << " pan " << c.pan);
    ASSERT_EQ(os_sound_buffer_volume_set(b, c.volume), DS_OK);
    ASSERT_EQ(os_sound_buffer_pan_set(b, c.pan), DS_OK);
    std::vector<int16_t> out = run(10);
    EXPECT_NEAR(out[0] / 10000.0, c.left, 0.001);
    EXPECT_NEAR(out[1] / 10000.0, c.right, 0.001);
    // The tolerance above would let samples of up to 10 through; silence has to be exactly zero.
    if (c.left == 0.0) {
      EXPECT_EQ(out[0], 0);
    }
    if (c.right == 0.0) {
      EXPECT_EQ(out[1], 0);
    }
  }
  // Volume can only attenuate, so 0 is the loudest value and 1 is out of range.
  EXPECT_EQ(os_sound_buffer_volume_set(b, 1), DSERR_INVALIDPARAM);
  EXPECT_EQ(os_sound_buffer_pan_set(b, -10001), DSERR_INVALIDPARAM);
}

TEST_F(OsSoundTest, EightBitMonoRampIsResampledIntoSixteenBitStereo) {
  std::vector<uint8_t> ramp(100);
  // 128 is the zero level of unsigned 8-bit samples, so sample i stands i steps above silence. The
  // largest value, 227, still fits the byte.
  for (int i = 0; i < 100; ++i) ramp[i] = static_cast<uint8_t>(128 + i);
  OS_DSBUFFER* b = buffer(pcm(1, 8, 22050), 100);
  fill(b, ramp.data(), 100);
  os_sound_buffer_play(b, 0, 0, 0);
  // At half the device's rate each source sample covers two stereo frames, so sample i starts at
  // out[4 * i] and 20 frames use 10 samples. For i = 3 the even frame is 3 * 256 = 768 and the odd
  // one 896, half way to 1024.
  std::vector<int16_t> out = run(20);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out[4 * i], i << 8) << "even frames land on a sample";
    EXPECT_EQ(out[4 * i + 1], i << 8) << "mono feeds both sides";
    EXPECT_EQ(out[4 * i + 2], (i << 8) + 128) << "odd frames are interpolated half way";
  }
}

TEST_F(OsSoundTest, MixIsClippedAndFoldedToAMonoDevice) {
  OS_DSBUFFER* primary;
  // The primary buffer is created without a size or format. Setting its format afterwards changes
  // the format of the device itself.
  OS_DSBUFFERDESC pdesc{20, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
  ASSERT_EQ(os_sound_buffer_create(ds, &pdesc, &primary), DS_OK);
  made.push_back(primary);
  const OS_WAVEFORMAT mono = pcm(1, 16, 44100);
  ASSERT_EQ(os_sound_buffer_format_set(primary, &mono), DS_OK);
  std::vector<int16_t> left_loud(2 * 10);
  // Left and right differ in sign and size, so the result shows whether clipping comes before or
  // after the fold to mono.
  for (int i = 0; i < 10; ++i) left_loud[2 * i] = 30000, left_loud[2 * i + 1] = -2000;
  OS_DSBUFFER* a = buffer(pcm(2, 16, 44100), 40);
  OS_DSBUFFER* b = buffer(pcm(2, 16, 44100), 40);
  fill(a, left_loud.data(), 40);
  fill(b, left_loud.data(), 40);
  os_sound_buffer_play(a, 0, 0, DSBPLAY_LOOPING);
  os_sound_buffer_play(b, 0, 0, DSBPLAY_LOOPING);
  std::vector<int16_t> out = run(4, 1);
  // The two buffers add up to 60000 on the left, clipped to 32767, and -4000 on the right; the
  // mean is 14383. Folding before clipping would give 28000 instead.
  EXPECT_EQ(out[0], (32767 - 4000) / 2);
}

TEST_F(OsSoundTest, FormatsAndControlsAreChecked) {
  struct Case {
    OS_WAVEFORMAT format;
    uint32_t bytes;
    int32_t result;
  };
  OS_WAVEFORMAT bad_align = pcm(2, 16, 44100);
  // A 16-bit stereo frame takes 4 bytes, so an alignment of 2 contradicts the other fields.
  bad_align.block_align = 2;
  OS_WAVEFORMAT float_tag = pcm(2, 16, 44100);
  float_tag.format_tag = 3;
  const Case cases[] = {
      {pcm(2, 16, 44100), 4, DS_OK},           {pcm(1, 8, 100), 100, DS_OK},
      {pcm(1, 8, 99), 100, DSERR_BADFORMAT},   {pcm(3, 16, 44100), 600, DSERR_BADFORMAT},
      {pcm(1, 24, 44100), 300, DSERR_BADFORMAT}, {bad_align, 400, DSERR_BADFORMAT},
      {float_tag, 400, DSERR_BADFORMAT},       {pcm(1, 8, 8000), 3, DSERR_INVALIDPARAM},
      {pcm(1, 8, 8000), 0x10000000, DSERR_INVALIDPARAM},
  };
  // The cases sit on the limits: 100 Hz passes and 99 does not, 4 bytes pass and 3 do not. A bad
  // format and a bad size give different errors, so the size cases use a valid format.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.format.channels << "ch " << c.format.bits_per_sample << "bit "
                                      << c.format.samples_per_sec << "Hz " << c.bytes << " bytes");
    OS_DSBUFFERDESC desc{20, DSBCAPS_STATIC, c.bytes, 0, &c.format};
    OS_DSBUFFER* b = nullptr;
    EXPECT_EQ(os_sound_buffer_create(ds, &desc, &b), c.result);
    EXPECT_EQ(b != nullptr, c.result == DS_OK);
    // Created without the fixture's helper, so it has to be released here.
    if (b) os_sound_buffer_release(b);
  }
  OS_DSBUFFER* plain = buffer(pcm(1, 16, 22050), 200, DSBCAPS_STATIC);
  // The values themselves are valid; the calls are refused because the buffer was created without
  // the control flags.
  EXPECT_EQ(os_sound_buffer_volume_set(plain, 0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(os_sound_buffer_pan_set(plain, 0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(os_sound_buffer_frequency_set(plain, 22050), DSERR_CONTROLUNAVAIL);
}

TEST_F(OsSoundTest, PrimaryProbeLearnsTheAcceptedRates) {
  OS_SOUND_VIRTUAL only22{{22050, 0, 0, 0}, DSCAPS_PRIMARYSTEREO, 512, false};
  // The configuration changes after the fixture has created the object, and still decides the
  // capabilities and formats reported below.
  os_sound_virtual_config(&only22);
  OS_DSCAPS caps{};
  caps.size = 96;
  ASSERT_EQ(os_sound_caps_get(ds, &caps), DS_OK);
  EXPECT_EQ(caps.flags, DSCAPS_PRIMARYSTEREO);
  OS_DSBUFFER* primary = nullptr;
  OS_DSBUFFERDESC desc{20, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
  ASSERT_EQ(os_sound_buffer_create(ds, &desc, &primary), DS_OK);
  made.push_back(primary);
  // Tries the rates from high to low, as a program looking for a supported one would. The refused
  // 11025 comes after the accepted 22050, so the device format read below also shows that a
  // refusal leaves the current format alone.
  for (uint32_t rate : {44100u, 22050u, 11025u}) {
    const OS_WAVEFORMAT f = pcm(2, 8, rate);
    EXPECT_EQ(os_sound_buffer_format_set(primary, &f), rate == 22050 ? DS_OK : DSERR_BADFORMAT) << rate;
  }
  OS_WAVEFORMAT device;
  ASSERT_TRUE(os_sound_device_format_get(&device));
  EXPECT_EQ(device.samples_per_sec, 22050u);
  EXPECT_EQ(device.bits_per_sample, 8);
  void *p1, *p2;
  uint32_t n1, n2;
  // The samples of the primary buffer are not open to a lock at this priority level, even though
  // its format could be set.
  EXPECT_EQ(os_sound_buffer_lock(primary, 0, 4, &p1, &n1, &p2, &n2, 0), DSERR_PRIOLEVELNEEDED);
}

TEST_F(OsSoundTest, BuffersStayUsableAfterTheObjectIsReleased) {
  OS_DSBUFFER* b = buffer(pcm(1, 16, 44100), 200);
  ASSERT_EQ(os_sound_release(ds), 0u);
  // Keeps TearDown from releasing the object again. The buffer stays in the fixture's list and is
  // released after its object is gone.
  ds = nullptr;
  EXPECT_EQ(os_sound_buffer_play(b, 0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(os_sound_buffer_volume_set(b, -100), DS_OK);
  os_sound_virtual_run(50);
  uint32_t play;
  os_sound_buffer_position_get(b, &play, nullptr);
  EXPECT_EQ(play, 0u) << "nothing plays without the device";
  EXPECT_EQ(os_sound_buffer_stop(b), DS_OK);
}

TEST(OsSoundVirtual, NoDriverFailsCreate) {
  os_sound_backend_set(OS_SOUND_BACKEND_VIRTUAL);
  OS_SOUND_VIRTUAL none{{44100, 0, 0, 0}, 0, 512, true};
  os_sound_virtual_config(&none);
  // Starts as a pointer that is not null, so the check below proves that a failed create clears
  // it.
  OS_DSOUND* ds = reinterpret_cast<OS_DSOUND*>(1);
  EXPECT_EQ(os_sound_create(&ds), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);
}

// SDL's dummy driver consumes audio in real time; only the direction of the cursor is checked.
TEST(OsSoundSdl, DummyDeviceAdvancesALoopingBuffer) {
  os_sound_backend_set(OS_SOUND_BACKEND_SDL);
  OS_DSOUND* ds = nullptr;
  ASSERT_EQ(os_sound_create(&ds), DS_OK);
  const OS_WAVEFORMAT f = pcm(2, 16, 44100);
  // 176400 bytes are one second of sound at 44100 frames of 4 bytes.
  OS_DSBUFFERDESC desc{20, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, 176400, 0, &f};
  OS_DSBUFFER* b = nullptr;
  ASSERT_EQ(os_sound_buffer_create(ds, &desc, &b), DS_OK);
  ASSERT_EQ(os_sound_buffer_play(b, 0, 0, DSBPLAY_LOOPING), DS_OK);
  uint32_t play = 0;
  // The deadline is for the busiest machine; the cursor moves within a period or two.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Leaves the loop at the first movement, so a passing run takes far less than the deadline.
  while (play == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    os_sound_buffer_position_get(b, &play, nullptr);
  }
  EXPECT_GT(play, 0u);
  EXPECT_EQ(play % 4, 0u);
  os_sound_buffer_release(b);
  os_sound_release(ds);
  // The backend choice outlives the test, so it is put back for those that follow.
  os_sound_backend_set(OS_SOUND_BACKEND_VIRTUAL);
}

}  // namespace

namespace {

// Main thread starting and stopping, a timer thread refilling, the audio thread mixing (the
// ThreadSanitizer build runs this too): nothing may fault, and the buffer ends holding exactly what the
// refills last wrote, each tenth of it one value throughout.
TEST(OsSoundSdl, PlayStopAndRefillFromThreeThreads) {
  os_sound_backend_set(OS_SOUND_BACKEND_SDL);
  OS_DSOUND* ds = nullptr;
  ASSERT_EQ(os_sound_create(&ds), DS_OK);
  // 17640 bytes are a tenth of a second, cut into 10 chunks of 1764 bytes, or 441 whole frames
  // each.
  constexpr uint32_t kBytes = 17640, kChunk = 1764, kChunks = kBytes / kChunk;
  const OS_WAVEFORMAT f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  OS_DSBUFFERDESC desc{20, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, kBytes, 0, &f};
  OS_DSBUFFER* b = nullptr;
  ASSERT_EQ(os_sound_buffer_create(ds, &desc, &b), DS_OK);
  std::atomic<bool> stop{false};
  std::atomic<int> refills{0};
  std::vector<uint8_t> last(kChunks, 0);  // the timer thread's own until it is joined
  std::thread timer([&] {
    // Goes on after the stop flag until each chunk has had its turn, so a slow start of this
    // thread cannot leave part of the buffer unwritten.
    for (uint32_t n = 0; !stop || n < kChunks; ++n) {
      const uint32_t chunk = n % kChunks;
      // Runs from 1 to 251 and is never 0, the byte of an untouched 16-bit buffer. As 251 is no
      // multiple of the 10 chunks, a chunk gets a new value on each visit: chunk 0 gets 1, then
      // 11.
      const uint8_t value = static_cast<uint8_t>(1 + n % 251);
      void *p1, *p2;
      uint32_t n1, n2, play;
      os_sound_buffer_position_get(b, &play, nullptr);
      if (os_sound_buffer_lock(b, chunk * kChunk, kChunk, &p1, &n1, &p2, &n2, 0) == DS_OK) {
        std::memset(p1, value, n1);
        if (p2) std::memset(p2, value, n2);
        os_sound_buffer_unlock(b, p1, n1, p2, n2);
        // Recorded only after a successful lock, so it matches what the buffer really holds.
        last[chunk] = value;
        ++refills;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (int i = 0; i < 100; ++i) {
    os_sound_buffer_play(b, 0, 0, DSBPLAY_LOOPING);
    os_sound_buffer_volume_set(b, -(i * 50));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    os_sound_buffer_stop(b);
  }
  stop = true;
  // The join must come before last is read: the vector has no lock of its own, and the thread
  // writes to it until it ends.
  timer.join();
  EXPECT_GE(refills.load(), static_cast<int>(kChunks));
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(os_sound_buffer_lock(b, 0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  ASSERT_EQ(n1, kBytes);
  const uint8_t* ring = static_cast<const uint8_t*>(p1);
  for (uint32_t chunk = 0; chunk < kChunks; ++chunk) {
    uint32_t wrong = 0;
    // Counts the differing bytes, so a torn refill gives one failure with its extent instead of
    // hundreds.
    for (uint32_t i = 0; i < kChunk; ++i) wrong += ring[chunk * kChunk + i] != last[chunk];
    EXPECT_EQ(wrong, 0u) << "chunk " << chunk << " should hold " << int(last[chunk]) << " throughout";
  }
  // The buffer was only read, so the unlock commits no bytes.
  EXPECT_EQ(os_sound_buffer_unlock(b, p1, 0, nullptr, 0), DS_OK);
  os_sound_buffer_release(b);
  os_sound_release(ds);
  os_sound_backend_set(OS_SOUND_BACKEND_VIRTUAL);
}

}  // namespace

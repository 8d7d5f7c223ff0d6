/*
 * Tests sound mixing and playback with the device named "null": the gains that volume and pan
 * give, the mixing arithmetic, the clamped channel count, the rule of one SOUND handle, how a WAV
 * file becomes 16-bit stereo samples at 44100 Hz, which files are refused, playing and stopping
 * channels, a missing device, and the signal mask of the mixing thread. wav() builds files in
 * memory; they reach a channel's buffer through a MEMORY_DEVICE, or are written to a temporary
 * folder and played by name. Channel buffers exist only while a SOUND handle does, and are read
 * under their own mutex.
 */
#include "sound.h"

#include <dirent.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data_device.h"
#include "folder.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// WAV stores its numbers little-endian, low byte first.
Bytes u16le(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes u32le(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// A WAV file written out field by field.
Bytes wav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& samples,
          uint32_t stated_length = 0xFFFFFFFF) {
  // The RIFF size field is left 0, then comes a 16-byte fmt chunk of format 1, PCM; for wav(2,
  // 44100, 16, ...) the byte rate is 44100 * 2 * 16 / 8 = 176400 and each frame is 4 bytes.
  Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
             1, 0};
  auto add = [&](const Bytes& x) { b.insert(b.end(), x.begin(), x.end()); };
  add(u16le(channels));
  add(u32le(rate));
  add(u32le(rate * channels * bits / 8));
  add(u16le(channels * bits / 8));
  add(u16le(bits));
  add({'d', 'a', 't', 'a'});
  // A stated_length other than the default is written as the data chunk's length in place of the
  // real one, so a file can claim more bytes than it holds.
  add(u32le(stated_length == 0xFFFFFFFF ? uint32_t(samples.size()) : stated_length));
  add(samples);
  return b;
}

std::vector<int16_t> frames_of(LINUX_SOUND_BUFFER* buffer) {
  std::lock_guard<std::mutex> lock(buffer->mutex);
  // length counts bytes, so halving it gives the number of 16-bit samples; the copy is made under
  // the buffer's lock, and a buffer without data gives zeros.
  std::vector<int16_t> out(buffer->length / 2);
  if (buffer->data) memcpy(out.data(), buffer->data, out.size() * 2);
  return out;
}

bool eventually(const std::function<bool()>& condition) {
  return zt::wait_for("the sound's state", condition, zt::kHangLimitMs, 10);
}

TEST(SoundMixer, Gains) {
  struct Case {
    INT_S32 volume, pan, left, right;
  } cases[] = {
      {0, 0, 1, 1},       {100, 0, 100, 100}, {100, -100, 100, 1}, {100, 100, 1, 100},
      {50, 0, 10, 10},    {100, -50, 100, 10}, {50, 50, 3, 10},    {0, -100, 1, 1},
  };
  // In these cases each gain lies between 1 and 100, and silence or a full pan away gives 1 rather
  // than 0; panning halfway gives the far side 10, the same as half volume gives both.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.volume) + "/" + std::to_string(c.pan));
    INT_S32 left = -1, right = -1;
    get_sound_gains(c.volume, c.pan, &left, &right);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
  }
}

TEST(SoundMixer, ScalesAddsAndWrapsWithoutClipping) {
  const INT_S16 a[] = {30000, -30000, 100, -150};
  INT_S16 mix[4] = {7, 7, 7, 7};
  // The last argument 0 overwrites the mix, as the 7s vanish; 2 frames are 4 samples since frames
  // are stereo, and a gain of 100 leaves them unchanged.
  mix_sound_frames(mix, a, 2, 100, 100, 0);
  EXPECT_EQ(std::vector<INT_S16>(mix, mix + 4), (std::vector<INT_S16>{30000, -30000, 100, -150}));
  // A second channel on the first frame only: the sums wrap.
  mix_sound_frames(mix, a, 1, 100, 100, 1);
  // 30000 + 30000 = 60000 wraps to 60000 - 65536 = -5536; only the first frame's two samples
  // change.
  EXPECT_EQ(std::vector<INT_S16>(mix, mix + 4), (std::vector<INT_S16>{-5536, 5536, 100, -150}));
  // Quiet gains truncate toward zero.
  mix_sound_frames(mix, a, 2, 1, 50, 0);
  // Gains act as hundredths: 30000 * 1 / 100 = 300 on the left, -30000 * 50 / 100 = -15000 on the
  // right, and -150 * 50 / 100 = -75; the last argument 0 overwrites again.
  EXPECT_EQ(std::vector<INT_S16>(mix, mix + 4), (std::vector<INT_S16>{300, -15000, 1, -75}));
}

class Sound : public ::testing::Test {
 protected:
  void SetUp() override { sound_device_name = "null"; }
  // kept_device puts the previous device name back after each case.
  zt::SeamRestore<decltype(sound_device_name)> kept_device{sound_device_name};
  // play bypasses the handle: it gives the bytes to channel 0's buffer and checks whether
  // play_data accepts them.
  void play(SOUND& sound, const Bytes& file, INT_U8 loop, bool expected) {
    MEMORY_DEVICE device(file);
    EXPECT_EQ(get_sound_buffer(0)->play_data(&device, loop), expected);
    (void)sound;
  }
};

TEST_F(Sound, ChannelCountIsClamped) {
  {
    SOUND sound(0);
    // 0 channels are raised to 1 and 50 lowered to 20, numbered 0 to 19; once the handle is gone
    // no buffer remains.
    EXPECT_EQ(get_sound_channel_count(&sound), 1);
  }
  {
    SOUND sound(50);
    EXPECT_EQ(get_sound_channel_count(&sound), 20);
    EXPECT_NE(get_sound_buffer(19), nullptr);
    EXPECT_EQ(get_sound_buffer(20), nullptr);
  }
  EXPECT_EQ(get_sound_buffer(0), nullptr);
}

TEST_F(Sound, SecondHandleIsFatal) {
  // Run in a child because the second handle ends the process, with status 255, after the message
  // box reports it.
  zt::ChildResult r = zt::run_in_child([] {
    SOUND first(1);
    SOUND second(1);
  });
  EXPECT_EQ(r.status, 255);
  std::string box;
  for (auto& call : zt::message_box_calls())
    for (auto& arg : call) box += arg + "\n";
  EXPECT_NE(box.find("Two sound handlers declared"), std::string::npos) << box;
}

TEST_F(Sound, SamplesBecomeSixteenBitStereoAt44100) {
  SOUND sound(1);
  struct Case {
    const char* what;
    Bytes file;
    std::vector<int16_t> frames;
  } cases[] = {
      {"16-bit stereo, 44100 Hz, unchanged", wav(2, 44100, 16, {1, 0, 2, 0, 3, 0, 4, 0}),
       {1, 2, 3, 4}},
      {"16-bit mono, 22050 Hz: twice", wav(1, 22050, 16, {0x10, 0, 0xFF, 0xFF}),
       {16, 16, 16, 16, -1, -1, -1, -1}},
      {"8-bit mono, 11025 Hz: four times, the byte repeated", wav(1, 11025, 8, {0x7F}),
       {0x7F7F, 0x7F7F, 0x7F7F, 0x7F7F, 0x7F7F, 0x7F7F, 0x7F7F, 0x7F7F}},
      {"8-bit stereo", wav(2, 44100, 8, {0x01, 0x80}), {0x0101, -32640}},
      {"32000 Hz: once", wav(1, 32000, 16, {5, 0}), {5, 5}},
      {"four channels: the first two", wav(4, 44100, 16, {1, 0, 2, 0, 3, 0, 4, 0}), {1, 2}},
      {"cut off: whole frames only",
       wav(2, 44100, 16, {1, 0, 2, 0, 3, 0}, 100), {1, 2}},
  };
  // Each case replaces what channel 0 held. Mono is copied to both sides, and each frame repeats
  // 44100 / rate times in whole numbers: 22050 gives 2, 11025 gives 4, 32000 gives 1. An 8-bit
  // byte fills both halves, so 0x80 becomes 0x8080, -32640 when signed. The cut-off file claims
  // 100 bytes but holds 6, so only its one whole 4-byte frame is kept.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    play(sound, c.file, 1, true);
    EXPECT_EQ(frames_of(get_sound_buffer(0)), c.frames);
  }
}

TEST_F(Sound, UnplayableFilesAreRefused) {
  SOUND sound(1);
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"48000 Hz", wav(2, 48000, 16, {1, 0, 2, 0})},
      {"rate 0", wav(2, 0, 16, {1, 0, 2, 0})},
      {"tiny rate: more than 2 GiB of output", wav(1, 1, 16, Bytes(30000, 1))},
      {"24-bit", wav(2, 44100, 24, Bytes(12, 1))},
      {"no channels", wav(0, 44100, 16, {1, 0})},
      {"no whole frame", wav(2, 44100, 16, {1, 0, 2})},
      {"no samples", wav(2, 44100, 16, {})},
      {"not a WAV file", Bytes(40, 'x')},
  };
  // At 1 Hz, 15000 mono samples each repeated 44100 times into 4-byte stereo frames would make
  // 15000 * 44100 * 4 = 2,646,000,000 bytes, over 2 GiB; 48000 Hz gives 44100 / 48000 = 0 repeats,
  // and three bytes hold no whole 4-byte frame.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    play(sound, wav(1, 44100, 16, {1, 0}), 1, true);  // something to release
    play(sound, c.file, 1, false);
    // A refused file still releases what the channel held: no length, no data, nothing playing.
    EXPECT_EQ(get_sound_buffer(0)->length, 0);
    EXPECT_EQ(get_sound_buffer(0)->data, nullptr);
    EXPECT_FALSE(is_sound_playing(&sound, 0));
  }
}

TEST_F(Sound, PlayingStoppingAndFreeChannels) {
  std::string dir = zt::make_temp_dir("snd");
  // 4000 bytes of 16-bit stereo are 1000 frames, about 23 ms at 44100 Hz.
  zt::write_bytes(dir + "/loop.wav", wav(2, 44100, 16, Bytes(4000, 1)));
  FOLDER folder;
  snprintf(folder.path, sizeof folder.path, "%s", dir.c_str());
  SOUND sound(2);
  // Volume 150 and pan -300 are clamped to 100 and -100, and the call answers with the channel it
  // used.
  EXPECT_EQ(play_sound_file(&sound, 0, &folder, "loop.wav", 150, -300, 1), 0);
  EXPECT_EQ(get_sound_buffer(0)->volume, 100);
  EXPECT_EQ(get_sound_buffer(0)->pan, -100);
  EXPECT_TRUE(is_sound_playing(&sound, 0));
  // Channel 1 is the one not playing; once both loop none is free and the answer is -1.
  EXPECT_EQ(play_sound_on_free_channel(&sound, &folder, "loop.wav", 50, 0, 1), 1);
  EXPECT_EQ(play_sound_on_free_channel(&sound, &folder, "loop.wav", 50, 0, 1), -1);
  // Volume -5 is clamped to 0, while pan 70 is kept.
  set_sound_volume(&sound, 1, -5);
  set_sound_pan(&sound, 1, 70);
  EXPECT_EQ(get_sound_buffer(1)->volume, 0);
  EXPECT_EQ(get_sound_buffer(1)->pan, 70);
  // A looping channel keeps playing until stopped.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(is_sound_playing(&sound, 0));
  // Channel 255 stops every channel, so both stop here.
  stop_sound_channel(&sound, 255);
  EXPECT_FALSE(is_sound_playing(&sound, 0));
  EXPECT_FALSE(is_sound_playing(&sound, 1));

  // Channel 2 lies past the two channels and -1 below them; a missing file and a null handle are
  // refused too, and channel 9 never plays.
  EXPECT_EQ(play_sound_file(&sound, 2, &folder, "loop.wav", 50, 0, 0), -1);
  EXPECT_EQ(play_sound_file(&sound, -1, &folder, "loop.wav", 50, 0, 0), -1);
  EXPECT_EQ(play_sound_file(&sound, 0, &folder, "missing.wav", 50, 0, 0), -1);
  EXPECT_EQ(play_sound_file(nullptr, 0, &folder, "loop.wav", 50, 0, 0), -1);
  EXPECT_FALSE(is_sound_playing(&sound, 9));

  // Without loop the sound ends by itself.
  EXPECT_EQ(play_sound_file(&sound, 1, &folder, "loop.wav", 50, 0, 0), 1);
  // Without loop the 23 ms sound ends on its own, so it is polled rather than checked at once.
  EXPECT_TRUE(eventually([&] { return !is_sound_playing(&sound, 1); }));

  stop_sound();
  // stop_sound leaves the handle in place, but playing on it then fails with -1.
  EXPECT_EQ(play_sound_file(&sound, 0, &folder, "loop.wav", 50, 0, 1), -1);
  EXPECT_FALSE(is_sound_playing(&sound, 0));
}

TEST_F(Sound, MissingDeviceEndsTheThread) {
  sound_device_name = "no_such_device_here";
  SOUND sound(1);
  std::string dir = zt::make_temp_dir("snd");
  zt::write_bytes(dir + "/a.wav", wav(2, 44100, 16, {1, 0, 2, 0}));
  FOLDER folder;
  snprintf(folder.path, sizeof folder.path, "%s", dir.c_str());
  // The device cannot be opened, so the mixing thread ends and playing answers -1 from then on;
  // polled because the thread ends in its own time.
  EXPECT_TRUE(eventually([&] { return play_sound_file(&sound, 0, &folder, "a.wav", 50, 0, 1) == -1; }));
}

// The threads of this process, by id.
std::set<std::string> task_ids() {
  // Each entry of /proc/self/task is one thread of this process; "." and ".." are skipped.
  std::set<std::string> ids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ids.insert(e->d_name);
    closedir(d);
  }
  return ids;
}

// The signals a thread blocks, from its status ("SigBlk:" in hex).
unsigned long long blocked_signals(const std::string& tid) {
  // Bit sig - 1 of the mask is set when signal sig is blocked; without the line the answer is 0,
  // nothing blocked.
  std::ifstream status("/proc/self/task/" + tid + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  return 0;
}

// A termination signal is always taken by the thread that created the
// handle, never by the mixing thread: it blocks them from its start.
TEST_F(Sound, TheMixingThreadNeverTakesATerminationSignal) {
  // The one thread id that appears after the handle is made is taken to be the mixing thread.
  const std::set<std::string> before = task_ids();
  SOUND sound(2);
  std::set<std::string> added;
  ASSERT_TRUE(eventually([&] {
    added.clear();
    for (const std::string& id : task_ids())
      if (!before.count(id)) added.insert(id);
    return !added.empty();
  }));
  ASSERT_EQ(added.size(), 1u);
  // A thread blocks every signal while it starts: the mask is read once it
  // has mixed a sound.
  std::string dir = zt::make_temp_dir("snd");
  zt::write_bytes(dir + "/a.wav", wav(2, 44100, 16, Bytes(64, 1)));
  FOLDER folder;
  snprintf(folder.path, sizeof folder.path, "%s", dir.c_str());
  // The 64 bytes are 16 frames; the sound does not loop, so waiting for it to end shows the thread
  // has mixed.
  ASSERT_EQ(play_sound_file(&sound, 0, &folder, "a.wav", 50, 0, 0), 0);
  ASSERT_TRUE(eventually([&] { return !is_sound_playing(&sound, 0); }));
  const unsigned long long mask = blocked_signals(*added.begin());
  // SIGTERM, signal 15, is bit 14 of the mask.
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM}) EXPECT_TRUE(mask >> (sig - 1) & 1) << sig;
  // The creating thread's own mask is as it was.
  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, nullptr, &mine);
  EXPECT_FALSE(sigismember(&mine, SIGINT));
  EXPECT_FALSE(sigismember(&mine, SIGTERM));
}

TEST(SoundIdle, NothingRunsWithoutAHandle) {
  // With no handle these calls do nothing, and the queries answer null, false or -1.
  update_sound();
  stop_sound();
  EXPECT_EQ(get_sound_buffer(0), nullptr);
  EXPECT_FALSE(is_sound_playing(nullptr, 0));
  EXPECT_EQ(play_sound_on_free_channel(nullptr, nullptr, "x", 0, 0, 0), -1);
}

}  // namespace

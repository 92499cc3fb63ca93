// replay.cpp - the replay file's codec (layout in replay.h).
//
// Index
//   bytes . . . . . . Put*, Reader
//   input . . . . . . ReplayInput::Capture, Apply, EncodeInput, DecodeInput
//   update records  . ReplayWriter::Add, ReplayCursor::Next
//   file  . . . . . . bb_replay_Encode, bb_replay_Parse, bb_replay_Load, bb_replay_Crc32
#include "game/replay.h"

#include <climits>
#include <cstdio>
#include <cstring>


namespace {

// An update record starts with one tag byte: bits 0-1 hold the render count, bit 2 says a size
// follows, bit 3 says input items follow, bits 4-5 hold the clock form and bits 6-7 must be zero.
// One render with changed input and a clock step of 17 gives 0x01 | 0x08 | 0x10 = 0x19. The ITEM_
// codes open the entries of the input part. These values are the file format, so changing one
// makes existing files unreadable.
enum : int {
  TAG_RENDERS = 0x03,
  // Render counts 0 to 2 fit in the tag itself; 3 means the real count, 3 or more, follows as a
  // varint.
  TAG_RENDERS_MORE = 3,
  TAG_SIZE = 0x04,
  TAG_INPUT = 0x08,
  TAG_CLOCK_SHIFT = 4,
  TAG_UNUSED = 0xC0,
  CLOCK_SAME_16 = 0,
  CLOCK_SAME_17 = 1,
  CLOCK_SAME_STEP = 2,
  CLOCK_LIST = 3,
  ITEM_END = 0,
  ITEM_KEYS = 1,
  ITEM_HITS = 2,
  ITEM_CHARS = 3,
  ITEM_MOUSE = 4,
  ITEM_TOUCH = 5,
  ITEM_JOY = 6,
  ITEM_ACCEL = 7,
  SNAPSHOT_MAX_ARRAY = 255,
  SNAPSHOT_MAX_INDEX = 1 << 24,
};

// --- Bytes ---------------------------------------------------------------------

void PutU8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }

void PutLE(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Seven bits per byte, lowest first, with the top bit set on each byte but the last. 300 becomes
// 0xAC 0x02: the low seven bits 0x2C with the top bit set, then 300 >> 7 = 2. Zero still takes one
// byte.
void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

// Folds the sign into bit 0 so that small negative steps stay short as varints: 0, -1, 1, -2
// become 0, 1, 2, 3. Without it -1 would take ten bytes.
uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t UnZigZag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// The clock reading `step` after `from`; false when it is not a reading the
// host's clock can give (outside int), as only a damaged file says.
bool ClockReading(int64_t from, int64_t step, int64_t* reading) {
  int64_t r = 0;
  // The sum is made in 64 bits with an overflow check, because step may be any 64-bit value read
  // from the file. On failure *reading keeps its old value.
  if (__builtin_add_overflow(from, step, &r) || r < INT_MIN || r > INT_MAX) return false;
  *reading = r;
  return true;
}

// Text in a fixed field: cut or padded with `pad` to n bytes.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t n, char pad) {
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(i < text.size() ? text[i] : pad));
}

// Copies the bit pattern instead of converting the value, so -0.0 and NaN payloads also come back
// from Reader::F32 unchanged.
void PutF32(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutLE(out, bits, 4);
}

// Bounds-checked reading; once a read fails every later read fails too.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  bool AtEnd() const { return pos_ == size_; }

  uint64_t LE(int bytes) {
    // pos_ never passes size_, so the subtraction cannot wrap, whereas pos_ + bytes compared with
    // size_ could.
    if (!ok_ || size_ - pos_ < static_cast<size_t>(bytes)) return Fail();
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += static_cast<size_t>(bytes);
    return v;
  }
  // Accepts at most ten bytes (shifts 0 to 63). A tenth byte that still has its top bit set fails
  // the reader, so a long run of 0x80 bytes cannot shift past 64 bits.
  uint64_t Varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const uint64_t b = LE(1);
      if (!ok_) return 0;
      v |= (b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    return Fail();
  }
  // A varint that must be at most max.
  uint64_t Bounded(uint64_t max) {
    const uint64_t v = Varint();
    // A value over max becomes 0 as well as failing the reader, so callers may use the result as a
    // count or an index before they test ok().
    return v <= max ? v : Fail();
  }
  float F32() {
    const uint32_t bits = static_cast<uint32_t>(LE(4));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // Returns 0 so that a read can fail and return in one statement. Nothing sets ok_ back to true,
  // which lets callers make several reads and test once at the end.
  uint64_t Fail() {
    ok_ = false;
    return 0;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// --- Input ---------------------------------------------------------------------

bool SameJoy(const c_JoyState& a, const c_JoyState& b) {
  // Compares bits, not float values, and only the four arrays that EncodeInput stores, so a
  // difference elsewhere in c_JoyState would not cause an item to be written.
  return std::memcmp(a.m_joyx, b.m_joyx, sizeof a.m_joyx) == 0 && std::memcmp(a.m_joyy, b.m_joyy, sizeof a.m_joyy) == 0 &&
         std::memcmp(a.m_joyz, b.m_joyz, sizeof a.m_joyz) == 0 &&
         std::memcmp(a.m_buttons, b.m_buttons, sizeof a.m_buttons) == 0;
}

// With == a change from 0.0 to -0.0 would go unrecorded, and a steady NaN would be written again
// in each update.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void PutList(std::vector<uint8_t>& out, int item, const int* values, int n) {
  PutU8(out, static_cast<uint32_t>(item));
  PutVarint(out, static_cast<uint64_t>(n));
  for (int i = 0; i < n; ++i) PutVarint(out, static_cast<uint32_t>(values[i]));
}

// Appends the items in which cur differs from prev; false when nothing differs.
bool EncodeInput(std::vector<uint8_t>& out, const ReplayInput& prev, const ReplayInput& cur) {
  const size_t start = out.size();
  if (std::memcmp(prev.keyDown, cur.keyDown, sizeof cur.keyDown) != 0) {
    // The list holds the codes whose state changed, not the keys that are down; DecodeInput flips
    // each one. Both sides must therefore start from the same previous state.
    int codes[KEY_CODES], n = 0;
    for (int c = 0; c < KEY_CODES; ++c)
      if (prev.keyDown[c] != cur.keyDown[c]) codes[n++] = c;
    PutList(out, ITEM_KEYS, codes, n);
  }
  // Hits and characters belong to a single update, so they are written whenever present and not
  // compared with prev. DecodeInput clears both counts first, so a missing item means none.
  if (cur.hits > 0) PutList(out, ITEM_HITS, cur.hitCodes, cur.hits);
  if (cur.chars > 0) PutList(out, ITEM_CHARS, cur.charCodes, cur.chars);
  if (!SameBits(prev.mouseX, cur.mouseX) || !SameBits(prev.mouseY, cur.mouseY)) {
    PutU8(out, ITEM_MOUSE);
    PutF32(out, cur.mouseX);
    PutF32(out, cur.mouseY);
  }
  for (int f = 0; f < TOUCH_FINGERS; ++f) {
    // Each finger that moved gets its own item with its number, so one moving finger costs 10
    // bytes: item code, finger and two floats.
    if (SameBits(prev.touchX[f], cur.touchX[f]) && SameBits(prev.touchY[f], cur.touchY[f])) continue;
    PutU8(out, ITEM_TOUCH);
    PutU8(out, static_cast<uint32_t>(f));
    PutF32(out, cur.touchX[f]);
    PutF32(out, cur.touchY[f]);
  }
  for (int p = 0; p < JOY_PORTS; ++p) {
    const c_JoyState& j = cur.joy[p];
    if (SameJoy(prev.joy[p], j)) continue;
    PutU8(out, ITEM_JOY);
    PutU8(out, static_cast<uint32_t>(p));
    for (int k = 0; k < JOY_STICKS; ++k) {
      PutF32(out, j.m_joyx[k]);
      PutF32(out, j.m_joyy[k]);
      PutF32(out, j.m_joyz[k]);
    }
    // Buttons are packed as a mask, button b in bit b, so buttons 0 and 3 down give 9. The
    // four-byte field has room for 32 buttons.
    uint32_t buttons = 0;
    for (int b = 0; b < JOY_BUTTONS; ++b)
      if (j.m_buttons[b]) buttons |= 1u << b;
    PutLE(out, buttons, 4);
  }
  if (std::memcmp(prev.accel, cur.accel, sizeof cur.accel) != 0) {
    PutU8(out, ITEM_ACCEL);
    for (float a : cur.accel) PutF32(out, a);
  }
  // With no change not even ITEM_END is written. The caller then leaves TAG_INPUT clear, and
  // ReplayCursor::Next does not call DecodeInput for that record.
  if (out.size() == start) return false;
  PutU8(out, ITEM_END);
  return true;
}

// Reads a list item of at most max values below limit into values; the count.
int ReadList(Reader& in, int* values, int max, uint64_t limit) {
  // Both bounds are inclusive: max is the capacity of values, and limit is the highest value let
  // through, which is why callers pass KEY_CODES - 1 for codes used as array indexes.
  const int n = static_cast<int>(in.Bounded(static_cast<uint64_t>(max)));
  for (int i = 0; i < n && in.ok(); ++i) values[i] = static_cast<int>(in.Bounded(limit));
  // A list that breaks off counts as empty, so the caller never uses entries that were not filled
  // in.
  return in.ok() ? n : 0;
}

// Works on cur in place: it must already hold the previous update's input, and items overwrite or
// flip only what changed. After a false return cur may be half updated and should be dropped.
bool DecodeInput(Reader& in, ReplayInput* cur) {
  cur->hits = cur->chars = 0;
  for (;;) {
    const int item = static_cast<int>(in.LE(1));
    if (!in.ok()) return false;
    switch (item) {
      case ITEM_END:
        return true;
      case ITEM_KEYS: {
        int codes[KEY_CODES];
        const int n = ReadList(in, codes, KEY_CODES, KEY_CODES - 1);
        for (int i = 0; i < n; ++i) cur->keyDown[codes[i]] = !cur->keyDown[codes[i]];
        break;
      }
      case ITEM_HITS:
        cur->hits = ReadList(in, cur->hitCodes, KEY_HIT_QUEUE_LEN, KEY_CODES - 1);
        break;
      case ITEM_CHARS:
        cur->chars = ReadList(in, cur->charCodes, CHAR_QUEUE_LEN, 0x10FFFF + CHAR_SPECIAL);
        break;
      case ITEM_MOUSE:
        cur->mouseX = in.F32();
        cur->mouseY = in.F32();
        break;
      case ITEM_TOUCH: {
        const uint64_t f = in.LE(1);
        if (f >= TOUCH_FINGERS) return false;
        cur->touchX[f] = in.F32();
        cur->touchY[f] = in.F32();
        break;
      }
      case ITEM_JOY: {
        const uint64_t p = in.LE(1);
        if (p >= JOY_PORTS) return false;
        c_JoyState& j = cur->joy[p];
        for (int k = 0; k < JOY_STICKS; ++k) {
          j.m_joyx[k] = in.F32();
          j.m_joyy[k] = in.F32();
          j.m_joyz[k] = in.F32();
        }
        const uint32_t buttons = static_cast<uint32_t>(in.LE(4));
        for (int b = 0; b < JOY_BUTTONS; ++b) j.m_buttons[b] = (buttons >> b) & 1u;
        break;
      }
      case ITEM_ACCEL:
        for (float& a : cur->accel) a = in.F32();
        break;
      default:
        // Items carry no length, so an unknown code cannot be skipped and ends the decoding.
        return false;
    }
    if (!in.ok()) return false;
  }
}

}  // namespace

void ReplayInput::Capture(const c_InputDevice& d) {
  std::memcpy(keyDown, d.m__keyDown, sizeof keyDown);
  // m__keyHitPut may exceed the queue's length; the clamp keeps the copy below inside both arrays.
  hits = d.m__keyHitPut < KEY_HIT_QUEUE_LEN ? d.m__keyHitPut : KEY_HIT_QUEUE_LEN;
  std::memcpy(hitCodes, d.m__keyHitQueue, sizeof(int) * static_cast<size_t>(hits));
  chars = 0;
  // Takes only the characters not yet read, from m__charGet on, and moves them to the front. Apply
  // can therefore restart the queue with m__charGet at 0.
  for (int i = d.m__charGet; i < d.m__charPut && i < CHAR_QUEUE_LEN; ++i) charCodes[chars++] = d.m__charQueue[i];
  mouseX = d.m__mouseX;
  mouseY = d.m__mouseY;
  std::memcpy(touchX, d.m__touchX, sizeof touchX);
  std::memcpy(touchY, d.m__touchY, sizeof touchY);
  for (int p = 0; p < JOY_PORTS; ++p) joy[p] = d.m__joyStates[p];
  accel[0] = d.m__accelX;
  accel[1] = d.m__accelY;
  accel[2] = d.m__accelZ;
}

void ReplayInput::Apply(c_InputDevice* d) const {
  std::memcpy(d->m__keyDown, keyDown, sizeof keyDown);
  // The old hits are cleared before the recorded ones go in through p_PutKeyHit, in their recorded
  // order; otherwise hits left from the previous update would remain beside them.
  std::memset(d->m__keyHit, 0, sizeof d->m__keyHit);
  d->m__keyHitPut = 0;
  for (int i = 0; i < hits; ++i) d->p_PutKeyHit(hitCodes[i]);
  d->m__charGet = 0;
  d->m__charPut = chars;
  std::memcpy(d->m__charQueue, charCodes, sizeof(int) * static_cast<size_t>(chars));
  d->m__mouseX = mouseX;
  d->m__mouseY = mouseY;
  std::memcpy(d->m__touchX, touchX, sizeof touchX);
  std::memcpy(d->m__touchY, touchY, sizeof touchY);
  for (int p = 0; p < JOY_PORTS; ++p) d->m__joyStates[p] = joy[p];
  d->m__accelX = accel[0];
  d->m__accelY = accel[1];
  d->m__accelZ = accel[2];
}

// --- Update records -----------------------------------------------------------------

namespace {

// The next record's clock steps count from this reading. With no earlier reading the base is 0, so
// the first step is the full clock value.
int LastReading(const ReplayUpdate& u) { return u.clock.empty() ? 0 : u.clock.back(); }

// The clock form for cur after prev, and the common step for forms 0 to 2.
int ClockForm(const ReplayUpdate& prev, const ReplayUpdate& cur, int64_t* step) {
  // Forms 0 to 2 store no count; the reader repeats the previous record's. They fit only when the
  // count is unchanged and not zero, and all readings are equal. Three readings of 1016 after
  // three ending in 1000 make CLOCK_SAME_16, with no clock bytes beyond the tag.
  if (cur.clock.empty() || cur.clock.size() != prev.clock.size()) return CLOCK_LIST;
  for (int r : cur.clock)
    if (r != cur.clock[0]) return CLOCK_LIST;
  *step = static_cast<int64_t>(cur.clock[0]) - LastReading(prev);
  if (*step == 16) return CLOCK_SAME_16;
  if (*step == 17) return CLOCK_SAME_17;
  return CLOCK_SAME_STEP;
}

}  // namespace

void ReplayWriter::Add(const ReplayUpdate& cur) {
  // Reserves the tag's place, since its bits are known only after the parts are encoded. An index
  // is kept because a pointer would dangle when stream_ grows. The parts must follow in the order
  // ReplayCursor::Next reads them: renders, size, input, clock.
  const size_t tagAt = stream_.size();
  stream_.push_back(0);
  int tag = cur.renders < TAG_RENDERS_MORE ? cur.renders : TAG_RENDERS_MORE;
  if (tag == TAG_RENDERS_MORE) PutVarint(stream_, static_cast<uint64_t>(cur.renders));
  // The first record carries its size even if it equals the initial prev_, so the stream does not
  // depend on those defaults.
  if (cur.width != prev_.width || cur.height != prev_.height || updates_ == 0) {
    tag |= TAG_SIZE;
    PutVarint(stream_, static_cast<uint32_t>(cur.width));
    PutVarint(stream_, static_cast<uint32_t>(cur.height));
  }
  if (EncodeInput(stream_, prev_.input, cur.input)) tag |= TAG_INPUT;
  int64_t step = 0;
  const int form = ClockForm(prev_, cur, &step);
  tag |= form << TAG_CLOCK_SHIFT;
  if (form == CLOCK_SAME_STEP) PutVarint(stream_, ZigZag(step));
  if (form == CLOCK_LIST) {
    PutVarint(stream_, cur.clock.size());
    int64_t last = LastReading(prev_);
    for (int r : cur.clock) {
      // Each reading is stored as the step from the one before it, the first from the previous
      // record's last. After 1000, the readings 1016 and 1018 are stored as steps 16 and 2.
      PutVarint(stream_, ZigZag(static_cast<int64_t>(r) - last));
      last = r;
    }
  }
  stream_[tagAt] = static_cast<uint8_t>(tag);
  prev_ = cur;
  ++updates_;
}

// Decodes one record as changes to prev_. pos_ and prev_ move on only after the whole record was
// read, so a failed call leaves the cursor where it was, though *out may be partly filled. False
// also means the end of the stream; AtEnd tells the two apart.
bool ReplayCursor::Next(ReplayUpdate* out) {
  if (pos_ >= size_) return false;
  Reader in(data_ + pos_, size_ - pos_);
  const int tag = static_cast<int>(in.LE(1));
  if (tag & TAG_UNUSED) return false;
  ReplayUpdate& cur = *out;
  cur.input = prev_.input;
  cur.width = prev_.width;
  cur.height = prev_.height;
  cur.renders = tag & TAG_RENDERS;
  if (cur.renders == TAG_RENDERS_MORE) cur.renders = static_cast<int>(in.Bounded(REPLAY_MAX_RENDERS));
  if (tag & TAG_SIZE) {
    cur.width = static_cast<int>(in.Bounded(REPLAY_MAX_SIZE));
    cur.height = static_cast<int>(in.Bounded(REPLAY_MAX_SIZE));
  }
  if (tag & TAG_INPUT) {
    if (!DecodeInput(in, &cur.input)) return false;
  } else {
    // The input was copied from prev_, so the previous update's hits and characters must be
    // dropped here or they would repeat.
    cur.input.hits = cur.input.chars = 0;
  }
  const int form = (tag >> TAG_CLOCK_SHIFT) & 3;
  const int64_t base = LastReading(prev_);
  if (form == CLOCK_LIST) {
    // The bound is applied before the resize, so a damaged count cannot ask for a huge allocation.
    const size_t n = static_cast<size_t>(in.Bounded(REPLAY_MAX_READINGS));
    cur.clock.resize(n);
    int64_t last = base;
    for (size_t i = 0; i < n && in.ok(); ++i) {
      // last can be both input and output because ClockReading takes its starting point by value.
      if (!ClockReading(last, UnZigZag(in.Varint()), &last)) return false;
      cur.clock[i] = static_cast<int>(last);
    }
  } else {
    int64_t step = form == CLOCK_SAME_16 ? 16 : 17;
    if (form == CLOCK_SAME_STEP) step = UnZigZag(in.Varint());
    int64_t reading = 0;
    if (!ClockReading(base, step, &reading)) return false;
    cur.clock.assign(prev_.clock.size(), static_cast<int>(reading));
    if (cur.clock.empty()) return false;  // the forms that repeat a count need one
  }
  if (!in.ok()) return false;
  pos_ += in.pos();
  prev_ = cur;
  return true;
}

// --- File ----------------------------------------------------------------------------

uint32_t bb_replay_Crc32(const uint8_t* data, size_t size) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // 0xEDB88320 is the bit-reversed polynomial of the common CRC-32, so bits are taken lowest
      // first. With the inversions at start and end, the nine bytes "123456789" give 0xCBF43926
      // and empty input gives 0.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> bb_replay_Encode(const Replay& r) {
  // The snapshot is encoded apart from out because its byte size goes into the header, ahead of
  // it. Entries must come grouped by array: bb_replay_Parse refuses two neighbouring runs of the
  // same array.
  std::vector<uint8_t> snap;
  for (size_t i = 0; i < r.snapshot.size();) {
    size_t end = i;
    while (end < r.snapshot.size() && r.snapshot[end].array == r.snapshot[i].array) ++end;
    PutU8(snap, static_cast<uint32_t>(r.snapshot[i].array));
    PutVarint(snap, end - i);
    uint32_t next = 0;
    for (; i < end; ++i) {
      // Stores the gap from the lowest index still possible, so indexes 4, 5, 9 are written as 4,
      // 0, 3. A repeated or falling index would wrap the unsigned subtraction.
      PutVarint(snap, r.snapshot[i].index - next);  // entries of one array come in rising order
      PutLE(snap, r.snapshot[i].bits, 4);
      next = r.snapshot[i].index + 1;
    }
  }
  std::vector<uint8_t> out;
  PutLE(out, REPLAY_MAGIC, 4);
  PutLE(out, static_cast<uint32_t>(r.version), 2);
  PutLE(out, 0, 2);
  PutU8(out, static_cast<uint32_t>(r.difficulty));
  PutU8(out, static_cast<uint32_t>(r.endReason));
  PutLE(out, REPLAY_HASH_EVERY, 2);
  PutLE(out, static_cast<uint32_t>(r.finalScore), 4);
  PutLE(out, r.updates, 4);
  PutLE(out, snap.size(), 4);
  PutLE(out, r.stream.size(), 4);
  PutLE(out, r.hashes.size(), 4);
  PutLE(out, r.finalHash, 8);
  PutLE(out, static_cast<uint64_t>(r.recordedAt), 8);
  // Version 1 files end their header here. bb_replay_Parse makes the same test, and the two must
  // stay in step.
  if (r.version >= 2) {
    PutLE(out, static_cast<uint32_t>(r.gameNumber), 4);
    PutLE(out, static_cast<uint32_t>(r.rulesVersion), 4);
    PutText(out, r.identity, REPLAY_IDENTITY_LEN, '0');
    PutText(out, r.name, REPLAY_NAME_LEN, ' ');
    PutLE(out, 0, 2);
  }
  out.insert(out.end(), snap.begin(), snap.end());
  out.insert(out.end(), r.stream.begin(), r.stream.end());
  for (uint64_t h : r.hashes) PutLE(out, h, 8);
  // The checksum covers all bytes before it, header included, so it has to be appended last.
  PutLE(out, bb_replay_Crc32(out.data(), out.size()), 4);
  return out;
}

// The checks run from file type to version, length, checksum and contents, so the status names the
// first thing wrong. Unless the result is REPLAY_OK, out may be partly filled.
int bb_replay_Parse(const uint8_t* data, size_t size, Replay* out) {
  *out = Replay();
  Reader in(data, size);
  if (size < 4) return REPLAY_TRUNCATED;
  if (in.LE(4) != REPLAY_MAGIC) return REPLAY_FOREIGN;
  // Once this minimum is met the fixed header reads cannot run out of data, so in.ok() is not
  // tested after them. The longer header gets its own test below.
  if (size < REPLAY_HEADER_BYTES_V1 + REPLAY_CRC_BYTES) return REPLAY_TRUNCATED;
  out->version = static_cast<int>(in.LE(2));
  // Tested before lengths and checksum, since a later version may arrange the rest differently.
  if (out->version > REPLAY_VERSION) return REPLAY_NEWER;
  const uint64_t flags = in.LE(2);
  out->difficulty = static_cast<int>(in.LE(1));
  out->endReason = static_cast<int>(in.LE(1));
  const uint64_t every = in.LE(2);
  out->finalScore = static_cast<int32_t>(in.LE(4));
  out->updates = static_cast<uint32_t>(in.LE(4));
  const uint64_t snapBytes = in.LE(4), streamBytes = in.LE(4), hashCount = in.LE(4);
  out->finalHash = in.LE(8);
  out->recordedAt = static_cast<int64_t>(in.LE(8));
  const uint64_t header = out->version >= 2 ? REPLAY_HEADER_BYTES : REPLAY_HEADER_BYTES_V1;
  uint64_t pad = 0;
  if (out->version >= 2) {
    if (size < REPLAY_HEADER_BYTES + REPLAY_CRC_BYTES) return REPLAY_TRUNCATED;
    out->gameNumber = static_cast<int>(in.LE(4));
    out->rulesVersion = static_cast<int>(in.LE(4));
    for (int i = 0; i < REPLAY_IDENTITY_LEN; ++i) out->identity.push_back(static_cast<char>(in.LE(1)));
    for (int i = 0; i < REPLAY_NAME_LEN; ++i) out->name.push_back(static_cast<char>(in.LE(1)));
    pad = in.LE(2);
  }
  // The sizes come from 32-bit fields but are added in 64 bits, so even the largest values cannot
  // wrap round to match the real size. The exact match keeps the section pointers and reads below
  // inside data.
  const uint64_t body = header + snapBytes + streamBytes + 8 * hashCount + REPLAY_CRC_BYTES;
  if (size < body) return REPLAY_TRUNCATED;
  if (size > body) return REPLAY_CORRUPTED;
  const uint32_t stored = static_cast<uint32_t>(data[size - 4]) | static_cast<uint32_t>(data[size - 3]) << 8 |
                          static_cast<uint32_t>(data[size - 2]) << 16 | static_cast<uint32_t>(data[size - 1]) << 24;
  if (bb_replay_Crc32(data, size - 4) != stored) return REPLAY_CORRUPTED;
  // The bytes are as written; what follows refuses files no recorder writes.
  if (out->version < 1 || flags != 0 || every != REPLAY_HASH_EVERY || out->difficulty < 1 || out->difficulty > 3 ||
      out->updates == 0 || out->updates > REPLAY_MAX_UPDATES || hashCount != out->updates / REPLAY_HASH_EVERY ||
      pad != 0 || out->gameNumber < 0 || out->rulesVersion < 0)
    return REPLAY_CORRUPTED;
  for (char c : out->identity)
    if (c < '0' || c > '9') return REPLAY_CORRUPTED;
  for (char c : out->name)
    if (c < ' ' || c > '~') return REPLAY_CORRUPTED;

  Reader snap(data + header, static_cast<size_t>(snapBytes));
  while (snap.ok() && !snap.AtEnd()) {
    const int array = static_cast<int>(snap.LE(1));
    const uint64_t n = snap.Bounded(SNAPSHOT_MAX_INDEX);
    // The recorder writes each array's entries as one run in rising order:
    // a run that continues the array of the entries before it is no recording.
    if (n > 0 && !out->snapshot.empty() && out->snapshot.back().array == array) return REPLAY_CORRUPTED;
    uint64_t index = 0;
    for (uint64_t i = 0; i < n && snap.ok(); ++i) {
      // Undoes the gap coding: 4, 0, 3 gives 4, then 5 + 0 = 5, then 6 + 3 = 9. Indexes within a
      // run therefore rise strictly, with no duplicates.
      index += snap.Bounded(SNAPSHOT_MAX_INDEX);
      if (index >= SNAPSHOT_MAX_INDEX) return REPLAY_CORRUPTED;
      out->snapshot.push_back({array, static_cast<uint32_t>(index), static_cast<uint32_t>(snap.LE(4))});
      ++index;
    }
  }
  if (!snap.ok()) return REPLAY_CORRUPTED;

  const uint8_t* stream = data + header + snapBytes;
  out->stream.assign(stream, stream + streamBytes);
  // Decodes the whole stream once and drops the results, so damage shows up at load and not midway
  // through playback. The records must number exactly out->updates and use up all bytes.
  ReplayCursor cursor(out->stream);
  ReplayUpdate u;
  uint32_t n = 0;
  while (n < out->updates && cursor.Next(&u)) ++n;
  if (n != out->updates || !cursor.AtEnd()) return REPLAY_CORRUPTED;

  Reader hashes(stream + streamBytes, static_cast<size_t>(8 * hashCount));
  for (uint64_t i = 0; i < hashCount; ++i) out->hashes.push_back(hashes.LE(8));
  return REPLAY_OK;
}

int bb_replay_Load(const std::string& path, Replay* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return REPLAY_UNREADABLE;
  // Read in pieces up to a bound, so a device or a pipe that never ends cannot hang the reader.
  std::vector<uint8_t> bytes;
  uint8_t piece[1 << 16];
  size_t got = 0;
  // May pass the limit by up to one piece; the size test after the loop then refuses the file.
  while (bytes.size() <= REPLAY_MAX_FILE_BYTES && (got = std::fread(piece, 1, sizeof piece, f)) > 0)
    bytes.insert(bytes.end(), piece, piece + got);
  // The error flag has to be read before fclose, after which f is no longer valid. It separates a
  // read error from a normal end of file, as fread returns 0 for both.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return REPLAY_UNREADABLE;
  if (bytes.size() > REPLAY_MAX_FILE_BYTES) return REPLAY_CORRUPTED;
  // An empty file arrives here with size 0 and comes back as REPLAY_TRUNCATED before any byte is
  // read.
  return bb_replay_Parse(bytes.data(), bytes.size(), out);
}

const char* bb_replay_StatusText(int status) {
  switch (status) {
    case REPLAY_OK:
      return "a valid replay";
    case REPLAY_TRUNCATED:
      return "the replay is cut short (truncated file)";
    case REPLAY_FOREIGN:
      return "not a Tam Vex replay (unknown file type)";
    case REPLAY_NEWER:
      return "the replay was made by a newer version of Tam Vex";
    case REPLAY_CORRUPTED:
      return "the replay is damaged (checksum or contents wrong)";
    case REPLAY_UNREADABLE:
    // Unknown codes share this text, so the result is never null.
    default:
      return "the replay cannot be read";
  }
}

// Output formats interface: the buffered output stream, the output lane,
// the record-writer call kinds, the format table and the hex helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/diag.h"

struct conversion;

// A file written through one large buffer. Write errors are remembered and
// reported by close(), which returns false when anything failed.
class out_stream {
 public:
  out_stream() = default;
  out_stream(const out_stream&) = delete;
  out_stream& operator=(const out_stream&) = delete;
  ~out_stream();

  // Opens name (mode "w") and puts the stream on open_list, the list of a
  // run's open streams that flush_all() writes out (it must outlive the
  // stream's time open); false when it cannot be opened.
  bool open(const char* name, out_stream*& open_list);
  // Takes over a stream opened for writing; false when file is null.
  bool open(std::FILE* file, const char* name, out_stream*& open_list);
  bool is_open() const { return file_ != nullptr; }
  // Text put into a stream that is not open is dropped.
  void put(const char* text, size_t n) {
    if (n > capacity_ - used_) flush_buffer();
    if (n > capacity_) return write_direct(text, n);
    if (n == 0) return;  // a closed stream has no buffer to copy into
    std::memcpy(buffer_ + used_, text, n);
    used_ += n;
  }
  void put(const char* text);
  void put_char(char c) {
    if (used_ == capacity_ && !make_room()) return;
    buffer_[used_++] = c;
  }
  // Room for n characters at the end of the buffer, for a writer to build
  // text in place and then hand over with commit(); null when the stream
  // is not open or n exceeds the buffer. Nothing may be put in between.
  char* reserve(size_t n) {
    if (n > capacity_ - used_) flush_buffer();
    return file_ != nullptr && n <= capacity_ - used_ ? buffer_ + used_ : nullptr;
  }
  // Takes the text from the last reserve() up to end into the stream.
  void commit(const char* end) { used_ = static_cast<size_t>(end - buffer_); }
  // With crlf, every "\n" put into the stream is written as "\r\n". Set
  // after open(); open() starts without.
  void set_crlf(bool crlf) { crlf_ = crlf; }
  bool close();  // flushes and closes; false on any write or close error
  // The system's reason for the first write or close error (errno).
  int error() const { return error_; }
  // Writes out what is buffered in every open stream of a run's list
  // (formats_state::first_open_stream); the end of a run stopped by a
  // fatal message calls it so that outputs written directly (devices,
  // pipes) get what was written until then.
  static void flush_all(out_stream* first_open);
  const char* name() const { return name_; }

 private:
  // Marks the stream failed, keeping the reason of its first failure.
  void fail();
  void flush_buffer();
  void write_direct(const char* text, size_t n);
  // Writes text to the file, line ends as set_crlf() says.
  void write_out(const char* text, size_t n);
  void write_crlf(const char* text, size_t n);
  bool make_room();  // false when the stream is not open

  std::FILE* file_ = nullptr;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;
  bool failed_ = false;
  int error_ = 0;
  bool crlf_ = false;
  char* name_ = nullptr;             // kept after close() for the caller's message
  out_stream* prev_open_ = nullptr;  // list of open streams for flush_all()
  out_stream* next_open_ = nullptr;
  out_stream** open_list_ = nullptr;  // the list's head while open
};

// Room of the record line. Records stay within 100 characters for ROM
// widths up to 8 bytes; the rest lets ROM words of up to 32 bytes still
// fit a record (wider ones are refused by the writers that cannot split
// a word between records).
constexpr int LINE_SIZE = 128;
// What the line holds: under -reclen a record may take up to 255 data
// bytes, 765 characters in an ASCII-Hex line.
constexpr int LINE_CAPACITY = 1024;

// The writers' per-file state.
struct output_lane {
  out_stream stream;
  char* cur;           // end of the pending record; == line when none
  uint32_t last_addr;  // rom_addr when the lane last started/extended
  char line[LINE_CAPACITY];
  int in_record;  // QZ-Tagged: address tag written; Generic: line open
  // -reclen: most data bytes in one record, 0 for the format's own rule.
  int reclen = 0;
  // What the pending record adds to its checksum so far, all but the count
  // (known only at its end), summed as the record is built so that ending
  // it need not read the line back: byte values (Intel, Motorola-S) or
  // digit values (Extended Tektronix).
  unsigned record_sum;
  // What the engine tells the writers besides the record address of each
  // call: the ROM width of the range (bytes), the program's entry point
  // (for an end record that carries it) and the section whose words are
  // being written (a warning is given once per section; only its address
  // is used).
  int rom_width;
  uint32_t entry_point;
  const void* section;
  // The variant of the format row the lane writes (record_writer::variant).
  int variant;
  // The run the lane writes for, set by the engine when it opens the lane:
  // the writers take its settings, their formats_state and its messages.
  conversion* cv = nullptr;
};

// Consecutive ROM words bound for one lane: word i is the word_bytes bytes
// at bytes + i * stride and carries the record address rom_addr + i *
// rom_step (modulo 2^32), as if rom_addr had been advanced word by word.
struct lane_run {
  const uint8_t* bytes;
  uint32_t stride;  // bytes from one word's start to the next
  int word_bytes;
  uint32_t words;
  uint32_t rom_addr;
  uint32_t rom_step;
};

// A format's writer, as its row of the format table keeps it: one function
// for each call kind, named after it, the run function, and the variant of
// the row. For one output file the engine calls rec_open, then any sequence
// of rec_start and rec_data (or rec_run) and rec_end, then rec_end if a
// record is pending, then rec_close; within one memory word the lanes in
// lane order. rom_addr is the record address of the call's word.
struct record_writer {
  // Right after the file is opened: writes or prepares the file header.
  void (*rec_open)(output_lane& lane);
  // At an address discontinuity: ends a pending record if the format needs
  // it, then begins a record (or an address line) at rom_addr.
  void (*rec_start)(output_lane& lane, uint32_t rom_addr);
  // One ROM word (count: the ROM width), or up to a ROM word's bytes when
  // the ROM is wider than the memory: appended, the line ended first when
  // it is full, a record begun first when none is pending. False when the
  // word cannot be written (a ROM word too wide for the format's line),
  // which has ended the conversion.
  bool (*rec_data)(output_lane& lane, const uint8_t* bytes, int count, uint32_t rom_addr);
  // Completes the pending record and writes it as one line.
  void (*rec_end)(output_lane& lane);
  // Writes the file trailer, right before the file is closed.
  void (*rec_close)(output_lane& lane);
  // Writes a whole run into one lane, producing exactly the text of one
  // rec_data call per word: the same records, ended and begun at the same
  // words. It spares the busiest formats a call and a set of checks per
  // byte. Null: the engine hands the format one word at a time. False as
  // for rec_data.
  bool (*rec_run)(output_lane& lane, const lane_run& run);
  // What tells rows that share these functions apart: the Motorola-S
  // address form (1, 2 or 3 for S1, S2 and S3); 0 for every other format.
  int variant;
};

struct format_entry {
  const char* name;
  int min_width;          // bytes
  const char* extension;  // e.g. ".i00"
  const record_writer& writer;
  // The most data bytes -reclen allows in one record; 0: the format's
  // records are not shaped by it.
  int max_reclen;
  // The file is the device's bytes alone, without lines or addresses:
  // its bytes must run on from the range's origin, so the engine fills
  // the holes before data also without -image, and -crlf, -zero and
  // -byte change nothing in it.
  bool raw_image;
};

enum {
  FMT_DEBUG = 0,
  FMT_INTEL = 1,
  FMT_MOTOROLA = 2,
  FMT_MOTOROLA_S1 = 3,
  FMT_MOTOROLA_S2 = 4,
  FMT_MOTOROLA_S3 = 5,
  FMT_TAGGED = 6,
  FMT_TEKTRONIX = 7,
  FMT_ASCII_HEX = 8,
  FMT_GENERIC = 9,
  FMT_BINARY = 10,
  FORMAT_COUNT = 11,
};

extern const format_entry format_table[FORMAT_COUNT];

// What the writers keep across calls in one run.
struct formats_state {
  // The section whose data last got a truncation warning (Motorola-S) or an
  // address warning (QZ-Tagged); data written while no section is current
  // count as one section of their own.
  warn_once_per_section srec_truncation_once;
  warn_once_per_section tagged_truncation_once;
  // The streams of the run that are open, for flush_all().
  out_stream* first_open_stream = nullptr;
};

// Two upper-case digits per byte into out; returns 2 * count.
int hex_bytes(char* out, const uint8_t* bytes, int count);
// Value of one digit character written by hex_bytes.
inline int hex_value(char c) { return (c >= 'A' && c <= 'Z') ? c - 55 : c - 48; }

// The JSON map: the run, its boot table and every range with its contents,
// as described by docs/coffhex-map.schema.json. Objects are written with
// their keys in a fixed order and small records on one line, so that the
// same run gives the same bytes and a change shows as a small diff.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/settings.h"
#include "base/shown_name.h"
#include "map/map_report.h"
#include "map/report_text.h"

namespace {

constexpr const char* PROGRAM_NAME = "coffhex";

// A JSON string: quotes, backslashes and control characters escaped, the
// text kept exact when it is well-formed UTF-8; any other text is given in
// the form the terminal and the text map show it (\xNN for its bad bytes),
// so that the document is always valid UTF-8.
void put_string(out_stream& out, std::string_view given) {
  static constexpr char HEX[] = "0123456789abcdef";
  // Declared outside the branch because text may become a view of it and must stay valid until the
  // end of the function.
  std::string shown;
  std::string_view text = given;
  if (!is_utf8(given)) {
    shown = shown_name(given);
    text = shown;
  }
  out.put_char('"');
  size_t kept = 0;  // text before i not yet written
  for (size_t i = 0; i < text.size(); ++i) {
    // As unsigned, the bytes of multi-byte UTF-8 characters are 0x80 and above and pass through.
    // As a signed char they would be negative and be taken for control characters.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c != '"' && c != '\\' && c >= 0x20 && c != 0x7F) continue;
    // Plain text is written in runs, not byte by byte. For a"b the run a goes out at the quote,
    // then the escaped quote, and the b follows after the loop.
    out.put(text.data() + kept, i - kept);
    kept = i + 1;
    if (c == '"' || c == '\\') {
      out.put_char('\\');
      out.put_char(static_cast<char>(c));
    } else if (c == '\n') {
      put_text(out, "\\n");
    } else if (c == '\t') {
      put_text(out, "\\t");
    } else {
      char escape[] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0xF]};
      out.put(escape, sizeof escape);
    }
  }
  // Writes what follows the last escaped character, or the whole text when nothing needed
  // escaping.
  out.put(text.data() + kept, text.size() - kept);
  out.put_char('"');
}

void put_bool(out_stream& out, bool value) { put_text(out, value ? "true" : "false"); }

// "key": after the separator that goes before it (the opening brace for an
// object's first key).
void put_key(out_stream& out, const char* separator, const char* key) {
  put_text(out, separator);
  out.put_char('"');
  // The key goes out unescaped, unlike a value given to put_string, so it must not contain quotes,
  // backslashes or control characters.
  put_text(out, key);
  put_text(out, "\": ");
}

// The value put writes, or null when there is none.
template <class Put>
void put_or_null(out_stream& out, bool present, Put put) {
  // The callback runs only when the value is present, so it may use data that is valid only then,
  // such as a pointer that can be null.
  if (present) {
    put();
  } else {
    put_text(out, "null");
  }
}

// The items of a list, each after its separator (first before the first
// one, next before the others), then the closing bracket, after close when
// there are items. The caller has written the opening bracket's key.
template <class Items, class WriteItem>
void put_list(out_stream& out, const Items& items, const char* first, const char* next,
              const char* close, WriteItem write_item) {
  out.put_char('[');
  // The separator goes before an item, never after it, so no comma is left behind the last one.
  const char* separator = first;
  for (const auto& item : items) {
    put_text(out, separator);
    write_item(item);
    separator = next;
  }
  // The close text has to contain the bracket itself. An empty list ignores it and stays on one
  // line as [], without the line break and indent that a filled list may have.
  put_text(out, items.empty() ? "]" : close);
}

// Where a piece of a section lies in the COFF file, and its data width.
void put_coff_place(out_stream& out, uint32_t coff_addr, uint32_t coff_size,
                    int32_t datawidth_bits) {
  // Starts with a comma, so the caller must already have written a key of the same object.
  put_key(out, ", ", "coff_address");
  put_decimal(out, coff_addr);
  put_key(out, ", ", "coff_size");
  put_decimal(out, coff_size);
  put_key(out, ", ", "data_width_bits");
  put_signed(out, datawidth_bits);
}

const char* order_name(int order) {
  if (order == ORDER_LS) return "LS";
  if (order == ORDER_MS) return "MS";
  // Any other value has no name; write_output turns the null pointer into a JSON null.
  return nullptr;
}

// The -bootorg keyword of each boot mode (BOOT_*).
constexpr const char* MODE_NAMES[] = {"none", "comm", "serial", "parallel", "warm"};
// Keeps the bounds test in mode_name true to the table: if BOOT_WARM moves without a matching
// entry, the build stops. It checks only the count, so the order of the names must be kept by
// hand.
static_assert(BOOT_WARM + 1 == sizeof MODE_NAMES / sizeof MODE_NAMES[0]);

const char* mode_name(int mode) {
  // A mode outside the table is shown with the keyword of BOOT_NONE, so the lookup never reads
  // past the array and the document always gets a string.
  return mode >= 0 && mode <= BOOT_WARM ? MODE_NAMES[mode] : MODE_NAMES[BOOT_NONE];
}

// The document's name of each report_kind.
constexpr const char* KIND_NAMES[REPORT_KIND_COUNT] = {"section", "boot_table", "warm_table",
                                                       "fill", "crc"};

const char* kind_name(int kind) {
  // The kind is a plain int, so it is checked before it is used as an index; a value out of range
  // gets the name of a section.
  return kind >= 0 && kind < REPORT_KIND_COUNT ? KIND_NAMES[kind] : KIND_NAMES[REPORT_SECTION];
}

void write_program(const run_report& report, out_stream& out) {
  // The leading comma relies on write_json_map having written schema_version first. The other
  // top-level writers depend on the same thing.
  put_key(out, ",\n  ", "program");
  put_key(out, "{", "name");
  put_string(out, PROGRAM_NAME);
  put_key(out, ", ", "version");
  put_string(out, report.program_version);
  out.put_char('}');
}

void write_input(const run_report& report, out_stream& out) {
  put_key(out, ",\n  ", "input");
  put_key(out, "{", "file");
  put_string(out, report.input_file);
  put_key(out, ", ", "coff_version");
  put_signed(out, report.coff_version);
  put_key(out, ", ", "target");
  put_decimal(out, report.target_id);
  put_key(out, ", ", "entry_point");
  // A file without a known entry point gives null, which keeps it apart from a real entry point at
  // address 0.
  put_or_null(out, report.entry_point_known, [&] { put_decimal(out, report.entry_point); });
  out.put_char('}');
}

void write_output(const run_report& report, out_stream& out) {
  put_key(out, ",\n  ", "output");
  put_key(out, "{", "format");
  put_string(out, report.format);
  put_key(out, ", ", "data_width_bits");
  put_signed(out, report.datawidth_bits);
  put_key(out, ", ", "memory_width_bits");
  put_signed(out, report.memwidth_bits);
  put_key(out, ", ", "rom_width_bits");
  put_signed(out, report.romwidth_bits);
  put_key(out, ", ", "byte_order");
  const char* order = order_name(report.order);
  // The test protects the conversion to a string view, which may not be made from a null pointer.
  put_or_null(out, order != nullptr, [&] { put_string(out, order); });
  put_key(out, ", ", "image");
  put_bool(out, report.image);
  put_key(out, ", ", "zero");
  put_bool(out, report.zero);
  put_key(out, ", ", "byte");
  put_bool(out, report.byte);
  put_key(out, ", ", "strict");
  put_bool(out, report.strict);
  put_key(out, ", ", "crlf");
  put_bool(out, report.crlf);
  put_key(out, ", ", "reclen");
  // Zero or a negative length is not shown as a number but as null.
  put_or_null(out, report.reclen > 0, [&] { put_signed(out, report.reclen); });
  out.put_char('}');
}

void write_registers(const report_boot_table& boot, out_stream& out) {
  put_key(out, ",\n    ", "registers");
  // The key is written even when the table has no registers, so a reader finds it in every boot
  // table that is present.
  if (!boot.has_registers) {
    put_text(out, "null");
    return;
  }
  for (int i = 0; i < REPORT_REGISTER_COUNT; ++i) {
    // The first key brings the opening brace with it, so the closing brace after the loop matches
    // only while there is at least one register.
    put_key(out, i == 0 ? "{" : ", ", report_register_names[i]);
    put_decimal(out, boot.registers[i]);
  }
  out.put_char('}');
}

void write_boot_blocks(const report_boot_table& boot, out_stream& out) {
  put_key(out, ",\n    ", "blocks");
  // The three texts hold the layout: each block on its own line at six spaces, the closing bracket
  // at four, in line with the keys of the boot table.
  put_list(out, boot.blocks, "\n      ", ",\n      ", "\n    ]",
           [&](const report_boot_block& block) {
             put_key(out, "{", "name");
             put_string(out, block.name);
             put_coff_place(out, block.coff_addr, block.coff_size, block.datawidth_bits);
             out.put_char('}');
           });
}

void write_boot_table(const run_report& report, out_stream& out) {
  const report_boot_table& boot = report.boot;
  put_key(out, ",\n  ", "boot_table");
  // Without a boot table the whole object is replaced by null, and none of its other fields are
  // read.
  if (!boot.present) {
    put_text(out, "null");
    return;
  }
  put_key(out, "{\n    ", "layout");
  put_signed(out, boot.layout);
  put_key(out, ",\n    ", "mode");
  put_string(out, mode_name(boot.mode));
  put_key(out, ",\n    ", "origin");
  put_decimal(out, boot.origin);
  put_key(out, ",\n    ", "page");
  put_signed(out, boot.page);
  put_key(out, ",\n    ", "entry");
  put_or_null(out, boot.entry_known, [&] { put_decimal(out, boot.entry); });
  put_key(out, ",\n    ", "entry_name");
  // An empty name means that there is none, so it becomes null and not an empty string.
  put_or_null(out, !boot.entry_name.empty(), [&] { put_string(out, boot.entry_name); });
  write_registers(boot, out);
  write_boot_blocks(boot, out);
  put_text(out, "\n  }");
}

void write_block_parts(const report_stretch& stretch, out_stream& out) {
  put_key(out, ", ", "blocks");
  // Unlike the blocks of the boot table itself, these stay on the line of their stretch, so the
  // separators have no line breaks.
  put_list(out, stretch.blocks, "", ", ", "]", [&](const report_block_part& part) {
    put_key(out, "{", "name");
    put_string(out, part.name);
    put_coff_place(out, part.coff_addr, part.coff_size, part.datawidth_bits);
    put_key(out, ", ", "continued");
    put_bool(out, part.continued);
    out.put_char('}');
  });
}

// Writes one stretch on one line. The kind decides which keys appear: kind, first, last,
// file_first and file_last are in each stretch, the others only where they apply. A reader must
// look at kind before expecting them.
void write_stretch(const report_stretch& stretch, const file_span& in_files, out_stream& out) {
  put_key(out, "{", "kind");
  put_string(out, kind_name(stretch.kind));
  if (stretch.kind == REPORT_SECTION) {
    put_key(out, ", ", "name");
    put_string(out, stretch.name);
  }
  put_key(out, ", ", "first");
  put_decimal(out, stretch.first);
  put_key(out, ", ", "last");
  put_decimal(out, stretch.last);
  put_key(out, ", ", "file_first");
  put_decimal(out, in_files.first);
  put_key(out, ", ", "file_last");
  put_decimal(out, in_files.last);
  // The same test as above is made again because the key order is fixed: the name goes before the
  // addresses, the COFF place and the continued flag after them.
  if (stretch.kind == REPORT_SECTION) {
    put_coff_place(out, stretch.coff_addr, stretch.coff_size, stretch.datawidth_bits);
    put_key(out, ", ", "continued");
    put_bool(out, stretch.continued);
  }
  if (stretch.kind == REPORT_CRC) {
    put_key(out, ", ", "algorithm");
    // Any width other than 32 bits gets the 16-bit name. The name states the exact variant, since
    // several CRCs of the same width give different values.
    put_string(out, stretch.crc_bits == 32 ? "CRC-32/ISO-HDLC" : "CRC-16/IBM-3740");
    put_key(out, ", ", "value");
    put_decimal(out, stretch.crc_value);
  }
  if (stretch.kind == REPORT_BOOT_TABLE) write_block_parts(stretch, out);
  // A fill or CRC stretch gets no incomplete key at all, not even a false one.
  if (stretch.kind != REPORT_FILL && stretch.kind != REPORT_CRC) {
    put_key(out, ", ", "incomplete");
    put_bool(out, stretch.incomplete);
  }
  out.put_char('}');
}

// Under -compare only; null for a file that was not compared.
void write_comparison(const report_file& file, out_stream& out) {
  put_key(out, ", ", "compare");
  // The null keeps a file that was not compared apart from one that was compared and gave zero
  // counts.
  if (!file.compared) {
    put_text(out, "null");
    return;
  }
  const report_comparison& c = file.comparison;
  put_key(out, "{", "matched");
  put_decimal(out, c.matched);
  put_key(out, ", ", "differing");
  put_decimal(out, c.differing);
  put_key(out, ", ", "only_in_file");
  put_decimal(out, c.only_in_file);
  put_key(out, ", ", "only_in_conversion");
  put_decimal(out, c.only_in_conversion);
  put_key(out, ", ", "missing");
  put_bool(out, c.missing);
  out.put_char('}');
}

void write_files(const report_range& range, bool compare, out_stream& out) {
  put_key(out, ",\n      ", "files");
  put_list(out, range.files, "\n        ", ",\n        ", "\n      ]",
           [&](const report_file& file) {
             put_key(out, "{", "name");
             put_string(out, file.name);
             put_key(out, ", ", "first_bit");
             put_decimal(out, file.first_bit);
             put_key(out, ", ", "last_bit");
             put_decimal(out, file.last_bit);
             put_key(out, ", ", "data_bytes");
             put_decimal(out, file.data_bytes);
             put_key(out, ", ", "file_first");
             // A file without data has no first or last address. Null stops a reader from taking
             // the 0 that might stand there for a real address; the byte count and checksums are
             // written regardless.
             put_or_null(out, file.has_data, [&] { put_decimal(out, file.file_first); });
             put_key(out, ", ", "file_last");
             put_or_null(out, file.has_data, [&] { put_decimal(out, file.file_last); });
             put_key(out, ", ", "sum32");
             put_decimal(out, file.sum32);
             put_key(out, ", ", "crc32");
             put_decimal(out, file.crc32);
             // Without the option the key is missing altogether, while a null inside it means that
             // the option was on but this file was skipped.
             if (compare) write_comparison(file, out);
             out.put_char('}');
           });
}

void write_contents(const run_report& report, const report_range& range, out_stream& out) {
  put_key(out, ",\n      ", "contents");
  put_list(out, range.contents, "\n        ", ",\n        ", "\n      ]",
           [&](const report_stretch& stretch) {
             // The place in the files is worked out here because it needs the report and the
             // range, which write_stretch does not receive.
             write_stretch(stretch, file_span_of(report, range, stretch.first, stretch.last), out);
           });
}

void write_usage(const report_range& range, out_stream& out) {
  // The counts are derived from the range at this point instead of being read from fields of the
  // report.
  range_usage usage = usage_of(range);
  put_key(out, ",\n      ", "words");
  put_key(out, "{", "data");
  put_decimal(out, usage.data);
  put_key(out, ", ", "fill");
  put_decimal(out, usage.fill);
  put_key(out, ", ", "free");
  put_decimal(out, usage.free);
  out.put_char('}');
}

void write_range(const run_report& report, const report_range& range, out_stream& out) {
  put_key(out, "{\n      ", "name");
  put_string(out, range.name);
  put_key(out, ",\n      ", "page");
  put_signed(out, range.page);
  put_key(out, ",\n      ", "origin");
  put_decimal(out, range.origin);
  put_key(out, ",\n      ", "end");
  put_decimal(out, range.end);
  put_key(out, ",\n      ", "length");
  // Both ends belong to the range, hence the 1. Widening before the subtraction matters for a
  // range over the whole address space: 0 to 0xFFFFFFFF gives 4294967296, where 32-bit arithmetic
  // would wrap to 0.
  put_decimal(out, uint64_t{range.end} - range.origin + 1);
  put_key(out, ",\n      ", "memory_width_bits");
  put_signed(out, range.memwidth_bits);
  put_key(out, ",\n      ", "rom_width_bits");
  put_signed(out, range.romwidth_bits);
  put_key(out, ",\n      ", "fill");
  put_decimal(out, range.fill);
  // Each of these three calls starts its own key with a comma and a line break, so they must come
  // after the first key and before the closing brace.
  write_files(range, report.compare, out);
  write_contents(report, range, out);
  write_usage(range, out);
  put_text(out, "\n    }");
}

void write_ranges(const run_report& report, out_stream& out) {
  put_key(out, ",\n  ", "ranges");
  put_list(out, report.ranges, "\n    ", ",\n    ", "\n  ]",
           [&](const report_range& range) { write_range(report, range, out); });
}

void write_messages(const run_report& report, out_stream& out) {
  put_key(out, ",\n  ", "messages");
  put_list(out, report.messages, "\n    ", ",\n    ", "\n  ]", [&](const report_message& message) {
    put_key(out, "{", "severity");
    // Every severity other than REPORT_ERROR is reported as a warning.
    put_string(out, message.severity == REPORT_ERROR ? "error" : "warning");
    put_key(out, ", ", "text");
    put_string(out, message.text);
    // A line number says nothing without its file, so an empty file name turns both values into
    // null together.
    const bool located = !message.file.empty();
    put_key(out, ", ", "file");
    put_or_null(out, located, [&] { put_string(out, message.file); });
    put_key(out, ", ", "line");
    put_or_null(out, located, [&] { put_signed(out, message.line); });
    out.put_char('}');
  });
}

void write_verify(const run_report& report, out_stream& out) {
  put_key(out, ",\n  ", "verify");
  put_key(out, "{", "ran");
  put_bool(out, report.verify_ran);
  put_key(out, ", ", "passed");
  // If no verification ran, the result is null, so that a skipped check does not read as a failed
  // one.
  put_or_null(out, report.verify_ran, [&] { put_bool(out, report.verify_passed); });
  out.put_char('}');
}

}  // namespace

// Writes the whole document in one pass from the finished report, and nothing is written back to
// the report. The first key opens the outer object; each section after it starts with its own
// comma, so sections can change places among themselves but none can go before schema_version.
// Moving one changes the bytes of the output for the same run.
void write_json_map(const run_report& report, out_stream& out) {
  put_key(out, "{\n  ", "schema_version");
  put_decimal(out, JSON_MAP_SCHEMA_VERSION);
  write_program(report, out);
  write_input(report, out);
  write_output(report, out);
  write_boot_table(report, out);
  write_ranges(report, out);
  write_messages(report, out);
  write_verify(report, out);
  // Closes the object opened with the first key and ends the document with a newline.
  put_text(out, "\n}\n");
}

// The buffered output stream: what goes in comes out whole, write
// failures are reported at close, and flush_all keeps what was written.
#include <gtest/gtest.h>

#include <string>

#include "formats/formats.h"
#include "support/run_program.h"
#include "support/test_run.h"

TEST(OutStream, KeepsEverythingAcrossBufferRefills) {
  temp_dir dir;
  std::string path = (dir / "big.txt").string();
  // Longer than the stream's buffer, mixing single characters, short
  // texts and one block larger than the buffer itself.
  std::string expected;
  {
    out_stream stream;
    ASSERT_TRUE(stream.open(path.c_str(), current_run().formats->first_open_stream));
    // 300,000 letters and 300 short lines make 301,500 characters, so put_char and the text form
    // of put take turns while the buffer fills and empties.
    for (int i = 0; i < 300000; ++i) {
      char c = static_cast<char>('a' + i % 26);
      stream.put_char(c);
      expected += c;
      if (i % 1000 == 0) {
        stream.put("line\n");
        expected += "line\n";
      }
    }
    std::string block(600000, 'x');
    // Earlier characters may still sit in the buffer when this block arrives; they must reach the
    // file before it, and "end" after it.
    stream.put(block.data(), block.size());
    expected += block;
    stream.put("end", 3);
    expected += "end";
    EXPECT_TRUE(stream.close());
  }
  EXPECT_EQ(read_file(path), expected);
}

// With crlf every LF goes out as CR LF: in text that fills the buffer many
// times, in a block larger than it, and at the very end.
TEST(OutStream, CrlfPutsACarriageReturnBeforeEveryLineEnd) {
  temp_dir dir;
  std::string path = (dir / "lines.txt").string();
  std::string expected;
  {
    out_stream stream;
    ASSERT_TRUE(stream.open(path.c_str(), current_run().formats->first_open_stream));
    stream.set_crlf(true);
    for (int i = 0; i < 100000; ++i) {
      // The length i % 7 makes every seventh line a bare LF: i = 7 gives no letters and must come
      // out as CR LF alone, while i = 10 gives kkk and an LF.
      const std::string line = std::string(i % 7, static_cast<char>('a' + i % 26)) + "\n";
      stream.put(line.data(), line.size());
      expected += line.substr(0, line.size() - 1) + "\r\n";
    }
    std::string block(700000, 'x');
    // This puts 11 LFs into the block, the first at its very start. The LF at 65535 * k has k CRs
    // added before it, so its own CR lands 65536 * k bytes into the block's output.
    for (size_t at = 0; at < block.size(); at += 65535) block[at] = '\n';
    stream.put(block.data(), block.size());
    for (char c : block) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    stream.put_char('\n');
    expected += "\r\n";
    EXPECT_TRUE(stream.close());
  }
  EXPECT_EQ(read_file(path), expected);
}

// On Linux /dev/full opens normally but fails each write for lack of space. The put here reports
// nothing, so the result of close is where the caller learns of the loss; the name must still be
// readable afterwards.
TEST(OutStream, CloseReportsWriteFailure) {
  out_stream stream;
  ASSERT_TRUE(stream.open("/dev/full", current_run().formats->first_open_stream));
  stream.put("S00600004844521B\n");
  EXPECT_FALSE(stream.close());
  EXPECT_STREQ(stream.name(), "/dev/full");
}

// The 1 MiB block is larger than the buffer, so its write fails long before close. The stream has
// to remember that failure through the 524,288 single characters that follow.
TEST(OutStream, CloseReportsFailureOfEarlierRefill) {
  out_stream stream;
  ASSERT_TRUE(stream.open("/dev/full", current_run().formats->first_open_stream));
  std::string block(1 << 20, 'x');
  stream.put(block.data(), block.size());
  for (int i = 0; i < (1 << 19); ++i) stream.put_char('y');
  EXPECT_FALSE(stream.close());
}

TEST(OutStream, OpenFailsOnMissingFolderAndDropsText) {
  temp_dir dir;
  std::string path = (dir / "no" / "such.txt").string();
  out_stream stream;
  EXPECT_FALSE(stream.open(path.c_str(), current_run().formats->first_open_stream));
  EXPECT_FALSE(stream.is_open());
  stream.put("dropped");
  stream.put_char('x');
  // No file was ever opened, so close has no failure to report, although the text was dropped.
  EXPECT_TRUE(stream.close());
}

// No close call here: the end of the inner scope has to write out the buffered record before the
// file is read.
TEST(OutStream, DestructorClosesAndWrites) {
  temp_dir dir;
  std::string path = (dir / "d.txt").string();
  {
    out_stream stream;
    ASSERT_TRUE(stream.open(path.c_str(), current_run().formats->first_open_stream));
    stream.put(":00000001FF\n");
  }
  EXPECT_EQ(read_file(path), ":00000001FF\n");
}

TEST(OutStream, FlushAllWritesEveryOpenStream) {
  temp_dir dir;
  std::string first = (dir / "a.txt").string();
  std::string second = (dir / "b.txt").string();
  std::string closed = (dir / "c.txt").string();
  out_stream a, b, c;
  ASSERT_TRUE(a.open(first.c_str(), current_run().formats->first_open_stream));
  // Opened between a and b, c sits in the middle of the list; closing it must join its neighbours,
  // or flush_all would miss one of them.
  ASSERT_TRUE(c.open(closed.c_str(), current_run().formats->first_open_stream));
  ASSERT_TRUE(b.open(second.c_str(), current_run().formats->first_open_stream));
  c.put("done\n");
  EXPECT_TRUE(c.close());
  a.put("first\n");
  b.put("second\n");
  out_stream::flush_all(current_run().formats->first_open_stream);
  // Both streams are still open here, so the text can only have come from the flush.
  EXPECT_EQ(read_file(first), "first\n");
  EXPECT_EQ(read_file(second), "second\n");
  EXPECT_EQ(read_file(closed), "done\n");
  EXPECT_TRUE(a.close());
  EXPECT_TRUE(b.close());
}

TEST(OutStream, OpenPutsTheStreamOnTheListItIsGiven) {
  temp_dir dir;
  std::string first = (dir / "a.txt").string();
  std::string second = (dir / "b.txt").string();
  start_test_run();
  out_stream* own_list = nullptr;  // the open streams of some other run
  out_stream a, b;
  ASSERT_TRUE(a.open(first.c_str(), own_list));
  ASSERT_TRUE(b.open(second.c_str(), own_list));
  // A newly opened stream goes to the head of the list.
  EXPECT_EQ(own_list, &b);
  EXPECT_EQ(current_run().formats->first_open_stream, nullptr);
  a.put("first\n");
  b.put("second\n");
  out_stream::flush_all(own_list);
  EXPECT_EQ(read_file(first), "first\n");
  EXPECT_EQ(read_file(second), "second\n");
  EXPECT_TRUE(b.close());
  // close takes no list, yet own_list changes: a stream keeps hold of the list it was opened on,
  // so that variable must outlive it.
  EXPECT_EQ(own_list, &a);
  EXPECT_TRUE(a.close());
  EXPECT_EQ(own_list, nullptr);
}

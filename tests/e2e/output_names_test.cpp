// Output names that are not a plain file in a plain folder: the standard
// streams and the process's other descriptors, pipes, a file replaced
// under set-user-ID bits, folders reached by two names, and link chains
// that cannot be followed. Runs go through the shell where a case needs
// a pipe or a redirection.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/run_in_child.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

using file_map = std::map<std::string, std::string>;

file_map snapshot(const temp_dir& dir) {
  file_map files;
  for (const std::string& name : dir.files())
    if (!fs::is_symlink(dir / name)) files[name] = dir.read(name);
  return files;
}

// Two sections with two different bytes in each word, and a map name.
coff_image two_sections() {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0x1234, 0x5678, 0x9abc}});
  image.sections.push_back({.name = ".data", .load_addr = 0x200, .words = {0x1234, 0x2345}});
  image.symbols.push_back({.name = "_c_int00", .value = 0x80});
  return image;
}

// The files of a plain run into named files, for comparison with what a
// stream carries.
struct plain_files {
  std::string low, high, map;
};

plain_files plain_run() {
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  run_result result =
      run_coffhex(dir, {"-q", "prog.out", "-i", "-map", "m.map", "-o", "low", "-o", "high"});
  EXPECT_EQ(result.status, 0);
  return {dir.read("low"), dir.read("high"), dir.read("m.map")};
}

// The map names its files: a plain run with the names a stream case uses.
std::string plain_map(const std::vector<std::string>& names) {
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  std::vector<std::string> args{"-q", "prog.out", "-i", "-map", "m.map"};
  for (const std::string& name : names) args.insert(args.end(), {"-o", name});
  EXPECT_EQ(run_coffhex(dir, args).status, 0);
  return dir.read("m.map");
}

const char* const OLD_LOG = "old line 1\nold line 2\n";

struct stream_case {
  const char* what;
  std::string script;
  // What the case's file should hold afterwards, from the plain files.
  std::string (*expected)(const plain_files&);
  const char* file;  // the file that holds it ("" for the script's stdout)
  std::string out, err;
  int status;
};

std::string low_alone(const plain_files& f) { return f.low; }
std::string log_and_low(const plain_files& f) { return OLD_LOG + f.low; }
std::string log_and_map(const plain_files&) {
  return OLD_LOG + plain_map({"/dev/null", "/dev/null"});
}
std::string map_alone(const plain_files&) { return plain_map({"/dev/null", "/dev/null"}); }
std::string log_unchanged(const plain_files&) { return OLD_LOG; }

const std::string PROG = "$COFFHEX -q prog.out -i ";

// The program's options, its standard output into a pipe that cat empties
// into the file piped; the script's status is the program's.
std::string into_pipe(const std::string& options) {
  return "(" + PROG + options + "; echo $? > status) | cat > piped; exit $(cat status)";
}

const stream_case stream_cases[] = {
    {"hex file into a pipe", into_pipe("-o /dev/stdout -o /dev/null"), low_alone, "piped", "", "",
     0},
    {"map into a pipe", into_pipe("-map /dev/stdout -o /dev/null -o /dev/null"), map_alone, "piped",
     "", "", 0},
    {"hex file through /proc/self/fd into a pipe", into_pipe("-o /proc/self/fd/1 -o /dev/null"),
     low_alone, "piped", "", "", 0},
    {"hex file appended to a log", PROG + "-o /dev/stdout -o /dev/null >> log", log_and_low, "log",
     "", "", 0},
    {"map appended to a log on standard error",
     PROG + "-map /dev/stderr -o /dev/null -o /dev/null 2>> log", log_and_map, "log", "", "", 0},
    {"hex file appended through /dev/fd/3", PROG + "-o /dev/fd/3 -o /dev/null 3>> log", log_and_low,
     "log", "", "", 0},
    {"standard output that is the COFF file", PROG + "-o /dev/stdout -o /dev/null >> prog.out",
     nullptr, "", "",
     ">> /dev/stdout is used twice: as the COFF file and as output file 1 of range *DEFAULT* "
     "(aborting)\n",
     1},
    {"two outputs into one pipe", into_pipe("-o /dev/stdout -o /dev/fd/1"), nullptr, "", "",
     ">> /dev/fd/1 is used twice: as output file 1 of range *DEFAULT* and as output file 2 of "
     "range *DEFAULT* (aborting)\n",
     1},
    {"an output and its log by name", PROG + "-o /dev/stdout -o log >> log", log_unchanged, "log",
     "",
     ">> log is used twice: as output file 1 of range *DEFAULT* and as output file 2 of range "
     "*DEFAULT* (aborting)\n",
     1},
    {"a descriptor that is not open", PROG + "-o /dev/fd/7 -o /dev/null", nullptr, "", "",
     ">> cannot open output file /dev/fd/7 (Bad file descriptor)\n", 1},
    {"no read-back of a stream", into_pipe("-verify -o /dev/stdout -o hi"), low_alone, "piped", "",
     ">> WARNING: cannot verify /dev/stdout (not a regular file)\n", 0},
};

class Streams : public testing::TestWithParam<stream_case> {};

TEST_P(Streams, CarryTheFileAloneAndNeverReopen) {
  const stream_case& c = GetParam();
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  dir.write("log", OLD_LOG);
  const std::string coff = dir.read("prog.out");
  run_result result = run_in_shell(dir, c.script);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(dir.read("prog.out"), coff);
  if (c.expected != nullptr) {
    EXPECT_EQ(dir.read(c.file), c.expected(plain_run()));
  }
  EXPECT_FALSE(dir.exists("low"));
}

std::string case_name(const char* what) {
  std::string name;
  for (const char* p = what; *p != '\0'; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Names, Streams, testing::ValuesIn(stream_cases),
                         [](const testing::TestParamInfo<stream_case>& info) {
                           return case_name(info.param.what);
                         });

// The program's own lines leave standard output to the file written into
// it: the banner comes before any option is read, everything after it goes
// to standard error.
TEST(Streams, OwnLinesGoToStandardErrorOnceAFileTakesStandardOutput) {
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  run_result plain = run_coffhex(dir, {"prog.out", "-i", "-o", "/dev/null", "-o", "/dev/null"});
  ASSERT_EQ(plain.status, 0);
  const std::string banner = plain.out.substr(0, plain.out.find("Translating"));
  const std::string own_lines = plain.out.substr(banner.size());
  run_result result = run_in_shell(dir, "$COFFHEX prog.out -i -o /dev/stdout -o /dev/null | cat");
  // The banner, then the file: nothing of the program's own between them.
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, banner + plain_run().low);
  EXPECT_EQ(result.err, own_lines);
}

// ---------------------------------------------------------------------------
// Permissions of a replaced file
// ---------------------------------------------------------------------------

// The new file has the runner as its owner: set-user-ID and set-group-ID
// of the old one must not pass to it, whoever owned that.
TEST(ReplacedFile, KeepsItsPermissionsWithoutSetIdBits) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to nobody";
  struct {
    const char* what;
    bool as_nobody;
  } const cases[] = {{"run by the file's owner", true}, {"run by root on nobody's file", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    fs::permissions(dir.path(), fs::perms::all);
    dir.write("prog.out", two_sections().build());
    dir.write("prog.i00", "old low bytes\n");
    ASSERT_EQ(chown((dir / "prog.i00").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod((dir / "prog.i00").c_str(), 06755), 0);
    running_program run = start_coffhex(dir, {"-q", "-i", "prog.out"}, "", c.as_nobody);
    run_result result = wait_coffhex(run);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    struct stat info;
    ASSERT_EQ(stat((dir / "prog.i00").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(info.st_uid, c.as_nobody ? 65534u : 0u);
    EXPECT_EQ(dir.read("prog.i00"), plain_run().low);
  }
}

// ---------------------------------------------------------------------------
// One folder by two names
// ---------------------------------------------------------------------------

// b is a bind mount of a: a new name in each is one file.
TEST(FolderAlias, BindMountOfTheFolderIsTheSameFile) {
  temp_dir dir;
  if (run_in_shell(dir, "unshare -m true").status != 0)
    GTEST_SKIP() << "skipped: no mount namespace (unshare -m refused)";
  dir.write("prog.out", two_sections().build());
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "b");
  dir.write("a/old.hex", "old hex\n");
  run_result result = run_in_shell(
      dir,
      "unshare -m sh -c 'mount --bind a b && "
      "$COFFHEX -q prog.out -i -o a/n.hex -o /dev/null -json b/n.hex; echo status $?'");
  EXPECT_EQ(result.out, "status 1\n");
  EXPECT_EQ(result.err,
            ">> a/n.hex is used twice: as the JSON map and as output file 1 of range *DEFAULT* "
            "(aborting)\n");
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"a", "b", "prog.out"}));
  EXPECT_EQ(dir.read("a/old.hex"), "old hex\n");
  EXPECT_FALSE(dir.exists("a/n.hex"));
}

// ---------------------------------------------------------------------------
// Link chains
// ---------------------------------------------------------------------------

struct link_case {
  const char* what;
  std::vector<std::pair<std::string, std::string>> links;  // name, target
  std::vector<std::string> args;
  std::string err;
  int status;
  std::vector<std::string> files_after;  // regular files, besides the links
};

const link_case link_cases[] = {
    {"output into a link loop",
     {{"loop", "loop2"}, {"loop2", "loop"}},
     {"-o", "loop", "-o", "/dev/null"},
     ">> cannot open output file loop (Too many levels of symbolic links)\n",
     1,
     {"prog.out"}},
    {"output through a link into a missing folder",
     {{"lost", "missing/low.hex"}},
     {"-o", "lost", "-o", "/dev/null"},
     ">> cannot open output file lost (No such file or directory)\n",
     1,
     {"prog.out"}},
    {"map into a link loop",
     {{"loop", "loop2"}, {"loop2", "loop"}},
     {"-map", "loop", "-o", "low", "-o", "/dev/null"},
     ">> WARNING: cannot open map file loop (Too many levels of symbolic links)\n",
     0,
     {"low", "prog.out"}},
    {"link to a file not there yet",
     {{"ahead", "low"}},
     {"-o", "ahead", "-o", "/dev/null"},
     "",
     0,
     {"low", "prog.out"}},
};

class Links : public testing::TestWithParam<link_case> {};

TEST_P(Links, ThatCannotBeFollowedWriteNothing) {
  const link_case& c = GetParam();
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  for (const auto& [name, target] : c.links) fs::create_symlink(target, dir / name);
  std::vector<std::string> args{"-q", "prog.out", "-i"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  run_result result = run_coffhex(dir, args);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, c.status);
  std::vector<std::string> regular;
  for (const auto& [name, text] : snapshot(dir)) regular.push_back(name);
  EXPECT_EQ(regular, c.files_after);
  for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(dir / link.first));
  if (dir.exists("low")) {
    EXPECT_EQ(dir.read("low"), plain_run().low);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, Links, testing::ValuesIn(link_cases),
                         [](const testing::TestParamInfo<link_case>& info) {
                           return case_name(info.param.what);
                         });

}  // namespace

// ---------------------------------------------------------------------------
// Renames at the end
// ---------------------------------------------------------------------------

// The read-back hook, called once every hex file is written and before
// any is renamed, puts a folder where one output is to go, so that its
// rename fails.
struct rename_block {
  const temp_dir* dir;
  std::string blocked;
};

void block_rename(void* context, const char*, const char*) {
  const auto* block = static_cast<const rename_block*>(context);
  fs::create_directories(*block->dir / block->blocked);
}

// The temporary's random part as XXXXXX, so that messages compare whole.
std::string with_fixed_temporaries(std::string text) {
  for (const char* name : {".m.map.", ".lo.", ".hi."}) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
      text.replace(at + std::strlen(name), 6, "XXXXXX");
  }
  return text;
}

TEST(Renames, StopAtTheFirstFailureInTheirFixedOrder) {
  struct {
    const char* blocked;
    std::string err;
    std::vector<std::string> replaced;  // the others keep their old contents
  } const cases[] = {
      {"lo",
       ">> cannot rename .lo.XXXXXX to lo (Is a directory)\n"
       ">> 0 of 4 files replaced, the others are unchanged\n",
       {}},
      {"hi",
       ">> cannot rename .hi.XXXXXX to hi (Is a directory)\n"
       ">> 1 of 4 files replaced, the others are unchanged\n",
       {"lo"}},
      {"m.map",
       ">> cannot rename .m.map.XXXXXX to m.map (Is a directory)\n"
       ">> 2 of 4 files replaced, the others are unchanged\n",
       {"lo", "hi"}},
  };
  temp_dir fresh;
  fresh.write("prog.out", two_sections().build());
  const std::vector<std::string> args{"-q",    "prog.out", "-i", "-verify", "-map", "m.map",
                                      "-json", "run.json", "-o", "lo",      "-o",   "hi"};
  ASSERT_EQ(run_converter_in_child(fresh, args).status, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked);
    temp_dir dir;
    dir.write("prog.out", two_sections().build());
    for (const char* name : {"lo", "hi", "m.map", "run.json"})
      if (name != std::string(c.blocked)) dir.write(name, std::string("old ") + name + "\n");
    rename_block block{&dir, c.blocked};
    run_result result = run_converter_in_child(dir, args, {block_rename, &block});
    EXPECT_EQ(with_fixed_temporaries(result.err), c.err);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(fs::is_directory(dir / c.blocked));
    for (const char* name : {"lo", "hi", "m.map", "run.json"}) {
      if (name == std::string(c.blocked)) continue;
      const bool replaced =
          std::find(c.replaced.begin(), c.replaced.end(), name) != c.replaced.end();
      EXPECT_EQ(dir.read(name), replaced ? fresh.read(name) : std::string("old ") + name + "\n")
          << name;
    }
    // No temporary is left behind.
    std::vector<std::string> expected{"hi", "lo", "m.map", "prog.out", "run.json"};
    EXPECT_EQ(dir.files(), expected);
  }
}

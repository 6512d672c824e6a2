// The INI reader: syntax of sections, keys, values and comments.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "frontend/minIni/minIni.h"
#include "tests/process.h"

namespace {

// Each test gets a fresh temporary directory with test.ini as path_. TearDown removes the whole
// tree, so files and special nodes made by one test never reach the next.
class Ini : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = makeTempDir();
    path_ = dir_ + "/test.ini";
  }
  void TearDown() override { removeTree(dir_); }
  void write(const std::string& content) { writeFile(path_, content); }
  // Passes "DEF" as the default, so a result of "DEF" means no key matched. size is what
  // iniReadString is told it may use, and the local buffer holds 512 bytes, so callers must keep
  // size at 512 or below.
  std::string read(const char* section, const char* key, int size = 512) {
    char buf[512];
    iniReadString(section, key, "DEF", buf, size, path_.c_str());
    return buf;
  }
  // Reads in binary mode, byte by byte, so the writer's exact output, line endings included, can
  // be compared. An unopenable file gives an empty string.
  std::string fileText() {
    FILE* f = fopen(path_.c_str(), "rb");
    std::string s;
    if (!f) return s;
    int c;
    while ((c = fgetc(f)) != EOF) s += (char)c;
    fclose(f);
    return s;
  }
  std::string dir_, path_;
};

// One file body, the section and key asked for, and the string the lookup must return ("DEF" when
// nothing matches).
struct StringCase {
  const char* file;
  const char* section;
  const char* key;
  const char* expected;
};

// As these cases show, keys and section names match without regard to case, and leading spaces
// before a key are skipped. Spaces inside a key or bracket break the match. Only the first header
// of a repeated section is searched, and a bad header line ends the section. '=' wins over ':' as
// the separator. Unquoted values stop at ';', '#' or a non-ASCII byte, and lose trailing blanks.
// Quoted values keep these and accept \" or "" for a quote. An empty or null section reads the
// keys above the first header, and the first duplicate key wins.
TEST_F(Ini, StringLookupTable) {
  const StringCase cases[] = {
      {"[ENGINE]\nMaxDepth = 12 ; comment\n", "ENGINE", "MaxDepth", "12"},
      {"[ENGINE]\n   maxdepth=12\n", "ENGINE", "MaxDepth", "12"},
      {"[engine]\nMaxDepth=12\n", "ENGINE", "MaxDepth", "12"},
      {"[ENGINE]\nMax Depth=12\n", "ENGINE", "MaxDepth", "DEF"},
      {"[ENGINE]\nMaxDepth2=12\n", "ENGINE", "MaxDepth", "DEF"},
      {"[ ENGINE ]\nMaxDepth=12\n", "ENGINE", "MaxDepth", "DEF"},
      {"[ENGINE] ; engine keys\nMaxDepth=12\n", "ENGINE", "MaxDepth", "12"},
      {"[ENGINE]\nA=1\n[ENGINE]\nMaxDepth=12\n", "ENGINE", "MaxDepth", "DEF"},
      {"[ENGINE]\n[ not a header\nMaxDepth=12\n", "ENGINE", "MaxDepth", "DEF"},
      {"[OTHER]\nMaxDepth=12\n", "ENGINE", "MaxDepth", "DEF"},
      {"[ENGINE]\r\nMaxDepth=12\r\n", "ENGINE", "MaxDepth", "12"},
      {"[TABLEBASE]\ndtzPath: D:\\tables\n", "TABLEBASE", "dtzPath", "D:\\tables"},
      {"[S]\na:b=c\n", "S", "a:b", "c"},
      {"[S]\na:b=c\n", "S", "a", "DEF"},
      {"[BOOK]\nBookFile = my;book.bin\n", "BOOK", "BookFile", "my"},
      {"[BOOK]\nBookFile = my#book.bin\n", "BOOK", "BookFile", "my"},
      {"[BOOK]\nBookFile = \"my;book.bin\"\n", "BOOK", "BookFile", "my;book.bin"},
      {"[BOOK]\nBookFile = \"say \\\"hi\\\"\" ; c\n", "BOOK", "BookFile", "say \"hi\""},
      {"[BOOK]\nBookFile = \"a\"\"b\"\n", "BOOK", "BookFile", "a\"b"},
      {"[BOOK]\nBookFile = a\\\"b\n", "BOOK", "BookFile", "a\\\"b"},
      {"[BOOK]\nBookFile = \"\n", "BOOK", "BookFile", ""},
      {"[BOOK]\nBookFile =\n", "BOOK", "BookFile", ""},
      {"[BOOK]\nBookFile = ;only a comment\n", "BOOK", "BookFile", ""},
      {"[S]\n; Key=5\n# Key=6\nKey=7\n", "S", "Key", "7"},
      {"[S]\nnothing here\n\nKey=7\n", "S", "Key", "7"},
      {"[S]\nKey=abc\xe9\n", "S", "Key", "abc"},
      {"[S]\nKey=a b\t \n", "S", "Key", "a b"},
      {"Top=1\n[S]\nTop=2\n", "", "Top", "1"},
      {"Top=1\n[S]\nTop=2\n", nullptr, "Top", "1"},
      {"Top=1\n[S]\nTop=2\n", "S", "Top", "2"},
      {"[S]\nOther=1\n", "", "Other", "DEF"},
      {"[S]\nKey=first\nKey=second\n", "S", "Key", "first"},
  };
  // Every case overwrites the same file before reading, so no case sees another's text. The file
  // body goes into the failure message.
  for (const StringCase& c : cases) {
    write(c.file);
    EXPECT_EQ(read(c.section, c.key), c.expected) << c.file;
  }
}

// Worked number: "Long=" is 5 bytes, and with 506 'a' that makes 511, one full piece. "Hidden=5"
// therefore starts the next piece and is parsed as its own line.
TEST_F(Ini, LongLineIsReadInPiecesOf511) {
  // The value of Long is cut at the piece end; the rest of the physical line
  // is read as a line of its own, and a key there is found.
  write("[S]\nLong=" + std::string(506, 'a') + "Hidden=5\nX=1\n");
  EXPECT_EQ(read("S", "Long"), std::string(506, 'a'));
  EXPECT_EQ(read("S", "Hidden"), "5");
  EXPECT_EQ(read("S", "X"), "1");
}

TEST_F(Ini, MissingFileGivesDefaults) {
  char buf[16];
  // Returns 4, the length of the default copied. The long and bool readers also fall back to their
  // defaults for the same missing path.
  EXPECT_EQ(iniReadString("S", "K", "dflt", buf, sizeof buf, (dir_ + "/none.ini").c_str()), 4);
  EXPECT_STREQ(buf, "dflt");
  EXPECT_EQ(iniReadLong("S", "K", 42, (dir_ + "/none.ini").c_str()), 42);
  EXPECT_EQ(iniReadBool("S", "K", 1, (dir_ + "/none.ini").c_str()), 1);
}

TEST_F(Ini, ValuesAreCutToTheBuffer) {
  write("[S]\nKey=abcdef\n");
  char buf[8] = "xxxxxxx";
  // A size of 4 leaves room for 3 characters plus the terminator, and the return is the number
  // copied. A default is cut the same way: "defaults" becomes "def".
  EXPECT_EQ(iniReadString("S", "Key", "DEF", buf, 4, path_.c_str()), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(iniReadString("S", "Missing", "defaults", buf, 4, path_.c_str()), 3);
  EXPECT_STREQ(buf, "def");
  // Size below 1, or no key: the buffer stays untouched.
  strcpy(buf, "keep");
  EXPECT_EQ(iniReadString("S", "Key", "DEF", buf, 0, path_.c_str()), 0);
  EXPECT_EQ(iniReadString("S", nullptr, "DEF", buf, 8, path_.c_str()), 0);
  EXPECT_STREQ(buf, "keep");
}

// These cases cover an 0x or 0X hex prefix, parsing that stops at the first non-digit ("1x" gives
// 1, "abc" gives 0), a quoted number, and clamping to the 32-bit range. An empty value falls back
// to the default 99, and "-0x10" gives 0.
TEST_F(Ini, LongValues) {
  const struct {
    const char* value;
    int32_t expected;
  } cases[] = {
      {"12", 12},         {"0x100", 256},        {"0X1f", 31},          {"1x", 1},
      {"abc", 0},         {"12abc", 12},         {"-7", -7},            {"", 99},
      {"\"15\"", 15},     {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
      {"0xFFFFFFFFF", INT32_MAX}, {"-0x10", 0},
  };
  for (const auto& c : cases) {
    write(std::string("[S]\nKey = ") + c.value + "\n");
    EXPECT_EQ(iniReadLong("S", "Key", 99, path_.c_str()), c.expected) << c.value;
  }
  // A present section without the key also yields the default.
  write("[S]\n");
  EXPECT_EQ(iniReadLong("S", "Key", 99, path_.c_str()), 99);
}

// In these cases 1, yes, true, t and y in any case give 1, and 0, no, false, f and n give 0.
// Anything else, such as on, off, empty or 2, returns the default 7.
TEST_F(Ini, BoolValues) {
  const struct {
    const char* value;
    int expected;
  } cases[] = {{"1", 1}, {"yes", 1}, {"True", 1}, {"t", 1}, {"Y", 1}, {"0", 0},   {"no", 0},
               {"False", 0}, {"f", 0}, {"N", 0},   {"Off", 7}, {"on", 7}, {"", 7}, {"2", 7}};
  for (const auto& c : cases) {
    write(std::string("[S]\nKey = ") + c.value + "\n");
    EXPECT_EQ(iniReadBool("S", "Key", 7, path_.c_str()), c.expected) << c.value;
  }
  // A null key returns the default without a lookup.
  EXPECT_EQ(iniReadBool("S", nullptr, 7, path_.c_str()), 7);
}

TEST_F(Ini, FloatAndNames) {
  // Section indexes count headers only, so Top=1 is skipped and index 0 is First, returning 5, the
  // length of "First". Index 2 is past the end, so it returns 0 and empties buf. Key index 1 of
  // First is B because the commented line is not counted, and ':' works as a separator here.
  write("Top=1\n[First]\nA=1.5\n; c=1\nB : 2\n[Second] x\nC=3\n");
  EXPECT_DOUBLE_EQ(iniReadFloat("First", "A", 9.0, path_.c_str()), 1.5);
  EXPECT_DOUBLE_EQ(iniReadFloat("First", "Z", 9.0, path_.c_str()), 9.0);
  char buf[32];
  EXPECT_EQ(iniSectionName(0, buf, sizeof buf, path_.c_str()), 5);
  EXPECT_STREQ(buf, "First");
  iniSectionName(1, buf, sizeof buf, path_.c_str());
  EXPECT_STREQ(buf, "Second");
  EXPECT_EQ(iniSectionName(2, buf, sizeof buf, path_.c_str()), 0);
  EXPECT_STREQ(buf, "");
  iniKeyName("First", 1, buf, sizeof buf, path_.c_str());
  EXPECT_STREQ(buf, "B");
  EXPECT_EQ(iniKeyName("First", 2, buf, sizeof buf, path_.c_str()), 0);
}

TEST_F(Ini, BrowseVisitsKeysInOrder) {
  write("Top=1\n[First]\nA=\"x;y\"\n; c=1\n[Second]\nC=3\n");
  std::string seen;
  // Appends "section/key=value|" for every pair and returns 1 to go on. Top shows an empty
  // section, and the quoted value arrives without its quotes. A full walk makes iniBrowse return
  // 1.
  auto collect = [](const char* s, const char* k, const char* v, void* user) {
    *(std::string*)user += std::string(s) + "/" + k + "=" + v + "|";
    return 1;
  };
  EXPECT_EQ(iniBrowse(collect, &seen, path_.c_str()), 1);
  EXPECT_EQ(seen, "/Top=1|First/A=x;y|Second/C=3|");
  seen.clear();
  // Returning 0 stops the walk after the first key. A missing file gives 0 with no callback.
  auto first = [](const char*, const char* k, const char*, void* user) {
    *(std::string*)user += k;
    return 0;
  };
  iniBrowse(first, &seen, path_.c_str());
  EXPECT_EQ(seen, "Top");
  EXPECT_EQ(iniBrowse(first, &seen, (dir_ + "/none.ini").c_str()), 0);
}

TEST_F(Ini, WriterReplacesAddsAndRemoves) {
  // The file does not exist yet, so the writer creates it with the header and the key.
  EXPECT_EQ(iniWriteString("ENGINE", "Thread", "4", path_.c_str()), 1);
  EXPECT_EQ(fileText(), "[ENGINE]\nThread=4\n");
  // The existing Thread line is replaced in place. A new key lands at the end of its section and a
  // new section is appended. A value holding ';' or quotes is written quoted with \" escapes and
  // reads back unchanged.
  iniWriteLong("ENGINE", "Thread", 6, path_.c_str());
  iniWriteString("ENGINE", "HashSize", "64", path_.c_str());
  iniWriteString("BOOK", "BookFile", "my;book \"x\".bin", path_.c_str());
  EXPECT_EQ(fileText(), "[ENGINE]\nThread=6\nHashSize=64\n[BOOK]\nBookFile=\"my;book \\\"x\\\".bin\"\n");
  EXPECT_EQ(read("BOOK", "BookFile"), "my;book \"x\".bin");
  EXPECT_EQ(iniReadLong("ENGINE", "Thread", 0, path_.c_str()), 6);
  // A null value removes the key. Below, a null key and value remove the section together with all
  // its keys.
  iniWriteString("ENGINE", "Thread", nullptr, path_.c_str());
  EXPECT_EQ(fileText(), "[ENGINE]\nHashSize=64\n[BOOK]\nBookFile=\"my;book \\\"x\\\".bin\"\n");
  iniWriteString("ENGINE", nullptr, nullptr, path_.c_str());
  EXPECT_EQ(fileText(), "[BOOK]\nBookFile=\"my;book \\\"x\\\".bin\"\n");
}

// When the stored value already equals the new one, the file, spacing and comment included, stays
// byte for byte the same, yet the call still reports 1.
TEST_F(Ini, WriterLeavesAnEqualValueAlone) {
  write("[S]\nKey = 5 ; keep this comment\n");
  EXPECT_EQ(iniWriteString("S", "Key", "5", path_.c_str()), 1);
  EXPECT_EQ(fileText(), "[S]\nKey = 5 ; keep this comment\n");
}

// A FIFO, a device or a directory in place of the file reads as a missing
// file, and the writer leaves it alone. Each kind runs in a child process,
// since a reader that opened a FIFO or /dev/zero would never return.
TEST_F(Ini, SpecialFilesReadAsMissing) {
  // A label for messages, a maker that puts the special node at path_ and returns 0 on success,
  // and a test that lstat still sees that kind afterwards.
  struct Kind {
    const char* what;
    int (*make)(const std::string& dir, const std::string& path);
    bool (*stillThere)(const struct stat& st);
  };
  const Kind kinds[] = {
      {"fifo", [](const std::string&, const std::string& p) { return mkfifo(p.c_str(), 0600); },
       [](const struct stat& st) { return S_ISFIFO(st.st_mode); }},
      {"link to a fifo",
       [](const std::string& dir, const std::string& p) {
         // The bitwise OR is 0 only when both mkfifo and symlink return 0.
         return mkfifo((dir + "/fifo").c_str(), 0600) | symlink((dir + "/fifo").c_str(), p.c_str());
       },
       [](const struct stat& st) { return S_ISLNK(st.st_mode); }},
      {"directory", [](const std::string&, const std::string& p) { return mkdir(p.c_str(), 0700); },
       [](const struct stat& st) { return S_ISDIR(st.st_mode); }},
      {"link to /dev/zero", [](const std::string&, const std::string& p) { return symlink("/dev/zero", p.c_str()); },
       [](const struct stat& st) { return S_ISLNK(st.st_mode); }},
  };
  for (const Kind& k : kinds) {
    // Each kind starts from an empty directory, because the previous kind's node still occupies
    // path_.
    removeTree(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    ASSERT_EQ(k.make(dir_, path_), 0) << k.what;
    const char* file = path_.c_str();
    // Each wrong answer adds 1 to n, so the child's result counts failed checks. The message below
    // explains the value -1.
    const int wrong = runInChild([file] {
      char buf[32];
      int n = 0;
      n += iniReadString("S", "Key", "DEF", buf, sizeof buf, file) != 3 || strcmp(buf, "DEF") != 0;
      n += iniReadLong("S", "Key", 7, file) != 7;
      n += iniReadBool("S", "Key", 1, file) != 1;
      // An exact comparison holds because the default 2.5 must come back unchanged.
      n += iniReadFloat("S", "Key", 2.5, file) != 2.5;
      n += iniSectionName(0, buf, sizeof buf, file) != 0;
      n += iniKeyName("S", 0, buf, sizeof buf, file) != 0;
      n += iniBrowse([](const char*, const char*, const char*, void*) { return 1; }, nullptr, file) != 0;
      n += iniWriteString("S", "Key", "5", file) != 0;
      n += iniWriteString("S", nullptr, nullptr, file) != 0;
      return n;
    });
    EXPECT_EQ(wrong, 0) << k.what << " (-1: the child blocked)";
    struct stat st;
    // lstat rather than stat, so links are examined themselves and not their targets.
    ASSERT_EQ(lstat(file, &st), 0) << k.what;
    EXPECT_TRUE(k.stillThere(st)) << k.what;
    // Derives path_ with its last character replaced by '~' ("test.in~"). Its absence shows no
    // write was started.
    EXPECT_NE(access((path_.substr(0, path_.size() - 1) + "~").c_str(), F_OK), 0) << k.what << ": no temporary file";
  }
}

}  // namespace

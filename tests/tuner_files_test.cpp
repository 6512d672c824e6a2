// The tuner's files as a new user hands them over: bare FEN lines with LF or
// CRLF, NUL bytes, long lines and LF CR, positions without a legal move,
// outputs on a full device or a full filesystem (an ext4 disk root has
// filled among them), with holes, behind links or loops of links, read-only,
// immutable, bind-mounted or with long names, outputs that become FIFOs or
// fail while they are overwritten, runs interrupted by signals or by a
// reader that quits, inputs that are not regular files, files that are one
// file, and evaluation caches of different sizes. Run in-process, in a
// working directory of their own.
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "eval/evalcache.h"
#include "frontend/config/config.h"
#include "frontend/state.h"
#include "search/thread.h"
#include "tests/playout.h"
#include "tests/tuner_labels.h"
#include "tests/tuner_support.h"
#include "tuner/stages.h"
#include "tuner/filecalls.h"
#include "tuner/texel.h"
#include "tuner/tunerfiles.h"
#include "tuner/tunerinput.h"

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string OPEN_GAME = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
const std::string STALEMATE = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
const std::string CHECKMATE = "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1";
// Seven men, Black to move without a move and not in check: it passes every
// filter of the first stage.
const std::string STALEMATE_SEVEN_MEN = "7k/5K2/6P1/p1p5/P1P5/8/8/8 b - - 0 1";

// The lines of a text, each with its line end; the last may have none.
std::vector<std::string> rawLines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

std::string withoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// Bare FEN lines (field 1 alone, as the search-score scheme takes them) and
// garbage, once with LF and once with CRLF; the LF text ends without one.
const std::string BARE_LF = START + "\n" + OPEN_GAME + "\ngarbage\n" + START;
const std::string BARE_CRLF = START + "\r\n" + OPEN_GAME + "\r\ngarbage\r\n" + START + "\r\n";

TEST_F(TunerStages, FieldOneIsTakenWithoutItsLineEnd) {
  struct Stage {
    const char* name;
    void (*run)(ThreadData*);
    const char* label;  // what a selected line carries after field 1
  };
  const Stage stages[] = {
      {"first stage", tuneFirstStage, "-?[0-9]+"},
      {"second stage", tuneSecondStage, "-?[0-9]+"},
      {"Texel first stage", tuneTexelFirstStage, nullptr},  // copies the line
  };
  const std::regex reasonLine("[^;\r\n]*;(BadFEN|EGTB|inCheck|noQuiete|Mate|StartPos);\n");
  for (const Stage& stage : stages) {
    for (const std::string& input : {BARE_LF, BARE_CRLF}) {
      const std::string what = std::string(stage.name) + (input == BARE_LF ? " LF" : " CRLF");
      write("input.epd", input);
      run(stage.run);
      const std::vector<std::string> in = rawLines(input);
      const std::vector<std::string> selected = rawLines(read("selected.csv"));
      const std::vector<std::string> skipped = rawLines(read("skipped.csv"));
      EXPECT_EQ(selected.size() + skipped.size(), in.size()) << what;
      EXPECT_FALSE(selected.empty()) << what;

      // Field 1 of every output line; together, the input lines without
      // their line ends.
      std::vector<std::string> fields;
      for (const std::string& l : skipped) {
        EXPECT_TRUE(std::regex_match(l, reasonLine)) << what << ": " << l;
        fields.push_back(l.substr(0, l.find(';')));
      }
      size_t next = 0;  // the input line the next selected one is looked for from
      for (const std::string& l : selected) {
        if (stage.label) {
          EXPECT_TRUE(std::regex_match(l, std::regex(std::string("[^;\r\n]*;") + stage.label + ";\n")))
              << what << ": " << l;
          fields.push_back(l.substr(0, l.find(';')));
        } else {
          // The Texel scheme copies the line as it was read, line end and
          // all; the last line, without one, gets a line feed.
          while (next < in.size() && in[next] + (in[next].back() == '\n' ? "" : "\n") != l) next++;
          EXPECT_LT(next, in.size()) << what << ": not an input line: " << l;
          next++;
          fields.push_back(withoutLineEnd(l));
        }
      }
      std::vector<std::string> expected;
      for (const std::string& l : in) expected.push_back(withoutLineEnd(l));
      std::sort(fields.begin(), fields.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(fields, expected) << what;
    }
  }
}

// Without a legal move there is no search: a stalemate is a draw, a
// checkmate the mate score of the side mated at the root.
TEST_F(TunerStages, PositionsWithoutALegalMoveAreLabelledDrawOrMated) {
  write("input.epd", STALEMATE + "\n" + CHECKMATE + "\n");
  run(tuneSecondStage);
  EXPECT_EQ(read("selected.csv"), STALEMATE + ";0;\n" + CHECKMATE + ";-20000;\n");
  EXPECT_EQ(read("skipped.csv"), "");

  write("input.epd", STALEMATE_SEVEN_MEN + "\n" + CHECKMATE + "\n");
  run(tuneFirstStage);
  EXPECT_EQ(read("selected.csv"), STALEMATE_SEVEN_MEN + ";0;\n");
  EXPECT_EQ(read("skipped.csv"), CHECKMATE + ";EGTB;\n");
}

// What snapshot() shows of a regular file: its bytes, or for a large one its
// size and a digest, so that a failure prints a line and not megabytes.
std::string fileEntry(const std::string& bytes) {
  if (bytes.size() <= 4096) return "file " + bytes;
  return "file of " + std::to_string(bytes.size()) + " bytes, digest " +
         std::to_string(std::hash<std::string>{}(bytes));
}

// What the working directory holds, its folders' contents too: each path
// with its kind and, for a regular file, its bytes (fileEntry); for a link,
// where it points.
std::map<std::string, std::string> snapshot() {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(".")) {
    const std::string name = e.path().lexically_relative(".").string();
    if (e.is_symlink())
      out[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      out[name] = "directory";
    else if (e.is_fifo())
      out[name] = "fifo";
    else
      out[name] = fileEntry(readWholeFile(name));
  }
  return out;
}

// Sets or clears the immutable or append-only flag (FS_IMMUTABLE_FL,
// FS_APPEND_FL) of a file; null, or why the filesystem or the user cannot.
const char* setFileFlag(const std::string& name, int flag, bool on) {
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "the file cannot be opened";
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | flag : flags & ~flag;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done ? nullptr : "the filesystem or the user cannot set immutable or append-only flags (chattr)";
}

void emptyWorkingDirectory() {
  namespace fs = std::filesystem;
  // Flags a row set would keep its files.
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(".")) {
    if (e.symlink_status().type() == fs::file_type::regular)
      setFileFlag(e.path(), FS_IMMUTABLE_FL | FS_APPEND_FL, false);
    // A read-only folder a row made keeps its files from a user without root.
    if (e.symlink_status().type() == fs::file_type::directory) chmod(e.path().c_str(), 0700);
  }
  for (const fs::directory_entry& e : fs::directory_iterator(".")) fs::remove_all(e.path());
}

// A user without root, for the rows about files that root may write
// whatever their mode. Run as root, the operation's process becomes
// "nobody", with the working directory and its files handed to it; run as
// any other user, it stays that user.
struct UserWithoutRoot {
  bool needed = false;  // running as root
  uid_t uid = 0;
  gid_t gid = 0;
  const char* unavailable = nullptr;  // why there is none here, or null
};

// `group`, when not 0, is a group the user is a member of besides its own.
bool becomeUser(const UserWithoutRoot& user, gid_t group = 0) {
  return !user.needed || (setgroups(group ? 1 : 0, &group) == 0 && setresgid(user.gid, user.gid, user.gid) == 0 &&
                          setresuid(user.uid, user.uid, user.uid) == 0);
}

// Hands the working directory and the files in it, not those in its
// folders, to the user.
void handOver(const UserWithoutRoot& user) {
  namespace fs = std::filesystem;
  ASSERT_EQ(chown(".", user.uid, user.gid), 0);
  for (const fs::directory_entry& e : fs::directory_iterator("."))
    if (e.symlink_status().type() == fs::file_type::regular) {
      ASSERT_EQ(chown(e.path().c_str(), user.uid, user.gid), 0);
    }
}

// Looked up and tried once, in a child, so that nothing is looked up in the
// operation's process.
const UserWithoutRoot& userWithoutRoot() {
  static const UserWithoutRoot user = [] {
    UserWithoutRoot u;
    u.needed = geteuid() == 0;
    if (!u.needed) return u;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) {
      u.unavailable = "no user \"nobody\" to run as without root";
      return u;
    }
    u.uid = nobody->pw_uid;
    u.gid = nobody->pw_gid;
    const pid_t child = fork();
    if (child == 0) _exit(becomeUser(u) ? 0 : 1);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      u.unavailable = "root cannot become \"nobody\" here";
    return u;
  }();
  return user;
}

// Replaces a file of the working directory: by a symbolic link to `target`,
// by a hard link to the file after "hard:", by a directory ("/dir"), by a
// FIFO ("/fifo") or by nothing ("/none").
const std::string HARD = "hard:";
void replaceBy(const char* name, const std::string& target) {
  std::filesystem::remove_all(name);
  if (target == "/dir")
    ASSERT_EQ(mkdir(name, 0700), 0);
  else if (target == "/fifo")
    ASSERT_EQ(mkfifo(name, 0600), 0);
  else if (target == "/none")
    return;
  else if (target.rfind(HARD, 0) == 0)
    ASSERT_EQ(link(target.substr(HARD.size()).c_str(), name), 0);
  else
    ASSERT_EQ(symlink(target.c_str(), name), 0);
}

// Everything a file descriptor still holds, once every writer has closed it.
std::string readToEnd(int fd) {
  std::string out;
  char block[4096];
  ssize_t n;
  while ((n = read(fd, block, sizeof block)) > 0) out.append(block, (size_t)n);
  return out;
}

using Operation = void (*)();

void firstStage() { tuneFirstStage(&mainThread); }
void secondStage() { tuneSecondStage(&mainThread); }
void texelFirstStage() { tuneTexelFirstStage(&mainThread); }
void texelTuning() { tuneTexel(&mainThread); }
void thirdStage() { tuneThirdStage(&mainThread); }
void searchError() { tuneErrorSearch(&mainThread); }
void texelError() { tuneErrorTexel(&mainThread); }

// What an operation prints, as a whole (ECMAScript): the message last.
const std::string NOT_FOUND = "File not found\n";
const std::string ANY = "[\\s\\S]*";
std::string cannotWrite(const std::string& name, const std::string& reason = "No space left on device") {
  return "Cannot write " + name + ": " + reason + "\n";
}
const std::string TOO_LARGE = "File too large";
// A file-size limit fails a write the way a full filesystem does, with no
// filesystem to make: every file the operation writes may grow to this size.
constexpr rlim_t SIZE_LIMIT = 1024;
// Lines that every stage selects (a full FEN, so not the bare start
// placement) and that every stage skips.
const std::string SELECTED_LINE = START + ";1-0;\n";
const std::string SKIPPED_LINE = "garbage;\n";
std::string repeated(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; i++) out += line;
  return out;
}

// A reader of the FIFO "skipped.csv", started by the operation's process
// before the operation opens it. Once the operation has written to it, the
// reader sends `sig` to the operation and holds the FIFO open until the
// operation has ended, so that the operation is ended by the signal alone;
// or, without a signal, reads one byte and quits, so that the operation's
// next writes find no reader.
void startFifoReader(int sig) {
  int ready[2];
  if (pipe(ready) != 0) _exit(3);
  const pid_t operation = getpid();
  if (fork() == 0) {
    alarm(20);
    const int fd = open("skipped.csv", O_RDONLY | O_NONBLOCK);
    char byte = 0;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    // Woken by the first bytes, or by a writer that left without any.
    pollfd written = {fd, POLLIN, 0};
    while (poll(&written, 1, -1) < 0) {
    }
    if ((written.revents & POLLIN) && sig) {
      kill(operation, sig);
      while (getppid() == operation) usleep(1000);
    } else if (written.revents & POLLIN) {
      _exit(read(fd, &byte, 1) == 1 ? 0 : 1);
    }
    _exit(0);
  }
  char byte;
  if (read(ready[0], &byte, 1) != 1) _exit(3);
}
template <int SIG>
void readerSends() {
  startFifoReader(SIG);
}
void readerQuits() { startFifoReader(0); }

const char* readOnly(const char* name) { return chmod(name, 0444) == 0 ? nullptr : "chmod failed"; }
const char* readOnlySelected() { return readOnly("selected.csv"); }
const char* readOnlyHeader() { return readOnly("params.h"); }
const char* immutableSkipped() { return setFileFlag("skipped.csv", FS_IMMUTABLE_FL, true); }
const char* appendOnlySkipped() { return setFileFlag("skipped.csv", FS_APPEND_FL, true); }

// Bind-mounts `source` over `target` in a mount namespace of this process's
// own, as a container mounts a single-file volume; false when the system
// does not let it.
bool bindMountInOwnNamespace(const char* source, const char* target) {
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(source, target, nullptr, MS_BIND, nullptr) == 0;
}

// "volume.csv", to be bind-mounted over "skipped.csv" by the operation's
// process; tried first in a child, whose namespace goes with it.
// Whether `trial` succeeds in a child process, whose mount namespace and
// mounts go with it.
bool succeedsInAChild(bool (*trial)()) {
  const pid_t child = fork();
  if (child == 0) _exit(trial() ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* layOutVolume() {
  writeFile("volume.csv", "volume;BadFEN;\n");
  if (succeedsInAChild([] { return bindMountInOwnNamespace("volume.csv", "skipped.csv"); })) return nullptr;
  return "no mount namespace of its own to bind-mount a file in (root and unshare(CLONE_NEWNS) needed)";
}
void mountVolume() {
  if (!bindMountInOwnNamespace("volume.csv", "skipped.csv")) _exit(3);
}

// A folder with the sticky bit, as /tmp has, and in it a file that anyone
// may write, both root's (or the test user's, without root).
const char* layOutStickyFolder() {
  if (mkdir("shared", 0700) != 0 || chmod("shared", 01777) != 0) return "cannot make a sticky folder";
  writeFile("shared/selected.csv", "shared;1-0;\n");
  return chmod("shared/selected.csv", 0666) == 0 ? nullptr : "chmod failed";
}

// A folder in which no file can be made, and in it a "tuned.csv" that
// anyone may write: the build before wrote it in place.
const char* layOutReadOnlyFolder() {
  if (mkdir("ro", 0755) != 0) return "cannot make a folder";
  writeFile("ro/tuned.csv", "P_Ro;1;\n");
  return chmod("ro/tuned.csv", 0666) == 0 && chmod("ro", 0555) == 0 ? nullptr : "chmod failed";
}

// A failing disk under an input: every read from the Nth of the operation on
// fails with EIO.
int readsBeforeTheError = 0;
ssize_t readFailingFromTheNth(int fd, void* buffer, size_t length) {
  if (readsBeforeTheError-- <= 0) {
    errno = EIO;
    return -1;
  }
  return read(fd, buffer, length);
}
template <int N>
void readErrorFromRead() {
  readsBeforeTheError = N - 1;
  tunerFileCalls.read = readFailingFromTheNth;
}
// 25 reads of 64 KiB, nearly: the input of the read-error rows, one line
// selected and the rest skipped by every stage; the tunings' selected.csv.
// Counting its lines takes 26 reads (the last one returns nothing).
const std::string TWENTY_FIVE_BLOCKS = SELECTED_LINE + repeated(SKIPPED_LINE, 180000);
const std::string READ_ERROR = "Input/output error";
std::string cannotRead(const std::string& name) { return "Cannot read " + name + ": " + READ_ERROR + "\n"; }

// Another thread that takes any signal it is handed, as the engine's other
// threads do: a signal sent to the process reaches it when the operation's
// thread holds the signal back.
pthread_t idleThread;
void startIdleThread() {
  std::thread idle([] {
    for (;;) pause();
  });
  idleThread = idle.native_handle();
  idle.detach();
}

// Sends SIGTERM to the process (reaching the idle thread), or to the
// operation's thread itself, right after the first output is renamed over
// its destination, as a user's kill may come between two renames.
bool signalSent = false;
template <bool TO_THE_PROCESS>
int renameThenSignal(const char* from, const char* to) {
  const int result = rename(from, to);
  if (result == 0 && !signalSent) {
    signalSent = true;
    if (TO_THE_PROCESS)
      kill(getpid(), SIGTERM);
    else
      raise(SIGTERM);
  }
  return result;
}
void termBetweenRenamesToTheProcess() {
  startIdleThread();
  tunerFileCalls.rename = renameThenSignal<true>;
}
void termBetweenRenamesToTheThread() { tunerFileCalls.rename = renameThenSignal<false>; }

// Sends SIGTERM to the process right after the first block is written over
// skipped.csv in place (its inode, once it is bind-mounted over).
struct stat overwritten;
// Whether `fd` is open on the file `file` describes.
bool isTheFile(int fd, const struct stat& file) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}
ssize_t writeThenSignal(int fd, const void* bytes, size_t length) {
  const ssize_t n = write(fd, bytes, length);
  if (!signalSent && isTheFile(fd, overwritten)) {
    signalSent = true;
    kill(getpid(), SIGTERM);
  }
  return n;
}

// "volume.csv", 400 kB of old labels, longer than what the stage writes
// over it, to be bind-mounted over "skipped.csv".
const std::string OLD_VOLUME = repeated("old volume line;BadFEN;\n", 17000);
const char* layOutLargeVolume() {
  const char* unavailable = layOutVolume();
  writeFile("volume.csv", OLD_VOLUME);
  return unavailable;
}
void termDuringTheOverwrite() {
  mountVolume();
  if (stat("skipped.csv", &overwritten) != 0) _exit(3);
  startIdleThread();
  tunerFileCalls.write = writeThenSignal;
}

// A filesystem of four blocks, mounted on "small" in a mount namespace of
// the operation's own, holding the operation's two outputs, each bind-mounted
// over its name: each old output fills one block, so two are free, and each
// new one needs two more. Each fits alone; both do not.
constexpr const char* SMALL_FILESYSTEM = "size=16k";
const std::string OLD_SMALL_SELECTED = "small;1-0;\n";
const std::string OLD_SMALL_SKIPPED = "small;BadFEN;\n";
const std::string FILLS_THREE_BLOCKS_EACH = repeated(SELECTED_LINE, 150) + repeated(SKIPPED_LINE, 600);
bool mountTmpfsOnSmall(const char* options) {
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", "small", "tmpfs", 0, options) == 0;
}
bool mountSmallFilesystem() { return mountTmpfsOnSmall(SMALL_FILESYSTEM); }
const char* layOutSmallFilesystem() {
  if (mkdir("small", 0755) != 0) return "cannot make a folder";
  if (succeedsInAChild(mountSmallFilesystem)) return nullptr;
  return "no mount namespace of its own to mount a small filesystem in (root and unshare(CLONE_NEWNS) needed)";
}
// Only the operation's process sees the small filesystem: it checks at its
// exit that the old outputs there are whole, and exits with status 4 if not.
// Where roomKeptOn is set, its filesystem must have as many free blocks at
// the exit as before the operation, or the process exits with status 6:
// what was reserved for the overwrites is given back.
std::vector<std::pair<std::string, std::string>> keptOnTheSmallFilesystem;
std::string roomKeptOn;
fsblkcnt_t freeBlocksBefore = 0;
fsblkcnt_t freeBlocks(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct statvfs room;
  const bool known = fd >= 0 && syncfs(fd) == 0 && fstatvfs(fd, &room) == 0;
  if (fd >= 0) close(fd);
  return known ? room.f_bfree : 0;
}
void keepRoomOf(const std::string& path) {
  roomKeptOn = path;
  freeBlocksBefore = freeBlocks(path);
}
void checkSmallOutputsKept() {
  for (const auto& [path, content] : keptOnTheSmallFilesystem)
    if (readWholeFile(path) != content) _exit(4);
  if (!roomKeptOn.empty() && freeBlocks(roomKeptOn) != freeBlocksBefore) _exit(6);
}
// Bind-mounts an old output of the small filesystem over its name, and
// checks at the exit that it still holds `content`.
void bindOldOutput(const std::string& path, const std::string& content, const char* name) {
  if (mount(path.c_str(), name, nullptr, MS_BIND, nullptr) != 0) _exit(3);
  if (keptOnTheSmallFilesystem.empty()) atexit(checkSmallOutputsKept);
  keptOnTheSmallFilesystem.push_back({path, content});
}
void mountOldOutput(const std::string& path, const std::string& content, const char* name) {
  writeFile(path, content);
  bindOldOutput(path, content, name);
}
void mountBothOutputsFromASmallFilesystem() {
  if (!mountSmallFilesystem()) _exit(3);
  mountOldOutput("small/selected.csv", OLD_SMALL_SELECTED, "selected.csv");
  mountOldOutput("small/skipped.csv", OLD_SMALL_SKIPPED, "skipped.csv");
  struct statvfs room;
  if (statvfs("small", &room) != 0 || room.f_bfree != 2) _exit(5);
  keepRoomOf("small");
}

// Writes `count` blocks of zeros into a new file, or as many as fit when
// `count` is -1 (at least one), and syncs it; a file that took none is
// removed.
bool writeBlocksOfZeros(const std::string& path, int count, int blockSize) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  const std::vector<char> zeros(blockSize, 0);
  int written = 0;
  while (fd >= 0 && written != count && write(fd, zeros.data(), zeros.size()) == (ssize_t)zeros.size()) written++;
  const bool synced = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (written == 0) unlink(path.c_str());
  return synced && written > 0 && (count < 0 || written == count);
}
// The blocks a filesystem keeps back from every writer, root too, and
// counts as free all the same: ext4's reserved clusters; -1 if unknown.
long blocksKeptBackFromEveryone(const std::string& folder) {
  struct statfs fs;
  struct stat st;
  if (statfs(folder.c_str(), &fs) != 0 || stat(folder.c_str(), &st) != 0) return -1;
  if (fs.f_type != EXT4_SUPER_MAGIC) return 0;
  char device[PATH_MAX];
  const std::string block = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  const ssize_t length = readlink(block.c_str(), device, sizeof device - 1);
  if (length <= 0) return -1;
  device[length] = '\0';
  const std::string name = strrchr(device, '/') ? strrchr(device, '/') + 1 : device;
  const std::string kept = readWholeFile("/sys/fs/ext4/" + name + "/reserved_clusters");
  return kept.empty() ? -1 : std::stol(kept);
}
// The blocks root may still write in `folder`, once all is on the disk.
long usableBlocks(const std::string& folder, long keptBack) { return (long)freeBlocks(folder) - keptBack; }
// Fills the filesystem of `folder` until root may write exactly `blocks`
// more. A large filler is not enough: as the disk fills, its map of extents
// may need a block the filesystem lends it from what it keeps back, or
// leave one it cannot use. So one-block files top the disk up, and
// one-block files laid aside first are given back until the count is right.
void fillBut(const std::string& folder, int blocks, int blockSize) {
  const long keptBack = blocksKeptBackFromEveryone(folder);
  const int spares = blocks + 2;
  const auto spare = [&folder](int i) { return folder + "/spare." + std::to_string(i); };
  for (int i = 0; i < spares; i++)
    if (keptBack < 0 || !writeBlocksOfZeros(spare(i), 1, blockSize)) _exit(5);
  if (!writeBlocksOfZeros(folder + "/filler", -1, blockSize)) _exit(5);
  for (int i = 0; writeBlocksOfZeros(folder + "/more." + std::to_string(i), 1, blockSize); i++) {
  }
  for (int i = 0; usableBlocks(folder, keptBack) < blocks; i++)
    if (i == spares || unlink(spare(i).c_str()) != 0) _exit(5);
  if (usableBlocks(folder, keptBack) != blocks) _exit(5);
}

// A file with holes: `lines`, then nothing written up to 64 KiB, which
// reads as zeros and fills no block.
const std::string OLD_SPARSE_SELECTED = "sparse;1-0;\n";
std::string withHoleTo64K(const std::string& lines) { return lines + std::string(65536 - lines.size(), '\0'); }
void writeWithHoleTo64K(const std::string& path, const std::string& lines) {
  writeFile(path, lines);
  if (truncate(path.c_str(), 65536) != 0) _exit(5);
}
// selected.csv with a hole (one block filled) beside a plain skipped.csv
// (one block), on the small filesystem with two blocks free: each new
// output fills three blocks, so selected.csv needs two more though its size
// shrinks, and both do not fit.
void mountSparseSelectedBesidePlainSkipped() {
  if (!mountSmallFilesystem()) _exit(3);
  writeWithHoleTo64K("small/selected.csv", OLD_SPARSE_SELECTED);
  bindOldOutput("small/selected.csv", withHoleTo64K(OLD_SPARSE_SELECTED), "selected.csv");
  mountOldOutput("small/skipped.csv", OLD_SMALL_SKIPPED, "skipped.csv");
  struct statvfs room;
  if (statvfs("small", &room) != 0 || room.f_bfree != 2) _exit(5);
}
// A params.h of 200 lines with a hole to 64 KiB, on a filesystem that is
// otherwise full: the new header, half as long, needs six more blocks.
std::string oldSparseHeader() {
  std::string lines;
  for (int i = 0; i < 200; i++)
    lines += "#define P_OLD_" + std::to_string(i) + "           " + std::to_string(i) + "\n";
  return lines;
}
void mountSparseHeaderOnAFullFilesystem() {
  if (!mountTmpfsOnSmall("size=64k")) _exit(3);
  writeWithHoleTo64K("small/params.h", oldSparseHeader());
  bindOldOutput("small/params.h", withHoleTo64K(oldSparseHeader()), "params.h");
  fillBut("small", 0, 4096);
}

// A small ext4 disk (4 KiB blocks), loop-mounted on small/disk in the
// operation's own mount namespace from an image on a tmpfs there, and
// filled by root but for `usable` blocks; both outputs (a block each) are
// bind-mounted from it. ext4 keeps blocks back from every writer, root
// too, and counts them as free all the same.
bool mountExt4OnSmall() {
  if (!mountTmpfsOnSmall("size=32m") || mkdir("small/disk", 0755) != 0) return false;
  const int image = open("small/ext4.img", O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  const bool sized = image >= 0 && ftruncate(image, 16 << 20) == 0;
  if (image >= 0) close(image);
  return sized &&
         system("mkfs.ext4 -q -F -b 4096 small/ext4.img >/dev/null 2>&1 && "
                "mount -o loop small/ext4.img small/disk >/dev/null 2>&1") == 0 &&
         blocksKeptBackFromEveryone("small/disk") >= 0;
}
const char* layOutExt4() {
  if (mkdir("small", 0755) != 0) return "cannot make a folder";
  if (succeedsInAChild(mountExt4OnSmall)) return nullptr;
  return "no small ext4 disk to mount and measure (root, unshare(CLONE_NEWNS), mkfs.ext4, mount, a loop device and "
         "/sys/fs/ext4 needed)";
}
template <int USABLE>
void mountBothOutputsFromAFullExt4() {
  if (!mountExt4OnSmall()) _exit(3);
  mountOldOutput("small/disk/selected.csv", OLD_SMALL_SELECTED, "selected.csv");
  mountOldOutput("small/disk/skipped.csv", OLD_SMALL_SKIPPED, "skipped.csv");
  fillBut("small/disk", USABLE, 4096);
  struct statvfs room;
  if (statvfs("small/disk", &room) != 0 || room.f_bfree <= (fsblkcnt_t)USABLE) _exit(5);
  keepRoomOf("small/disk");
}

// A filesystem that cannot reserve room for a file (as some network and
// FUSE filesystems cannot).
int cannotReserve(int, int, off_t, off_t) {
  errno = EOPNOTSUPP;
  return -1;
}

// SIGTERM sent to the idle thread at the last write before the commit (the
// second: the input is small, so each output is written once, at its end),
// whose handler is slow: it is still removing the temporaries when the
// first rename is done, and a slow disk makes the renames slow too.
std::atomic<bool> handlerRemoving{false}, firstRenameDone{false};
int writesSeen = 0;
void waitFor(const std::atomic<bool>& flag, int ms) {
  for (int i = 0; i < ms && !flag.load(); i++) usleep(1000);
}
ssize_t writeThenSignalTheIdleThread(int fd, const void* bytes, size_t length) {
  const ssize_t n = write(fd, bytes, length);
  if (++writesSeen == 2) {
    signalSent = true;
    pthread_kill(idleThread, SIGTERM);
    waitFor(handlerRemoving, 10000);
  }
  return n;
}
int slowUnlink(const char* path) {
  if (signalSent) {
    handlerRemoving = true;
    waitFor(firstRenameDone, 300);
  }
  return unlink(path);
}
int slowRename(const char* from, const char* to) {
  const int result = rename(from, to);
  if (!firstRenameDone.exchange(true)) usleep(100000);
  return result;
}
void slowHandlerBeforeTheCommit() {
  startIdleThread();
  tunerFileCalls.write = writeThenSignalTheIdleThread;
  tunerFileCalls.unlink = slowUnlink;
  tunerFileCalls.rename = slowRename;
}

// selected.csv replaced by a FIFO during the run, at the first write of its
// labels, with a reader that never reads: once the FIFO is full, the reader
// sends SIGTERM to the operation and holds the FIFO open until the
// operation has ended.
ssize_t writeAfterReplacingByAStalledFifo(int fd, const void* bytes, size_t length) {
  if (!signalSent) {
    signalSent = true;
    int ready[2];
    if (unlink("selected.csv") != 0 || mkfifo("selected.csv", 0600) != 0 || pipe(ready) != 0) _exit(3);
    const pid_t operation = getpid();
    if (fork() == 0) {
      alarm(5);
      const int fifo = open("selected.csv", O_RDONLY | O_NONBLOCK);
      char byte = 0;
      if (fifo < 0 || write(ready[1], &byte, 1) != 1) _exit(1);
      for (int queued = 0; queued < 65536; usleep(1000))
        if (ioctl(fifo, FIONREAD, &queued) != 0) _exit(1);
      kill(operation, SIGTERM);
      while (getppid() == operation) usleep(1000);
      _exit(0);
    }
    char byte;
    if (read(ready[0], &byte, 1) != 1) _exit(3);
  }
  return write(fd, bytes, length);
}
void selectedBecomesAStalledFifo() { tunerFileCalls.write = writeAfterReplacingByAStalledFifo; }

// A failure during the in-place overwrite of selected.csv (hard-linked,
// so overwritten in place), after its first block: a write to it, or a
// read of the temporary that holds its new content.
struct stat theInput;
int blocksPassed = 0;
// False for the first block, then an input/output error.
bool failsAfterTheFirstBlock() {
  if (blocksPassed++ == 0) return false;
  errno = EIO;
  return true;
}
ssize_t writeFailingAfterTheFirstBlock(int fd, const void* bytes, size_t length) {
  return isTheFile(fd, overwritten) && failsAfterTheFirstBlock() ? -1 : write(fd, bytes, length);
}
void writeErrorDuringTheOverwrite() {
  if (stat("selected.csv", &overwritten) != 0) _exit(3);
  tunerFileCalls.write = writeFailingAfterTheFirstBlock;
}
// Every read that is not of the input is a read of a temporary.
ssize_t readBackFailingAfterTheFirstBlock(int fd, void* buffer, size_t length) {
  return !isTheFile(fd, theInput) && failsAfterTheFirstBlock() ? -1 : read(fd, buffer, length);
}
void readBackErrorDuringTheOverwrite() {
  if (stat("input.epd", &theInput) != 0) _exit(3);
  tunerFileCalls.read = readBackFailingAfterTheFirstBlock;
}
// Two blocks of labels, to be overwritten in place.
const std::string TWO_BLOCKS_SELECTED = repeated(SELECTED_LINE, 2000);
// What a snapshot shows of a temporary, whatever its random letters.
const std::string A_TEMPORARY = "tarvelion-XXXXXX.tmp";
std::map<std::string, std::string> withTemporariesAlike(std::map<std::string, std::string> files) {
  std::map<std::string, std::string> out;
  const std::regex temporary("(.*/)?tarvelion-[A-Za-z0-9]{6}\\.tmp");
  for (auto& [name, kind] : files)
    out[std::regex_match(name, temporary) ? name.substr(0, name.rfind('/') + 1) + A_TEMPORARY : name] = kind;
  return out;
}

// The working directory and its files the user's, for a run by root.
const char* handedToTheUser() {
  const UserWithoutRoot& user = userWithoutRoot();
  if (user.unavailable) return user.unavailable;
  if (!user.needed) return "run without root: there is no root run to make";
  handOver(user);
  return nullptr;
}
// Both outputs are still the user's after the root run, and the user's own
// run that follows completes.
void theUsersRunCompletesToo(const std::string& what) {
  const UserWithoutRoot& user = userWithoutRoot();
  for (const char* name : {"selected.csv", "skipped.csv"}) {
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0) << what;
    EXPECT_EQ(st.st_uid, user.uid) << what << ": " << name;
    EXPECT_EQ(st.st_gid, user.gid) << what << ": " << name;
  }
  const int status = runInChild([&user] {
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet < 0 || dup2(quiet, 1) < 0 || !becomeUser(user)) return 3;
    texelFirstStage();
    return 0;
  });
  EXPECT_EQ(status, 0) << what << ", then the user's run";
}

// Both outputs of a shared group, group-writable and another member's, in a
// folder the group may write in; the user is made a member.
constexpr uid_t OTHER_MEMBER = 1001;
constexpr gid_t SHARED_GROUP = 1234;
const char* sharedGroupOutputs() {
  for (const char* name : {".", "selected.csv", "skipped.csv"})
    if (chown(name, OTHER_MEMBER, SHARED_GROUP) != 0) return "cannot give the files to 1001:1234 (root needed)";
  return chmod(".", 0775) == 0 && chmod("selected.csv", 0664) == 0 && chmod("skipped.csv", 0664) == 0
             ? nullptr
             : "chmod failed";
}
void sharedGroupKept(const std::string& what) {
  for (const char* name : {"selected.csv", "skipped.csv"}) {
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0) << what;
    EXPECT_EQ(st.st_uid, OTHER_MEMBER) << what << ": " << name;
    EXPECT_EQ(st.st_gid, SHARED_GROUP) << what << ": " << name;
    EXPECT_EQ(st.st_mode & 07777, 0664u) << what << ": " << name;
  }
}

// selected.csv with a second name in another folder, which must see the
// new labels too.
const char* secondNameElsewhere() {
  if (mkdir("elsewhere", 0755) != 0) return "cannot make a folder";
  return link("selected.csv", "elsewhere/labels.csv") == 0 ? nullptr : "cannot make a hard link";
}
void stillOneFile(const std::string& what) {
  struct stat a, b;
  ASSERT_EQ(stat("selected.csv", &a), 0) << what;
  ASSERT_EQ(stat("elsewhere/labels.csv", &b), 0) << what;
  EXPECT_EQ(a.st_ino, b.st_ino) << what;
  EXPECT_EQ(a.st_nlink, 2u) << what;
}

// A name as long as a filesystem allows, nearly: 250 characters.
const std::string LONG_NAME = std::string(246, 'n') + ".csv";

// Every operation over hostile files ends with its message and status 1,
// without hanging, and leaves every file as it was; or, where a row says so,
// ends by a signal and leaves every file as it was, or completes and changes
// only the files it names. The files are laid out with an input of two lines
// (one selected, one skipped by every stage) and earlier outputs that differ
// from what the stages write; then some of them are replaced. The
// operation's printing goes to a file outside the working directory: the
// sanitizers may add their own lines to the standard error.
TEST_F(TunerStages, HostileFilesEndTheOperationAndLeaveEveryFileAsItWas) {
  struct Case {
    const char* operation;
    Operation run;
    // Files replaced, in order, each by a link target, "hard:" and a file,
    // "/dir", "/fifo" or "/none" (replaceBy).
    std::vector<std::pair<std::string, std::string>> replaced;
    std::string printed;
    std::string input = "";  // in place of the usual "input.epd"
    rlim_t sizeLimit = 0;    // a file-size limit of the operation, or none
    void (*inOperation)() = nullptr;  // run by the operation's process first
    int signal = 0;                   // the signal that ends the operation
    int status = 1;
    std::map<std::string, std::string> changed = {};  // as snapshot() shows them
    // Laid out after the replacements: null, or why the row cannot run here.
    const char* (*layout)() = nullptr;
    std::string laidOutAs = "";
    bool withoutRoot = false;  // the operation runs as a user without root
    gid_t memberOf = 0;        // and a member of this group too, when not 0
    std::string stepAs = "";   // what inOperation does, for the messages
    std::string selected = "";  // in place of the usual "selected.csv"
    bool sizeSignalIgnored = true;  // SIGXFSZ ignored under sizeLimit
    void (*afterwards)(const std::string& what) = nullptr;  // more checks
    bool reservationFails = false;  // the filesystems cannot reserve room

    Case& before(void (*f)(), const std::string& as = "") {
      inOperation = f;
      stepAs = as;
      return *this;
    }
    Case& laidOut(const std::string& as, const char* (*f)()) {
      laidOutAs = as;
      layout = f;
      return *this;
    }
    Case& asUserWithoutRoot() {
      withoutRoot = true;
      return *this;
    }
    Case& asMemberOf(gid_t group) {
      withoutRoot = true;
      memberOf = group;
      return *this;
    }
    Case& withSelected(const std::string& text) {
      selected = text;
      return *this;
    }
    Case& sizeSignalAsItIs() {
      sizeSignalIgnored = false;
      return *this;
    }
    Case& then(void (*check)(const std::string& what)) {
      afterwards = check;
      return *this;
    }
    Case& endedBy(int sig) {
      signal = sig;
      return *this;
    }
    Case& completes(std::map<std::string, std::string> files) {
      status = 0;
      return leaves(std::move(files));
    }
    Case& leaves(std::map<std::string, std::string> files) {
      changed = std::move(files);
      return *this;
    }
    Case& onFilesystemsThatCannotReserve() {
      reservationFails = true;
      return *this;
    }
  };
  std::vector<Case> cases;
  const std::pair<const char*, Operation> stages[] = {
      {"first stage", firstStage}, {"second stage", secondStage}, {"Texel first stage", texelFirstStage}};
  for (const auto& [name, run] : stages) {
    cases.push_back({name, run, {{"selected.csv", "/dev/full"}}, cannotWrite("selected.csv")});
    cases.push_back({name, run, {{"skipped.csv", "/dev/full"}}, cannotWrite("skipped.csv")});
    cases.push_back({name, run, {{"input.epd", "/dir"}}, NOT_FOUND});
    cases.push_back({name, run, {{"input.epd", "/fifo"}}, NOT_FOUND});
    cases.push_back({name, run, {{"input.epd", "/dev/zero"}}, NOT_FOUND});
    cases.push_back({name, run, {{"skipped.csv", "/dir"}}, NOT_FOUND});
    // An output that cannot be made after one that could: no new file is left.
    cases.push_back({name, run, {{"selected.csv", "/none"}, {"skipped.csv", "/dir"}}, NOT_FOUND});
    // Any two of the stage's files that are one file, by either kind of link.
    std::vector<std::pair<const char*, const char*>> pairs = {
        {"input.epd", "selected.csv"}, {"input.epd", "skipped.csv"}, {"selected.csv", "skipped.csv"}};
    if (run == secondStage)
      for (const char* other : {"input.epd", "selected.csv", "skipped.csv"}) pairs.push_back({other, "tuned.csv"});
    for (const auto& [file, target] : pairs)
      for (const std::string& kind : {std::string(), HARD})
        cases.push_back({name, run, {{file, kind + target}}, NOT_FOUND});
    // Two links to one file that is not there yet: both outputs would land in it.
    cases.push_back({name, run, {{"selected.csv", "new.csv"}, {"skipped.csv", "new.csv"}}, NOT_FOUND});
    // A loop of links through both outputs: no file it could name is written.
    cases.push_back(
        {name, run, {{"selected.csv", "x"}, {"x", "skipped.csv"}, {"skipped.csv", "selected.csv"}}, NOT_FOUND});
    // A full filesystem when an output is written, the first one and the
    // last one: the other is complete, but neither may be replaced.
    cases.push_back({name, run, {}, cannotWrite("selected.csv", TOO_LARGE),
                     repeated(SELECTED_LINE, 30) + SKIPPED_LINE, SIZE_LIMIT});
    cases.push_back({name, run, {}, cannotWrite("skipped.csv", TOO_LARGE),
                     repeated(SELECTED_LINE, 5) + repeated(SKIPPED_LINE, 120), SIZE_LIMIT});
    // Interrupted while it writes: the temporaries are removed, and the
    // signal ends the operation as it would have without them. The skipped
    // lines fill the FIFO, so the operation is still at work.
    const std::string fillsAFifo = SELECTED_LINE + repeated(SKIPPED_LINE, 12000);
    const std::pair<int, void (*)()> interruptions[] = {
        {SIGINT, readerSends<SIGINT>},   {SIGTERM, readerSends<SIGTERM>}, {SIGHUP, readerSends<SIGHUP>},
        {SIGQUIT, readerSends<SIGQUIT>}, {SIGUSR1, readerSends<SIGUSR1>}, {SIGALRM, readerSends<SIGALRM>},
        {SIGXCPU, readerSends<SIGXCPU>}};
    for (const auto& [sig, reader] : interruptions)
      cases.push_back(Case{name, run, {{"skipped.csv", "/fifo"}}, ANY, fillsAFifo}.before(reader).endedBy(sig));
    // A FIFO whose reader quits: a write error like any other.
    cases.push_back(
        Case{name, run, {{"skipped.csv", "/fifo"}}, ANY + cannotWrite("skipped.csv", "Broken pipe"), fillsAFifo}
            .before(readerQuits));
    // A read error of the input, while its lines are counted or while they
    // are labelled, is no end of the file: nothing is replaced.
    cases.push_back(Case{name, run, {}, ANY + cannotRead("input.epd"), TWENTY_FIVE_BLOCKS}.before(
        readErrorFromRead<20>, "reads fail from the 20th on (counting)"));
    cases.push_back(Case{name, run, {}, ANY + cannotRead("input.epd"), TWENTY_FIVE_BLOCKS}.before(
        readErrorFromRead<40>, "reads fail from the 40th on (labelling)"));
    // What a plain write would refuse is refused before anything is
    // written: a read-only file, and an immutable or append-only one, which
    // only root can set.
    cases.push_back(
        Case{name, run, {}, NOT_FOUND}.laidOut("selected.csv read-only", readOnlySelected).asUserWithoutRoot());
    cases.push_back(Case{name, run, {}, NOT_FOUND}.laidOut("skipped.csv immutable", immutableSkipped));
    cases.push_back(Case{name, run, {}, NOT_FOUND}.laidOut("skipped.csv append-only", appendOnlySkipped));
  }
  // A destination that a rename cannot replace is overwritten in place once
  // every output is complete: a file bind-mounted over skipped.csv (only the
  // operation sees the mount; its source takes the lines), and another
  // user's file in another user's sticky folder.
  cases.push_back(Case{"Texel first stage", texelFirstStage, {}, ANY}
                      .laidOut("skipped.csv bind-mounted from volume.csv", layOutVolume)
                      .before(mountVolume)
                      .completes({{"selected.csv", "file " + SELECTED_LINE},
                                  {"volume.csv", "file garbage;BadFEN;\n"}}));
  cases.push_back(Case{"Texel first stage", texelFirstStage, {{"selected.csv", "shared/selected.csv"}}, ANY}
                      .laidOut("shared/ sticky, its selected.csv root's", layOutStickyFolder)
                      .asUserWithoutRoot()
                      .completes({{"shared/selected.csv", "file " + SELECTED_LINE},
                                  {"skipped.csv", "file garbage;BadFEN;\n"}}));
  // A signal that comes while the outputs are replaced waits until all of
  // them are new, and then ends the operation: between two renames, sent
  // to the process or to the operation's thread, and while skipped.csv is
  // overwritten in place.
  const std::map<std::string, std::string> bothNew = {{"selected.csv", "file " + SELECTED_LINE},
                                                      {"skipped.csv", "file garbage;BadFEN;\n"}};
  cases.push_back(
      Case{"Texel first stage", texelFirstStage, {}, ANY}.before(termBetweenRenamesToTheProcess, "SIGTERM to the process after the first rename").endedBy(SIGTERM).completes(
          bothNew));
  cases.push_back(
      Case{"Texel first stage", texelFirstStage, {}, ANY}.before(termBetweenRenamesToTheThread, "SIGTERM to its thread after the first rename").endedBy(SIGTERM).completes(
          bothNew));
  cases.push_back(Case{"Texel first stage", texelFirstStage, {}, ANY, SELECTED_LINE + repeated(SKIPPED_LINE, 20000)}
                      .laidOut("skipped.csv bind-mounted from 400 kB of volume.csv", layOutLargeVolume)
                      .before(termDuringTheOverwrite, "SIGTERM after the first block overwritten")
                      .endedBy(SIGTERM)
                      .completes({{"selected.csv", "file " + SELECTED_LINE},
                                  {"volume.csv", fileEntry(repeated("garbage;BadFEN;\n", 20000))}}));
  // Two outputs overwritten in place on one filesystem with room for the
  // growth of either but not of both: neither is touched.
  const Case bothOnASmallFilesystem =
      Case{"Texel first stage", texelFirstStage, {}, cannotWrite("skipped.csv"), FILLS_THREE_BLOCKS_EACH}
          .laidOut("both outputs bind-mounted from a small filesystem", layOutSmallFilesystem)
          .before(mountBothOutputsFromASmallFilesystem);
  cases.push_back(bothOnASmallFilesystem);
  // The room is reserved before the first in-place overwrite, not
  // estimated: on an ext4 disk that root has filled, whose free blocks
  // include blocks root may not write either (three usable, where both
  // outputs need two more each, and none), and for destinations with holes,
  // which need blocks their size does not show. Again on filesystems that
  // cannot reserve, where the room is counted from the blocks each
  // destination holds, against what a user may write, also for root.
  const Case ext4FilledButThree =
      Case{"Texel first stage", texelFirstStage, {}, cannotWrite("skipped.csv"), FILLS_THREE_BLOCKS_EACH}
          .laidOut("both outputs bind-mounted from an ext4 disk that root filled but for 3 blocks", layOutExt4)
          .before(mountBothOutputsFromAFullExt4<3>);
  const Case ext4Filled =
      Case{"Texel first stage", texelFirstStage, {}, cannotWrite("selected.csv"), FILLS_THREE_BLOCKS_EACH}
          .laidOut("both outputs bind-mounted from an ext4 disk that root filled", layOutExt4)
          .before(mountBothOutputsFromAFullExt4<0>);
  const Case sparseSelected =
      Case{"Texel first stage", texelFirstStage, {}, cannotWrite("skipped.csv"), FILLS_THREE_BLOCKS_EACH}
          .laidOut("selected.csv with a hole to 64 KiB and skipped.csv, bind-mounted from a small filesystem",
                   layOutSmallFilesystem)
          .before(mountSparseSelectedBesidePlainSkipped);
  const Case sparseHeader =
      Case{"params.h", writeParamsHeader, {}, cannotWrite("params.h")}
          .laidOut("params.h of 200 lines with a hole to 64 KiB, bind-mounted from a full filesystem",
                   layOutSmallFilesystem)
          .before(mountSparseHeaderOnAFullFilesystem);
  for (const Case& c : {ext4FilledButThree, ext4Filled, sparseSelected, sparseHeader}) cases.push_back(c);
  for (const Case& c : {bothOnASmallFilesystem, ext4Filled, sparseSelected, sparseHeader})
    cases.push_back(Case(c).onFilesystemsThatCannotReserve());
  // Root's three usable blocks are not a user's: counted, nothing fits.
  Case ext4Counted = Case(ext4FilledButThree).onFilesystemsThatCannotReserve();
  ext4Counted.printed = cannotWrite("selected.csv");
  cases.push_back(ext4Counted);
  // An ending signal taken by another thread just before the commit, whose
  // handler is still removing the temporaries when a first rename could be
  // done: nothing is replaced, and the signal ends the operation.
  cases.push_back(Case{"Texel first stage", texelFirstStage, {}, ANY}
                      .before(slowHandlerBeforeTheCommit,
                              "SIGTERM to the idle thread before the commit, its handler and the renames slow")
                      .endedBy(SIGTERM));
  // An output replaced during the run by a FIFO whose reader never reads:
  // it is written before the signals are held, so SIGTERM still ends the
  // operation and leaves no temporary.
  cases.push_back(Case{"Texel first stage", texelFirstStage, {}, ANY, TWO_BLOCKS_SELECTED + SKIPPED_LINE}
                      .before(selectedBecomesAStalledFifo,
                              "selected.csv becomes a FIFO whose reader stalls, then SIGTERM")
                      .endedBy(SIGTERM)
                      .leaves({{"selected.csv", "fifo"}}));
  // An in-place overwrite that fails after its first block keeps its
  // temporary, the whole new labels, and names it; the other output stays
  // as it was.
  const std::string partNew = fileEntry(TWO_BLOCKS_SELECTED.substr(0, 65536));
  const std::pair<void (*)(), const char*> overwriteFailures[] = {
      {writeErrorDuringTheOverwrite, "its second block fails to write"},
      {readBackErrorDuringTheOverwrite, "its temporary fails to read after the first block"}};
  for (const auto& [failure, as] : overwriteFailures)
    cases.push_back(Case{"Texel first stage", texelFirstStage, {},
                         ANY + "Cannot write selected.csv: " + READ_ERROR +
                             "; its new content is in tarvelion-[A-Za-z0-9]{6}\\.tmp\n",
                         TWO_BLOCKS_SELECTED + SKIPPED_LINE}
                        .laidOut("selected.csv also elsewhere/labels.csv", secondNameElsewhere)
                        .before(failure, as)
                        .leaves({{"selected.csv", partNew},
                                 {"elsewhere/labels.csv", partNew},
                                 {A_TEMPORARY, fileEntry(TWO_BLOCKS_SELECTED)}}));
  // The outputs keep their owner, group and other names as a plain write
  // keeps them: a root run in the user's folder, then the user's run; a
  // member of a shared group writing another member's files; a file with a
  // second name in another folder.
  cases.push_back(Case{"Texel first stage", texelFirstStage, {}, ANY}
                      .laidOut("the folder and its files the user's, run by root", handedToTheUser)
                      .completes(bothNew)
                      .then(theUsersRunCompletesToo));
  cases.push_back(Case{"Texel first stage", texelFirstStage, {}, ANY}
                      .laidOut("the outputs 0664 1001:1234, in a folder of group 1234", sharedGroupOutputs)
                      .asMemberOf(SHARED_GROUP)
                      .completes(bothNew)
                      .then(sharedGroupKept));
  std::map<std::string, std::string> bothNamesNew = bothNew;
  bothNamesNew["elsewhere/labels.csv"] = "file " + SELECTED_LINE;
  cases.push_back(Case{"Texel first stage", texelFirstStage, {}, ANY}
                      .laidOut("selected.csv also elsewhere/labels.csv", secondNameElsewhere)
                      .completes(bothNamesNew)
                      .then(stillOneFile));
  cases.push_back(Case{"params.h", writeParamsHeader, {}, NOT_FOUND}
                      .laidOut("params.h read-only", readOnlyHeader)
                      .asUserWithoutRoot());
  // A destination with a name as long as the filesystem allows: the
  // temporary beside it has a short name of its own.
  cases.push_back(Case{"Texel first stage", texelFirstStage, {{"selected.csv", LONG_NAME}}, ANY}.completes(
      {{LONG_NAME, "file " + SELECTED_LINE}, {"skipped.csv", "file garbage;BadFEN;\n"}}));
  // A "tuned.csv" whose temporary cannot be made ends the operation before
  // its first position is read, not after hours of work.
  const char* readOnlyFolder = "ro/ read-only, its tuned.csv writable";
  cases.push_back(Case{"second stage", secondStage, {{"tuned.csv", "ro/tuned.csv"}}, NOT_FOUND}
                      .laidOut(readOnlyFolder, layOutReadOnlyFolder)
                      .asUserWithoutRoot());
  const std::pair<const char*, Operation> tunings[] = {{"Texel tuning", texelTuning}, {"third stage", thirdStage}};
  for (const auto& [name, run] : tunings) {
    const std::string started = run == texelTuning ? "Texel Tuning started\n" : "Tuning Third Stage started\n";
    cases.push_back(Case{name, run, {{"tuned.csv", "ro/tuned.csv"}}, started + NOT_FOUND}
                        .laidOut(readOnlyFolder, layOutReadOnlyFolder)
                        .asUserWithoutRoot());
    cases.push_back({name, run, {{"tuned.csv", "/dev/full"}}, started + ANY + "\n" + cannotWrite("tuned.csv")});
    cases.push_back({name, run, {{"selected.csv", "tuned.csv"}}, started + NOT_FOUND});
    cases.push_back({name, run, {{"selected.csv", HARD + "tuned.csv"}}, started + NOT_FOUND});
    cases.push_back({name, run, {{"selected.csv", "/dev/zero"}}, started + NOT_FOUND});
    cases.push_back({name, run, {{"selected.csv", "/fifo"}}, started + NOT_FOUND});
    // A read error in the first pass over selected.csv or in a later one.
    const std::pair<void (*)(), const char*> readErrors[] = {
        {readErrorFromRead<20>, "reads fail from the 20th on (first pass)"},
        {readErrorFromRead<60>, "reads fail from the 60th on (third pass)"}};
    for (const auto& [readError, as] : readErrors)
      cases.push_back(Case{name, run, {}, started + ANY + cannotRead("selected.csv")}
                          .withSelected(TWENTY_FIVE_BLOCKS)
                          .before(readError, as));
  }
  const std::pair<const char*, Operation> errors[] = {{"search error", searchError}, {"Texel error", texelError}};
  for (const auto& [name, run] : errors) {
    cases.push_back({name, run, {{"selected.csv", "/dev/zero"}}, NOT_FOUND});
    cases.push_back({name, run, {{"selected.csv", "/fifo"}}, NOT_FOUND});
    cases.push_back({name, run, {{"selected.csv", "/dir"}}, NOT_FOUND});
    cases.push_back(
        Case{name, run, {}, cannotRead("selected.csv")}.withSelected(TWENTY_FIVE_BLOCKS).before(readErrorFromRead<20>, "reads fail from the 20th on"));
  }
  cases.push_back(
      {"tuned.csv", writeTunedCsv, {{"tuned.csv", "/dev/full"}}, "\n" + ANY + "\n" + cannotWrite("tuned.csv")});
  cases.push_back({"params.h", writeParamsHeader, {{"params.h", "/dev/full"}}, cannotWrite("params.h")});
  // A link to itself: replacing it would turn the link into a file.
  cases.push_back({"tuned.csv", writeTunedCsv, {{"tuned.csv", "tuned.csv"}}, NOT_FOUND});
  cases.push_back({"params.h", writeParamsHeader, {{"params.h", "params.h"}}, NOT_FOUND});
  // A full filesystem: tuned.csv and params.h are held back until they are
  // closed, so the failure comes at the end.
  cases.push_back({"tuned.csv", writeTunedCsv, {}, "\n" + ANY + "\n" + cannotWrite("tuned.csv", TOO_LARGE), "",
                   SIZE_LIMIT / 2});
  cases.push_back({"params.h", writeParamsHeader, {}, cannotWrite("params.h", TOO_LARGE), "", SIZE_LIMIT});

  // Every file-size limit row again with SIGXFSZ as `ulimit -f` leaves it,
  // ending the program by default: the limit is still a write error.
  for (size_t i = 0, rows = cases.size(); i < rows; i++)
    if (cases[i].sizeLimit) cases.push_back(Case(cases[i]).sizeSignalAsItIs());

  char printedPath[] = "/tmp/tarvelion-tuner-printed-XXXXXX";
  const int printed = mkstemp(printedPath);
  ASSERT_GE(printed, 0);
  for (const Case& c : cases) {
    std::string what = c.operation;
    for (const auto& [file, target] : c.replaced) what += ", " + file + " -> " + target;
    if (c.sizeLimit) what += ", files up to " + std::to_string(c.sizeLimit) + " bytes";
    if (c.sizeLimit && !c.sizeSignalIgnored) what += ", SIGXFSZ as it is";
    if (!c.stepAs.empty()) what += ", " + c.stepAs;
    if (c.signal) what += std::string(", ") + strsignal(c.signal);
    if (c.layout) what += ", " + c.laidOutAs;
    if (c.reservationFails) what += ", on filesystems that cannot reserve room";
    if (c.withoutRoot) what += ", without root";
    emptyWorkingDirectory();
    write("input.epd", c.input.empty() ? SELECTED_LINE + SKIPPED_LINE : c.input);
    write("selected.csv", c.selected.empty() ? OPEN_GAME + ";1/2-1/2;\n" : c.selected);  // not what a stage writes
    write("skipped.csv", "keep me;BadFEN;\n");
    write("tuned.csv", "P_Old;1;\n");
    write("params.h", "// old\n");
    for (const auto& [file, target] : c.replaced) replaceBy(file.c_str(), target);
    const UserWithoutRoot& user = userWithoutRoot();
    const char* unavailable = c.layout ? c.layout() : nullptr;
    if (!unavailable && c.withoutRoot) unavailable = user.unavailable;
    if (unavailable) {
      printf("Skipped: %s: %s\n", what.c_str(), unavailable);
      continue;
    }
    if (c.withoutRoot && !c.memberOf && user.needed) handOver(user);
    std::map<std::string, std::string> after = withTemporariesAlike(snapshot());
    for (const auto& [file, kind] : c.changed) after[file] = kind;
    // The child writes through the same open file: back to its start. Under
    // a file-size limit it prints into a pipe instead, which has no size.
    ASSERT_EQ(ftruncate(printed, 0), 0);
    ASSERT_EQ(lseek(printed, 0, SEEK_SET), 0);
    int pipeEnds[2] = {-1, -1};
    if (c.sizeLimit) {
      ASSERT_EQ(pipe(pipeEnds), 0);
    }
    EXPECT_EXIT(
        {
          alarm(20);  // a hang ends the child with SIGALRM instead of stalling the test
          dup2(c.sizeLimit ? pipeEnds[1] : printed, 1);
          // SIGQUIT and SIGXCPU would leave a core file in the working directory.
          rlimit noCore;
          noCore.rlim_cur = noCore.rlim_max = 0;
          setrlimit(RLIMIT_CORE, &noCore);
          // The row's signal at its default, as a shell starts a program in
          // the foreground: a test run in the background of a script
          // inherits SIGINT and SIGQUIT ignored, and the engine leaves an
          // ignored signal alone.
          if (c.signal) signal(c.signal, SIG_DFL);
          if (c.sizeLimit) {
            // Past the limit a write fails with EFBIG, and raises SIGXFSZ
            // unless it is ignored.
            if (c.sizeSignalIgnored) signal(SIGXFSZ, SIG_IGN);
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = c.sizeLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
          }
          if (c.withoutRoot && !becomeUser(user, c.memberOf)) _exit(3);
          if (c.reservationFails) tunerFileCalls.fallocate = cannotReserve;
          if (c.inOperation) c.inOperation();
          c.run();
          // Completed: the status as it is, without the exit's clean-ups.
          fflush(stdout);
          // A signal that came during the operation may still be on its way
          // through another thread's handler; the engine would go on
          // running meanwhile, so the row waits for it as long as that.
          for (int ms = 0; c.signal && ms < 2000; ms++) usleep(1000);
          _exit(0);
        },
        [&c](int status) {
          return c.signal ? WIFSIGNALED(status) && WTERMSIG(status) == c.signal
                          : WIFEXITED(status) && WEXITSTATUS(status) == c.status;
        },
        "")
        << what;
    std::string out;
    if (c.sizeLimit) {
      close(pipeEnds[1]);
      out = readToEnd(pipeEnds[0]);
      close(pipeEnds[0]);
    } else {
      out = readWholeFile(printedPath);
    }
    EXPECT_TRUE(std::regex_match(out, std::regex(c.printed)))
        << what << " printed, at the end:\n" << out.substr(out.size() - std::min<size_t>(out.size(), 400));
    EXPECT_EQ(withTemporariesAlike(snapshot()), after) << what;
    // A temporary a message names is there.
    std::smatch kept;
    if (std::regex_search(out, kept, std::regex("its new content is in (\\S+)\n"))) {
      EXPECT_TRUE(exists(kept[1])) << what << ": " << kept[1];
    }
    if (c.afterwards) c.afterwards(what);
  }
  emptyWorkingDirectory();
  close(printed);
  unlink(printedPath);
}

// An output is replaced where its link leads, so the link stays a link; the
// replaced file keeps its mode and a new one takes the umask, as a file that
// was simply rewritten would; a device is written directly; and no
// temporary file is left beside any of them.
TEST_F(TunerStages, OutputsReplaceTheFileALinkNamesAndKeepItsMode) {
  namespace fs = std::filesystem;
  ASSERT_EQ(mkdir("labels", 0755), 0);
  write("labels/selected.csv", "old;1-0;\n");
  ASSERT_EQ(chmod("labels/selected.csv", 0604), 0);
  ASSERT_EQ(symlink("labels/selected.csv", "selected.csv"), 0);
  ASSERT_EQ(symlink("/dev/null", "skipped.csv"), 0);
  write("input.epd", SELECTED_LINE + SKIPPED_LINE);
  const mode_t umaskBefore = umask(027);
  run(tuneTexelFirstStage);
  run([](ThreadData*) { writeTunedCsv(); });
  umask(umaskBefore);

  EXPECT_EQ(read("labels/selected.csv"), SELECTED_LINE);
  EXPECT_EQ(fs::read_symlink("selected.csv"), "labels/selected.csv");
  EXPECT_EQ(fs::read_symlink("skipped.csv"), "/dev/null");
  struct stat st;
  ASSERT_EQ(stat("labels/selected.csv", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  ASSERT_EQ(stat("tuned.csv", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  auto names = [](const char* folder) {
    std::vector<std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names("."), (std::vector<std::string>{"input.epd", "labels", "selected.csv", "skipped.csv", "tuned.csv"}));
  EXPECT_EQ(names("labels"), std::vector<std::string>{"selected.csv"});
}

// A labelling stage writes every selected or skipped piece as one whole line
// of its own: a NUL byte does not cut it, a piece cut from a line longer
// than a read gets its line feed, and a CR that LF CR line ends put at the
// start of a line is not part of field 1. The counts printed are the lines
// written.
TEST_F(TunerStages, EveryPieceIsWrittenAsOneWholeLine) {
  const std::string comment = START + ";1-0;" + std::string(300 - START.size() - 6, 'c') + "\n";
  struct Case {
    const char* name;
    std::string input;
    std::string texelSelected;  // what the Texel scheme copies
    int searchSelected;         // lines START;score; of the search-score scheme
    std::string skipped;
  };
  const Case cases[] = {
      {"NUL byte", repeated(SELECTED_LINE, 2) + START + ";1-0;" + std::string(1, '\0') + "kept\n" +
                       repeated(SELECTED_LINE, 5),
       repeated(SELECTED_LINE, 2) + START + ";1-0;" + std::string(1, '\0') + "kept\n" + repeated(SELECTED_LINE, 5), 8,
       ""},
      {"300-byte comment", comment + SELECTED_LINE, comment.substr(0, 254) + "\n" + SELECTED_LINE, 2,
       std::string(300 - 254 - 1, 'c') + ";BadFEN;\n"},
      {"LF CR line ends", SELECTED_LINE + "\r" + SELECTED_LINE + "\r" + START + ";0-1;\n\r",
       SELECTED_LINE + "\r" + SELECTED_LINE + "\r" + START + ";0-1;\n", 3, ";BadFEN;\n"},
  };
  struct Stage {
    const char* name;
    void (*run)(ThreadData*);
    bool copies;
  };
  const Stage stages[] = {{"first stage", tuneFirstStage, false},
                          {"second stage", tuneSecondStage, false},
                          {"Texel first stage", tuneTexelFirstStage, true}};
  const std::regex counts("Selected  positions: ([0-9]+)\nSkipped   positions: ([0-9]+)\n");
  for (const Case& c : cases)
    for (const Stage& stage : stages) {
      const std::string what = std::string(stage.name) + ", " + c.name;
      write("input.epd", c.input);
      const std::string out = run(stage.run);
      const std::string selected = read("selected.csv");
      if (stage.copies) {
        EXPECT_EQ(selected, c.texelSelected) << what;
      } else {
        EXPECT_TRUE(std::regex_match(selected, std::regex("(" + START + ";-?[0-9]+;\n){" +
                                                          std::to_string(c.searchSelected) + "}")))
            << what << ":\n" << selected;
      }
      EXPECT_EQ(read("skipped.csv"), c.skipped) << what;
      std::smatch m;
      ASSERT_TRUE(std::regex_search(out, m, counts)) << what << ":\n" << out;
      EXPECT_EQ(std::stoul(m[1]), count(selected, "\n")) << what;
      EXPECT_EQ(std::stoul(m[2]), count(c.skipped, "\n")) << what;
    }
}

// The pieces of a file as reading it one character at a time gives them: up
// to and including a line feed, at most 254 bytes each.
std::vector<std::string> piecesByCharacter(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t n = 0;
    while (n < TUNER_LINE_BUFFER - 1 && at + n < text.size())
      if (text[at + n++] == '\n') break;
    out.push_back(text.substr(at, n));
    at += n;
  }
  return out;
}

// The reader takes the file in large blocks: a line or a long line's pieces
// that straddle the end of a block come out as the same pieces, NUL bytes
// and CRs kept, and the last line needs no line feed.
TEST_F(TunerFiles, LinePiecesAreTheSameWhereverTheReadsOfTheFileEnd) {
  std::string text;
  for (int length = 0; text.size() < 300000; length = (length * 7 + 13) % 700) {
    std::string line(length, 'a' + length % 26);
    if (length > 3) line[length / 3] = '\0';
    if (length > 5) line[length - 2] = '\r';
    text += line + "\n";
  }
  text += std::string(600, 'z');
  write("selected.csv", text);
  std::vector<std::string> pieces;
  TunerInput in("selected.csv");
  char line[TUNER_LINE_BUFFER];
  for (size_t n; (n = readTunerLine(in, line)) > 0;) {
    ASSERT_EQ(line[n], '\0');
    pieces.push_back(std::string(line, n));
  }
  EXPECT_EQ(readTunerLine(in, line), 0u);
  EXPECT_EQ(pieces, piecesByCharacter(text));
}

// The evaluation cache is cleared by every objective call; at any size the
// tuning evaluates the same and writes the same values.
TEST_F(TunerFiles, TexelTuningGivesTheSameValuesWithEveryEvaluationCacheSize) {
  auto thread = std::make_unique<ThreadData>();
  write("selected.csv", materialLabelledLines(randomPlayoutPositions(thread.get(), 10, 30, 6)));
  const u64 configured = engineState.hashEvalEntries;
  std::string tuned[2];
  const i32 sizesMB[2] = {16, 128};
  for (int i = 0; i < 2; i++) {
    for (int r = 0; r < TUNE_PARAM_COUNT; r++) tuneParams[r] = saved(r);
    engineState.hashEvalEntries = hashEntriesFromMB((u64)sizesMB[i]);
    allocHashEval(thread.get(), engineState.hashEvalEntries, sizesMB[i], 0, 0);
    ASSERT_NE(thread->hashEvalTable, nullptr);
    thread->currentPosition = thread->positionStack;
    testing::internal::CaptureStdout();
    tuneTexel(thread.get());
    testing::internal::GetCapturedStdout();
    freeHashEval(thread.get());
    tuned[i] = read("tuned.csv");
  }
  engineState.hashEvalEntries = configured;
  EXPECT_EQ(lines(tuned[0]).size(), 42u);
  EXPECT_EQ(tuned[0], tuned[1]);
}

}  // namespace

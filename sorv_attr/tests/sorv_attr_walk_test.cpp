// End to end: sorv_attr list -R over real trees: the order, the same bytes from any number of
// threads, staying on one file system, and JSON that gives back the very bytes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sorv_attr/tests/ToolFixture.h"

namespace {

class WalkTest : public ToolFixture {
 protected:
  void makeDirectory(const std::string& name) { ASSERT_EQ(mkdir(at(name).c_str(), 0755), 0); }

  // An entry with one attribute, so that it has a line of its own.
  void mark(const std::string& name) { setAttr(name, "user.n", "1"); }

  static std::string line(const std::string& path) {
    return path + "\tuser.n\tRaw (RAWT)\t1\tforeign\n";
  }

  // Runs the tool with standard error into the same pipe as standard output, so that the order
  // of lines and messages shows.
  ToolRun merged(const std::vector<std::string>& args,
                 const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> command = prefix;
    command.insert(command.end(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", SORV_ATTR_PATH});
    command.insert(command.end(), args.begin(), args.end());
    ChildRun run = runInChild([&](int) {
      enterDirectory();
      execute(command);
      return 127;
    });
    return {run.out, "", run.exitStatus};
  }
};

TEST_F(WalkTest, DirectoriesComeBeforeTheirEntriesInTheByteOrderOfNames) {
  makeDirectory("top");
  for (const char* directory : {"top/a", "top/a/y"}) {
    makeDirectory(directory);
  }
  // Names that share their first eight bytes, and names shorter than that, among the others.
  std::vector<std::string> files = {
      "top/a/z",       "top/a/y/q",    "top/a-file",       "top/a.b",
      "top/B",         "top/\xc3\xbc", "top/\x7f",         "top/prefix12",
      "top/prefix123", "top/prefix1",  "top/prefix12\xff", "top/prefix12 x"};
  for (const std::string& file : files) {
    makeFile(file);
    mark(file);
  }
  for (const char* directory : {"top", "top/a", "top/a/y"}) {
    mark(directory);
  }
  ASSERT_EQ(symlink("a", at("top/link").c_str()), 0);
  std::string expected;
  for (const char* entry :
       {"top", "top/B", "top/a", "top/a/y", "top/a/y/q", "top/a/z", "top/a-file", "top/a.b",
        "top/prefix1", "top/prefix12", "top/prefix12 x", "top/prefix123", "top/prefix12\xff",
        "top/\x7f", "top/\xc3\xbc"}) {
    expected += line(entry);
  }
  for (const char* threads : {"1", "3"}) {
    ToolRun run = tool({"list", "-R", "--threads", threads, "top"});
    EXPECT_EQ(run.out, expected) << threads;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
  // A path ending in a slash gets no second one, and a link on the command line is not walked.
  ToolRun slash = tool({"list", "-R", "--threads", "1", "top/a/", "top/link"});
  EXPECT_EQ(slash.out, line("top/a/") + line("top/a/y") + line("top/a/y/q") + line("top/a/z"));
  // Without -R a directory is listed alone.
  EXPECT_EQ(tool({"list", "top"}).out, line("top"));
}

TEST_F(WalkTest, NamesThatBeginWithDotsAreEntriesButTheDirectoryAndItsParent) {
  makeDirectory("t");
  makeDirectory("t/..d");
  for (const char* file : {"t/.x", "t/..x", "t/...", "t/..d/...."}) {
    makeFile(file);
  }
  // The entries that find walks, each with an attribute so that it has lines of its own.
  int status;
  std::string found = shell(
      "find t -mindepth 1 -exec setfattr -n user.n -v 1 {} + && find t | LC_ALL=C sort", &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(found, "t\nt/...\nt/..d\nt/..d/....\nt/..x\nt/.x\n");
  std::string lines;
  std::string dump;
  for (const char* path : {"t/...", "t/..d", "t/..d/....", "t/..x", "t/.x"}) {
    lines += line(path);
    dump += std::string("# file: ") + path + "\nuser.n=0x31\n\n";
  }
  for (const char* threads : {"1", "4"}) {
    ToolRun listed = tool({"list", "-R", "--threads", threads, "t"});
    EXPECT_EQ(listed.out, lines) << threads;
    EXPECT_EQ(listed.status, 0);
    ToolRun dumped = tool({"dump", "-R", "--threads", threads, "t"});
    EXPECT_EQ(dumped.out, dump) << threads;
    EXPECT_EQ(dumped.status, 0);
  }
}

TEST_F(WalkTest, EveryNumberOfThreadsPrintsTheBytesOfASequentialRun) {
  makeDirectory("t");
  for (int i = 0; i < 12; ++i) {
    std::string directory = "t/d" + std::to_string(i);
    makeDirectory(directory);
    mark(directory);
    if (i % 3 == 0) {
      makeDirectory(directory + "/deeper");
      for (int k = 0; k < 5; ++k) {
        makeFile(directory + "/deeper/g" + std::to_string(k));
        setTyped(directory + "/deeper/g" + std::to_string(k), "Deep", "LONG",
                 std::string(4, char(k)));
      }
    }
    // One directory far larger than the others, early in the walk, which takes many batches.
    for (int k = 0; k < (i == 2 ? 400 : 40); ++k) {
      std::string file = directory + "/f" + std::to_string(k);
      makeFile(file);
      for (int a = 0; a < k % 4; ++a) {
        setTyped(file, "A" + std::to_string(a), "CSTR", std::string(size_t(k % 40 * 7 + a), 'v'));
      }
    }
  }
  ASSERT_EQ(mkfifo(at("t/d1/fifo").c_str(), 0644), 0);
  bool asNobody = canDropToNobody();
  std::vector<std::string> prefix;
  if (asNobody) {
    // Directories that cannot be read give messages in the middle of the listing.
    chmod(at("t/d4").c_str(), 0700);
    chmod(at("t/d7/deeper").c_str(), 0700);
    prefix = kAsNobody;
  }
  ToolRun sequential = merged({"list", "-R", "-l", "--threads", "1", "t"}, prefix);
  EXPECT_GT(sequential.out.size(), 20000u);
  if (asNobody) {
    EXPECT_NE(sequential.out.find("sorv_attr: t/d4: Permission denied\n"), std::string::npos);
    EXPECT_EQ(sequential.status, 1);
  }
  for (const char* threads : {"2", "5", "16", "64"}) {
    ToolRun pooled = merged({"list", "-R", "-l", "--threads", threads, "t"}, prefix);
    EXPECT_TRUE(pooled.out == sequential.out) << threads << " threads";
    EXPECT_EQ(pooled.status, sequential.status);
    ToolRun json = merged({"list", "-R", "--json", "--threads", threads, "t", "t/d1"}, prefix);
    ToolRun jsonSequential =
        merged({"list", "-R", "--json", "--threads", "1", "t", "t/d1"}, prefix);
    EXPECT_TRUE(json.out == jsonSequential.out) << threads << " threads";
  }
}

TEST_F(WalkTest, ADirectorySwappedForALinkIsNeverWalkedThrough) {
  // Another process swaps a directory of the tree with a link to a directory outside it, and
  // back, as fast as it can: the walk must show what is in the tree, never what is outside.
  makeDirectory("root");
  makeDirectory("root/a");
  makeDirectory("root/a/deep");
  makeDirectory("out");
  makeDirectory("out/deep");
  for (const char* file : {"root/a/f", "root/a/deep/g", "root/z"}) {
    makeFile(file);
    mark(file);
  }
  for (const char* file : {"out/f", "out/deep/g", "out/secret"}) {
    makeFile(file);
    setAttr(file, "user.outside", "1");
  }
  ASSERT_EQ(symlink("../out", at("root/b").c_str()), 0);
  pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    std::string a = at("root/a");
    std::string b = at("root/b");
    for (;;) {
      renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    }
  }
  int escapes = 0;
  int walks = 0;
  for (int round = 0; round < 60; ++round) {
    for (const char* threads : {"1", "4", "64"}) {
      for (const char* command : {"list", "dump"}) {
        // With few files to open, the walk keeps no directory open and opens each one again,
        // name by name, for every batch of its entries.
        ToolRun run = round % 2 == 0
                          ? tool({command, "-R", "--threads", threads, "root"})
                          : merged({command, "-R", "--threads", threads, "root"},
                                   {"/bin/sh", "-c", "ulimit -n 40 && exec \"$@\"", "sh"});
        ++walks;
        if (run.out.find("outside") != std::string::npos) {
          ++escapes;
        }
        EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << run.err;
      }
    }
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_EQ(escapes, 0) << "of " << walks << " walks";
}

TEST_F(WalkTest, DirectoriesThatFindNoRoomToStayOpenAreOpenedAgain) {
  // A tree wider and deeper than a small limit on open files lets the walk keep open.
  makeDirectory("t");
  std::string path = "t";
  for (int depth = 0; depth < 6; ++depth) {
    for (int i = 0; i < 30; ++i) {
      std::string directory = path + "/d" + std::to_string(i);
      makeDirectory(directory);
      mark(directory);
      makeFile(directory + "/f");
      mark(directory + "/f");
    }
    path += "/d7";
  }
  // Each walk of the tree and the lines it gives: list's two per entry, find's one per path.
  struct Walk {
    std::vector<std::string> args;
    long lines;
  };
  const Walk walks[] = {{{"list", "-R"}, 6 * 30 * 2}, {{"find", "user.n"}, 6 * 30 * 2}};
  for (const Walk& walk : walks) {
    SCOPED_TRACE(walk.args[0]);
    auto with = [&](const char* threads) {
      std::vector<std::string> args = walk.args;
      args.insert(args.end(), {"--threads", threads, "t"});
      return args;
    };
    ToolRun whole = tool(with("8"));
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(std::count(whole.out.begin(), whole.out.end(), '\n'), walk.lines);
    // 16 and 40 leave room for few threads and no directory kept open; 300 for 8 threads and
    // some. find's visitor is made before the walk fits its options to the limit.
    for (const char* limit : {"16", "40", "300"}) {
      for (const char* threads : {"1", "8"}) {
        std::string line = std::string("ulimit -n ") + limit + " && exec \"$@\"";
        ToolRun run = merged(with(threads), {"/bin/sh", "-c", line, "sh"});
        EXPECT_EQ(run.status, 0) << limit << " " << threads;
        EXPECT_TRUE(run.out == whole.out) << limit << " " << threads << "\n" << run.out;
      }
    }
  }
}

TEST_F(WalkTest, OneFileSystemLeavesOtherMountsOut) {
  makeDirectory("top");
  makeDirectory("top/mnt");
  mark("top");
  if (mount("tmpfs", at("top/mnt").c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  makeFile("top/mnt/inner");
  bool userAttrs = lsetxattr(at("top/mnt/inner").c_str(), "user.n", "1", 1, 0) == 0;
  makeFile("top/z");
  mark("top/z");
  ToolRun all = tool({"list", "-R", "top"});
  ToolRun one = tool({"list", "-R", "-x", "top"});
  ToolRun inside = tool({"list", "-R", "-x", "top/mnt"});
  umount2(at("top/mnt").c_str(), MNT_DETACH);
  EXPECT_EQ(all.out, line("top") + (userAttrs ? line("top/mnt/inner") : "") + line("top/z"));
  EXPECT_EQ(one.out, line("top") + line("top/z"));
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(inside.out, userAttrs ? line("top/mnt/inner") : "");
}

TEST_F(WalkTest, OneFileSystemLeavesOutAMountOfTheSameFileSystemOnItself) {
  // The same device and inode number as the directory's read tells, through another mount.
  makeDirectory("top");
  makeDirectory("top/self");
  makeFile("top/self/inner");
  mark("top/self/inner");
  makeFile("top/z");
  mark("top/z");
  if (mount(at("top/self").c_str(), at("top/self").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount here";
  }
  ToolRun all = tool({"list", "-R", "top"});
  ToolRun one = tool({"list", "-R", "-x", "--threads", "1", "top"});
  ToolRun inside = tool({"list", "-R", "-x", "top/self"});
  umount2(at("top/self").c_str(), MNT_DETACH);
  EXPECT_EQ(all.out, line("top/self/inner") + line("top/z"));
  EXPECT_EQ(one.out, line("top/z"));
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(inside.out, line("top/self/inner"));
}

TEST_F(WalkTest, JsonValuesPathsAndNamesGiveBackTheirBytes) {
  makeDirectory("d\xff\xfe");
  std::string file = "d\xff\xfe/f\xc3\x28\n";
  makeFile(file);
  setTyped(file, "Text", "CSTR", std::string("caf\xc3\xa9 \"q\"\\\t\0", 12));
  setTyped(file, "Number", "LONG", std::string("\x2a\0\0\0", 4));
  setTyped(file, "Bad\xed\xa0\x80", "CSTR", "surrogate in the name");
  setTyped(file, "Empty", "RAWT", "");
  setAttr(file, "user.binary", std::string("\0\x01\xff\x80", 4));
  setAttr(file, "user.text", "plain \x7f end");
  setAttr(file, "user.beos.ab", "ab");
  ToolRun run = tool({"list", "-R", "-l", "--json", "d\xff\xfe"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ofstream(at("listing.json")) << run.out;
  // Each line's path and name lead back to the kernel attribute, and its value to its bytes.
  std::ofstream(at("check.py")) << R"(
import base64, json, os, re, sys
count = 0
for line in open(sys.argv[1], encoding="utf-8"):
    row = json.loads(line)
    # The exact bytes where the text is not UTF-8, and only there.
    path = base64.b64decode(row["path_bytes"]) if "path_bytes" in row else row["path"].encode()
    name = base64.b64decode(row["name_bytes"]) if "name_bytes" in row else row["name"].encode()
    assert ("path_bytes" in row) == (b"\xff" in path), row
    assert ("name_bytes" in row) == (name == b"Bad\xed\xa0\x80"), row
    typed = not re.match(rb"[a-z0-9]+\.", name)
    stored = os.getxattr(path, b"user.beos." + name if typed else name, follow_symlinks=False)
    if typed:
        assert stored[:4].decode("latin-1") == row["type"], row
        stored = stored[4:]
    value = base64.b64decode(row["bytes"])
    assert value == stored and row["size"] == len(stored), (row, stored)
    count += 1
print(count)
)";
  FILE* check = popen(("cd '" + root + "' && python3 check.py listing.json 2>&1").c_str(), "r");
  ASSERT_NE(check, nullptr);
  char output[4096] = {};
  size_t length = fread(output, 1, sizeof output - 1, check);
  int status = pclose(check);
  EXPECT_EQ(std::string(output, length), "7\n");
  EXPECT_EQ(status, 0);
  // Each byte that is not part of valid UTF-8 is one U+FFFD.
  EXPECT_NE(run.out.find("{\"path\":\"d\xef\xbf\xbd\xef\xbf\xbd/f\xef\xbf\xbd(\\n\","
                         "\"path_bytes\":\"ZP/+L2bDKAo=\",\"name\":\"Number\",\"type\":"
                         "\"LONG\",\"type_name\":\"Int-32\",\"size\":4,\"origin\":\"foreign\","
                         "\"value\":42,\"bytes\":\"KgAAAA==\"}\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"name\":\"Bad\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\",\"name_bytes\":"
                         "\"QmFk7aCA\",\"type\":\"CSTR\""),
            std::string::npos)
      << run.out;
}

TEST_F(WalkTest, RunningOutOfMemoryOnManyThreadsFailsPathsNeverTheProcess) {
  if (kSanitized) {
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
  }
  makeDirectory("tree");
  for (int directory = 0; directory < 20; ++directory) {
    std::string name = "tree/d" + std::to_string(directory);
    makeDirectory(name);
    for (int file = 0; file < 20; ++file) {
      makeFile(name + "/f" + std::to_string(file));
      mark(name + "/f" + std::to_string(file));
    }
  }
  std::string whole = tool({"list", "-R", "-l", "--threads", "16", "tree"}).out;
  // From where the command barely starts to where every thread has all it needs.
  int failed = 0;
  for (int kib = 6000; kib < 140000; kib += kib < 20000 ? 250 : 2000) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kib));
    std::string command = "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"";
    ChildRun run = runInChild([&](int) {
      enterDirectory();
      execute({"/bin/sh", "-c", command, SORV_ATTR_PATH, "list", "-R", "-l", "--threads", "16",
               "tree"});
      return 127;
    });
    ASSERT_EQ(run.signal, 0) << run.err;
    // The loader's own failure, before the command runs at all, is not the command's.
    if (run.exitStatus == 127) {
      continue;
    }
    ASSERT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << run.exitStatus << run.err;
    if (run.exitStatus == 0) {
      EXPECT_EQ(run.out, whole);
    } else {
      EXPECT_NE(run.err.find("Cannot allocate memory"), std::string::npos) << run.err;
      ++failed;
    }
  }
  EXPECT_GT(failed, 0) << "no limit made memory run out";
}

}  // namespace

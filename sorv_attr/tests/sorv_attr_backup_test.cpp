// End to end: dump and restore against getfattr --dump and setfattr --restore, both ways, on
// the file systems that hold attributes differently: ext4 (or whatever holds /tmp), tmpfs, and
// xfs and btrfs loop images. A file system that this machine cannot make is skipped.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sorv_attr/tests/ToolFixture.h"

namespace {

// Empty when the dumps are the same, else the first line where they part, kept short: the
// dumps hold a large value.
std::string difference(const std::string& got, const std::string& expected) {
  if (got == expected) {
    return "";
  }
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) {
    ++at;
  }
  size_t line = got.rfind('\n', at == 0 ? 0 : at - 1);
  line = line == std::string::npos ? 0 : line + 1;
  return "got '" + got.substr(line, at - line + 40) + "' where expected '" +
         expected.substr(line, at - line + 40) + "'";
}

bool succeeds(const std::string& command) {
  return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class BackupTest : public ToolFixture {
 protected:
  void TearDown() override {
    if (fMounted) {
      umount2(at("mnt").c_str(), MNT_DETACH);
    }
    ToolFixture::TearDown();
  }

  /// Makes "mnt" a new file system of the type, or a plain directory for "tmp"; the reason
  /// when it cannot.
  std::string mountFileSystem(const std::string& type) {
    std::string mountPoint = at("mnt");
    mkdir(mountPoint.c_str(), 0755);
    if (type == "tmp") {
      return "";
    }
    std::string command;
    if (type == "tmpfs") {
      command = "mount -t tmpfs -o size=64m tmpfs";
    } else {
      if (!succeeds("command -v mkfs." + type)) {
        return "mkfs." + type + " is not installed";
      }
      std::string image = at("image");
      if (!succeeds("truncate -s 300M '" + image + "'") ||
          !succeeds("mkfs." + type + " -q '" + image + "'")) {
        return "mkfs." + type + " failed";
      }
      command = "mount -o loop '" + image + "'";
    }
    if (!succeeds(command + " '" + mountPoint + "'")) {
      return "cannot mount here: " + command;
    }
    fMounted = true;
    return "";
  }

  /// The tree whose attributes are backed up: hostile file and attribute names, typed values
  /// without a closing NUL and with one inside, binary, empty and large values, a symbolic
  /// link with an attribute of its own and, where the file system keeps them, access lists.
  void makeTree(const std::string& top) {
    ASSERT_EQ(mkdir(at(top).c_str(), 0755), 0);
    ASSERT_EQ(mkdir(at(top + "/sub dir").c_str(), 0755), 0);
    for (const char* name :
         {"plain", "new\nline", "back\\slash=eq", "-dash", "caf\xc3\xa9\xff", "sub dir/inner"}) {
      makeFile(top + "/" + name);
    }
    setTyped(top + "/plain", "Title", "CSTR", std::string("no closing nul", 14));
    setTyped(top + "/plain", "Parts", "CSTR", std::string("a\0b\0", 4));
    setTyped(top + "/plain", "Count", "LONG", std::string("\xfb\xff\xff\xff", 4));
    setAttr(top + "/plain", "user.empty", "");
    setAttr(top + "/plain", "user.binary", std::string("\0\x01\n\r\\\"=\xff", 8));
    setAttr(top + "/plain", "user.large", std::string(3000, 'L') + '\n');
    setAttr(top + "/new\nline", "user.name\nwith=odd\\bytes\r", "v");
    setAttr(top + "/back\\slash=eq", "user.text", "\"quoted\" text");
    setAttr(top + "/-dash", "trusted.mark", std::string("\0", 1));
    setAttr(top + "/caf\xc3\xa9\xff", "user.caf\xc3\xa9", "\xc3\xa9");
    setAttr(top + "/sub dir", "user.dir", "d");
    setAttr(top + "/sub dir/inner", "user.inner", std::string("\0\0", 2));
    ASSERT_EQ(symlink("plain", at(top + "/link").c_str()), 0);
    setAttr(top + "/link", "trusted.link", "own");
    succeeds("setfacl -m u:nobody:r '" + at(top + "/plain") + "'");
  }

  /// The same directories and files without their attributes.
  void copyTree(const std::string& from, const std::string& to) {
    ASSERT_TRUE(succeeds("cp -R -P '" + at(from) + "' '" + at(to) + "'"));
    ASSERT_TRUE(succeeds("cd '" + at(to) + "' && " +
                         "find . -exec setfattr -h -x trusted.link {} + 2>/dev/null; true"));
  }

  /// getfattr's dump of a tree, its files' blocks sorted, as getfattr walks in the order of
  /// the directories.
  std::string reference(const std::string& top, const std::string& encoding) {
    std::string dump = shell("cd '" + top + "' && getfattr -R -h -d -m - -e " + encoding + " .");
    return sortedBlocks(dump);
  }

  static std::string sortedBlocks(const std::string& dump) {
    std::vector<std::string> blocks;
    size_t start = 0;
    while (start < dump.size()) {
      size_t end = dump.find("\n\n", start);
      end = end == std::string::npos ? dump.size() : end + 2;
      blocks.push_back(dump.substr(start, end - start));
      start = end;
    }
    std::sort(blocks.begin(), blocks.end());
    std::string sorted;
    for (const std::string& block : blocks) {
      sorted += block;
    }
    return sorted;
  }

  void roundTrips(const std::string& type) {
    if (std::string reason = mountFileSystem(type); !reason.empty()) {
      GTEST_SKIP() << reason;
    }
    makeTree("mnt/src");
    std::string src = "mnt/src";
    std::string expected = reference(src, "hex");
    ASSERT_NE(expected.find("user.beos.Title=0x43535452"), std::string::npos) << expected;
    int status;
    // The dump is getfattr's, byte for byte, in each encoding.
    for (const char* encoding : {"hex", "base64", "text"}) {
      std::string dump =
          shell("cd " + src + " && $A dump -R -e " + std::string(encoding) + " .", &status);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(difference(sortedBlocks(dump), reference(src, encoding)), "") << encoding;
    }
    struct Trip {
      const char* name;
      std::string command;
    } trips[] = {
        {"dump | setfattr", "(cd ../src && $A dump -R .) | setfattr -h --restore=-"},
        {"getfattr hex | restore", "(cd ../src && getfattr -R -h -d -m - -e hex .) | $A restore"},
        {"getfattr base64 | restore",
         "(cd ../src && getfattr -R -h -d -m - -e base64 .) | $A restore -"},
        {"dump base64 | restore",
         "(cd ../src && $A dump -R -e base64 .) > ../dump && $A restore ../dump"},
    };
    for (const Trip& trip : trips) {
      std::string copy = "mnt/copy";
      copyTree(src, copy);
      shell("cd " + copy + " && " + trip.command, &status);
      EXPECT_EQ(status, 0) << trip.name;
      std::string copied = reference(copy, "hex");
      EXPECT_EQ(difference(copied, expected), "") << trip.name;
      ASSERT_TRUE(succeeds("rm -rf '" + at(copy) + "'"));
    }
    // getfattr's text form drops a closing NUL; restore reads it as setfattr does.
    std::string text = shell("cd " + src + " && getfattr -R -h -d -m - -e text . > ../text.dump");
    copyTree(src, "mnt/by_setfattr");
    copyTree(src, "mnt/by_restore");
    shell("cd mnt/by_setfattr && setfattr -h --restore=../text.dump");
    shell("cd mnt/by_restore && $A restore ../text.dump", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(difference(reference("mnt/by_restore", "hex"), reference("mnt/by_setfattr", "hex")),
              "");
  }

  bool fMounted = false;
};

TEST_F(BackupTest, RoundTripsOnTheDirectoryOfTheTests) {
  roundTrips("tmp");
}
TEST_F(BackupTest, RoundTripsOnTmpfs) {
  roundTrips("tmpfs");
}
TEST_F(BackupTest, RoundTripsOnXfs) {
  roundTrips("xfs");
}
TEST_F(BackupTest, RoundTripsOnBtrfs) {
  roundTrips("btrfs");
}

TEST_F(BackupTest, DumpWritesThePathsAndTheNoticeThatGetfattrWrites) {
  ASSERT_EQ(mkdir(at("pe").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(at("pe/sub").c_str(), 0755), 0);
  makeFile("pe/sub/f");
  makeFile("bare");
  setAttr("pe", "user.top", "1");
  setAttr("pe/sub", "user.sub", "2");
  setAttr("pe/sub/f", "user.f", "3");
  const std::string absolute = at("pe");
  const std::string bare = at("bare");
  const std::string missing = at("missing");
  struct Case {
    std::string getfattr;  // its options and paths
    std::string dump;
  } cases[] = {
      // The notice comes once, with the first "# file:" line that leaves out a '/', and only
      // then: not for a file without attributes or none that match.
      {"-d " + absolute, absolute},
      {"-d " + bare, bare},
      {"-d -m nothing " + absolute, "-m nothing " + absolute},
      {"-d " + missing + " " + bare + " " + absolute + " " + missing,
       missing + " " + bare + " " + absolute + " " + missing},
      {"-d --absolute-names " + absolute, "-P " + absolute},
      {"-d .//pe", ".//pe"},
      // A directory's path is joined to its entries' names with a '/', whatever it ends with.
      {"-R -d pe/", "-R pe/"},
      {"-R -d pe//", "-R pe//"},
      {"-R -d ./pe/", "-R ./pe/"},
      {"-R -d " + absolute + "/", "-R " + absolute + "/"},
      {"-R -d pe/sub/ pe", "-R pe/sub/ pe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dump);
    std::string expectedErr = shell("getfattr -e hex " + c.getfattr + " 2>&1 >/dev/null");
    std::string expectedOut = shell("getfattr -e hex " + c.getfattr + " 2>/dev/null");
    int status;
    std::string err = shell("$A dump " + c.dump + " 2>&1 >/dev/null", &status);
    // getfattr names itself where sorv_attr does.
    size_t at = 0;
    while ((at = expectedErr.find("getfattr: ", at)) != std::string::npos) {
      expectedErr.replace(at, 10, "sorv_attr: ");
    }
    EXPECT_EQ(err, expectedErr);
    // getfattr walks a directory in the order it reads it, dump in the byte order of names.
    EXPECT_EQ(sortedBlocks(shell("$A dump " + c.dump + " 2>/dev/null")), sortedBlocks(expectedOut));
  }
  // In getfattr's place of the notice: before the first line it tells of, after what came before.
  int status;
  EXPECT_EQ(shell("$A dump pe " + absolute + " 2>&1", &status),
            "# file: pe\nuser.top=0x31\n\nsorv_attr: Removing leading '/' from absolute path "
            "names\n# file: " +
                absolute.substr(1) + "\nuser.top=0x31\n\n");
  EXPECT_EQ(status, 0);
}

TEST_F(BackupTest, RestoreReportsEachLineItCannotApplyAndGoesOn) {
  makeFile("f");
  ASSERT_EQ(symlink("f", at("link").c_str()), 0);
  std::ofstream(at("dump")) << "# file: f\n"
                               "user.odd=0x414\n"
                               "user.a=plain text\r\n"
                               "# a comment\n"
                               "user.b\n"
                               "no namespace=1\n"
                               "\n"
                               "user.c=1\n"
                               "# file: missing\n"
                               "user.d=1\n"
                               "user.d2=1\n"
                               "\n"
                               "# file: link\n"
                               "user.e=\"\\000q\\\\\\\"\"\n"
                               "# file: f\n"
                               "user.f=0sAP8=\n";
  ToolRun run = tool({"restore", "dump"});
  EXPECT_EQ(run.err,
            "sorv_attr: dump:2: 0x takes an even number of hexadecimal digits\n"
            "sorv_attr: dump:6: f: no namespace: Operation not supported\n"
            "sorv_attr: dump:8: an attribute without a '# file:' line before it\n"
            "sorv_attr: dump:10: missing: No such file or directory\n"
            // A user attribute on a symbolic link: never written through to its target.
            "sorv_attr: dump:14: link: user.e: Operation not permitted\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(stored("f", "user.a"), "plain text");
  EXPECT_EQ(stored("f", "user.b"), "");
  EXPECT_EQ(stored("f", "user.e"), "<none>");
  EXPECT_EQ(stored("f", "user.f"), std::string("\0\xff", 2));
  EXPECT_EQ(stored("f", "user.odd"), "<none>");
}

}  // namespace

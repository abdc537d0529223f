// Makes the demo in a directory: a file report.txt with typed and plain attributes, and the schema
// of its MIME type under share/; then runs the listing command on the file with that schema.
//
//   listattr_demo DIRECTORY COMMAND

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

bool setAttr(const fs::path& file, const std::string& name, const std::string& value) {
  if (setxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
    fprintf(stderr, "listattr_demo: %s: %s: %s\n", file.c_str(), name.c_str(), strerror(errno));
    return false;
  }
  return true;
}

// A typed attribute: the four characters of the type code, then the value bytes.
bool setTyped(const fs::path& file, const std::string& name, const char* code,
              const std::string& bytes) {
  return setAttr(file, "user.beos." + name, std::string(code, 4) + bytes);
}

bool writeFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    fprintf(stderr, "listattr_demo: %s: cannot write\n", file.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: listattr_demo DIRECTORY COMMAND\n");
    return 2;
  }
  std::error_code error;
  const fs::path directory = fs::absolute(argv[1], error);
  const fs::path share = directory / "share";
  const fs::path file = directory / "report.txt";
  // The command is run from the directory, so a path to it must not be relative to here.
  std::string command = argv[2];
  if (command.find('/') != std::string::npos) {
    command = fs::absolute(command, error).string();
  }
  // Only what an earlier run made is removed.
  fs::remove_all(share, error);
  fs::remove(file, error);
  fs::create_directories(share / "sorv_listattr/mime/text", error);
  if (error) {
    fprintf(stderr, "listattr_demo: %s: %s\n", share.c_str(), error.message().c_str());
    return 1;
  }

  // The page count is a 32-bit number in the machine's byte order.
  int32_t pages = 42;
  bool made = writeFile(share / "sorv_listattr/mime/text/x-report",
                        "Title\tCSTR\tTitle\nPages\tLONG\tPage count\n") &&
              writeFile(file, "Quarterly report\n") &&
              setTyped(file, "BEOS:TYPE", "MIMS", "text/x-report") &&
              setTyped(file, "Title", "CSTR", "Quarterly") &&
              setTyped(file, "Pages", "LONG", std::string(reinterpret_cast<char*>(&pages), 4)) &&
              setAttr(file, "user.xdg.origin.url", "https://example.org/report.txt") &&
              setTyped(file, "_trk/pinfo_le", "RAWT", std::string(16, '\0'));
  if (!made) {
    return 1;
  }

  if (chdir(directory.c_str()) != 0 || setenv("XDG_DATA_HOME", share.c_str(), 1) != 0) {
    fprintf(stderr, "listattr_demo: %s: %s\n", directory.c_str(), strerror(errno));
    return 1;
  }
  fflush(stdout);
  execlp(command.c_str(), command.c_str(), "report.txt", static_cast<char*>(nullptr));
  fprintf(stderr, "listattr_demo: %s: %s\n", command.c_str(), strerror(errno));
  return 1;
}

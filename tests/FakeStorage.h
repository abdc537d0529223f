#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/Message.h"
#include "platform/Storage.h"

/// An in-memory world of volumes, entries and attributes, with the faults a test asks for.
class FakeStorage : public platform::Storage {
 public:
  struct Attr {
    std::string name;
    type_code type;
    std::string value;
    /// The size the info query gives when not negative; otherwise the value's length.
    int64_t reportedSize = -1;
  };

  struct Entry {
    int32_t device = 1;
    /// A failing status makes the entry unusable; exists tells whether something is there.
    status_t statStatus = B_OK;
    bool exists = true;
    /// A failing status makes the node not open: every call on it fails with the status.
    status_t nodeStatus = B_OK;
    status_t listStatus = B_OK;
    std::vector<Attr> attrs;
    /// Names whose info query fails with the given status although they are listed.
    std::map<std::string, status_t> infoStatus;
    /// Names whose value reads back as this text, shorter than at the info query.
    std::map<std::string, std::string> shrunk;
    /// A failing status makes every rename fail with it and change nothing.
    status_t renameStatus = B_OK;
  };

  struct Volume {
    status_t status = B_OK;
    platform::VolumeInfo info;
  };

  FakeStorage();
  ~FakeStorage() override;

  /// A volume with all three capabilities, writable, named as given.
  Volume& addVolume(int32_t device, const std::string& name);
  Entry& addEntry(const std::string& path, int32_t device = 1);
  Entry& entry(const std::string& path) { return fEntries.at(path); }
  void addSchema(const std::string& type, const BMessage& schema) { fSchemas[type] = schema; }

  /// Also writes each asked path, a line each, to this descriptor (for a forked child).
  void traceTo(int fd) { fTraceFd = fd; }

  platform::EntryInfo statEntry(const std::string& path) override;
  status_t probeVolume(int32_t device, platform::VolumeInfo* info) override;
  status_t openNode(const std::string& path) override;
  status_t listAttrs(const std::string& path, platform::NodeIdentity* identity, bool values,
                     std::vector<platform::AttrRow>* attrs) override;
  status_t fetchAttr(const std::string& path, platform::NodeIdentity* identity, const char* name,
                     platform::AttrRow* attr) override;
  /// Kernel names as writeKernelAttr takes them: a typed attribute's stored bytes are its type
  /// code and its value.
  status_t readKernelAttr(const std::string& path, const char* kernelName,
                          std::string* stored) override;
  status_t listKernelNames(const std::string& path, std::string* names) override;
  status_t writeAttr(const std::string& path, const char* name, type_code type,
                     std::string_view bytes, bool create) override;
  status_t removeAttr(const std::string& path, const char* name) override;
  /// Kernel names are the shown names of typed attributes with "user.beos." before them; every
  /// other name is kept as it is.
  status_t writeKernelAttr(const std::string& path, const char* kernelName, std::string_view bytes,
                           bool create) override;
  status_t removeKernelAttr(const std::string& path, const char* kernelName) override;
  status_t renameAttr(const std::string& path, const char* oldName, const char* newName) override;
  status_t mimeSchema(const char* type, const BMessage** schema) override;
  /// Whatever the machine says of the descriptor, so that output reaches a pipe as it would.
  bool isTerminal(int fd) override;

 private:
  Entry* find(const std::string& path);
  /// The entry whose node is asked for, and whether that node can be found.
  status_t node(const std::string& path, Entry** entry);
  Attr* findAttr(Entry& entry, const char* name);
  /// The attribute as a listing or a fetch gives it; false when it vanished.
  bool describe(const Entry& entry, const Attr& attr, platform::AttrRow* listing) const;

  BMessage fEmptySchema;

  std::map<int32_t, Volume> fVolumes;
  std::map<std::string, Entry> fEntries;
  std::map<std::string, BMessage> fSchemas;
  std::vector<std::string> fAsked;
  int fTraceFd = -1;
};

/// A schema message from parallel lists; a public name of null leaves that entry out.
BMessage makeSchema(const std::vector<std::string>& names, const std::vector<type_code>& types,
                    const std::vector<const char*>& publicNames);

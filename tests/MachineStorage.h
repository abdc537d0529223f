#pragma once

// The tests of the library on real files install the machine's storage, as a program installs it
// before its first call of the library, and take it away again after each test, as FakeStorage
// does with its own.

#include <gtest/gtest.h>

#include "linux/LinuxStorage.h"
#include "platform/Storage.h"

class MachineStorageTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::setStorage(&linuxos::linuxStorage()); }
  void TearDown() override { platform::setStorage(nullptr); }
};

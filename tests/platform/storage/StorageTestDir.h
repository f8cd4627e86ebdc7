/*
 * Gives each derived test a new temporary root and points the platform's data and user directories
 * into it. TearDown closes the persistent objects while those directories are still set, and only
 * then unsets them and deletes the tree.
 */
#pragma once
// Each test gets its own storage and home folders, removed afterwards.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/storage/Files.h"
#include "platform/storage/PersistentObject.h"

class StorageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the trailing X's in place, so this must be a writable array.
        char tmpl[] = "/tmp/velandra-storage-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        platform::files::setDataDirectory(root / "data");
        platform::files::setUserDirectory(root / "home");
        platform::files::setFaults({});
        platform::PersistentObject::closeAll();
    }
    void TearDown() override {
        platform::PersistentObject::closeAll();
        platform::files::setFaults({});
        platform::files::setDataDirectory({});
        platform::files::setUserDirectory({});
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
};

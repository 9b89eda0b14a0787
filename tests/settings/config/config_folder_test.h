/*
 * A gtest fixture that gives each test its own directory in the system temp folder, named from the
 * process id and the test name, and removes it both before and after the test. places() treats
 * that directory as the program directory. writeConfig and readConfig open its config.ini in
 * binary mode, so bytes and line endings are compared exactly.
 */
#pragma once

#include "settings/config/save_settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace pixvane {

// A fresh program directory per test, with helpers for its config.ini.
class ConfigFolderTest : public testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("pixvane-settings-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string dir() const { return m_dir.string(); }
    ProgramPlaces places() const { return placesBesideProgram(dir()); }
    std::string ini() const { return configFilePath(places()); }
    void writeConfig(const std::string& text) const { std::ofstream(ini(), std::ios::binary) << text; }
    std::string readConfig() const {
        std::ifstream in(ini(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path m_dir;
};

}  // namespace pixvane

// Gives every settings test its own configuration folder, so that no test touches the user's file.
#pragma once

#include "settings/settings_file.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace markplate::testing {

// DefaultSettingsPath follows XDG_CONFIG_HOME, so a store must not be opened before SetUp has run.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FConfig.isValid());
        const char* old = std::getenv("XDG_CONFIG_HOME");
        FHadOld = old != nullptr;
        // The text is copied at once because setenv may make the pointer from getenv invalid.
        // FHadOld tells a variable that was unset from one that was empty.
        if (old)
            FOld = old;
        setenv("XDG_CONFIG_HOME", FConfig.path().toStdString().c_str(), 1);
        FPrevious =
            SetSettingsProblemHandler([this](const std::string& message) { Problems.push_back(message); });
    }
    void TearDown() override {
        // The handler set in SetUp points to this object, so it has to go before the fixture is
        // destroyed.
        SetSettingsProblemHandler(FPrevious);
        if (FHadOld)
            setenv("XDG_CONFIG_HOME", FOld.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::string ConfigFolder() const { return FConfig.path().toStdString(); }
    std::string FilePath() const { return DefaultSettingsPath().string(); }
    // Returns the exact bytes, or an empty string if there is no file.
    std::string FileText() const {
        std::ifstream in(FilePath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void WriteFileText(const std::string& text) const {
        std::filesystem::create_directories(DefaultSettingsPath().parent_path());
        // The temporary stream closes at the end of this statement, so the text is in the file
        // when the function returns.
        std::ofstream(FilePath(), std::ios::binary | std::ios::trunc) << text;
    }

    std::vector<std::string> Problems;

private:
    QTemporaryDir FConfig;
    bool FHadOld = false;
    std::string FOld;
    SettingsProblemHandler FPrevious;
};

} // namespace markplate::testing

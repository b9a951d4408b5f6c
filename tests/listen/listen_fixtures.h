#pragma once
// What several of the listener's tests build on: the bound of one send, a
// status message as it arrives, lines joined as printed, and a folder of the
// test's own.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "status_messages.h"
#include "tools/listen/status_reading.h"

namespace chatterwick::listen {

// Five times as long as the plug-in waits for one window, against a loaded
// machine: held output would hold the sender until it is released, for ever.
constexpr std::chrono::milliseconds SEND_LIMIT{5000};

inline ReceivedMessage messageOf(std::u16string_view text) {
    const std::string bytes = testing::bytesOf(text);
    return {STATUS_MESSAGE_DATA, bytes.size(), true, bytes};
}

inline std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) {
        all += text + "\n";
    }
    return all;
}

class TextFile : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("chatterwick-listen-test-" +
                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

  public:
    static std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  protected:
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::filesystem::path folder_;
};

}  // namespace chatterwick::listen

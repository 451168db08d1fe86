// The folders' one-way dependencies, read off the sources: each room includes only
// itself and the rooms below it (console, content, record, play, frontend, from the bottom
// up; speech stands on console and content beside play), and each device (terminal, web)
// only itself, the console, the record it carries and, for the page, speech; the console
// includes neither.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Every project header a source file of `room` includes that lies outside `allowed`.
std::vector<std::string> includesOutside(const std::string& room,
                                         const std::vector<std::string>& allowed) {
    std::vector<std::string> found;
    const std::filesystem::path folder = std::filesystem::path(VELTRANO_SOURCE_DIR) / room;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line)) {
            const std::string lead = "#include \"";
            if (line.compare(0, lead.size(), lead) != 0) continue;
            const std::string included =
                line.substr(lead.size(), line.find('"', lead.size()) - lead.size());
            bool inside = false;
            for (const std::string& other : allowed)
                inside = inside || included.compare(0, other.size() + 1, other + "/") == 0;
            if (!inside) found.push_back(entry.path().filename().string() + ": " + included);
        }
    }
    return found;
}

TEST(RoomsTest, EachRoomIncludesOnlyTheRoomsBelowIt) {
    struct Case {
        std::string room;
        std::vector<std::string> allowed;
    } cases[] = {
        {"console", {"console"}},
        {"content", {"console", "content"}},
        {"record", {"console", "content", "record"}},
        {"play", {"console", "content", "record", "play"}},
        {"frontend", {"console", "content", "record", "play", "frontend"}},
        {"terminal", {"console", "record", "terminal"}},
        {"web", {"console", "record", "speech", "web"}},
        {"speech", {"console", "content", "speech"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(includesOutside(c.room, c.allowed), std::vector<std::string>{}) << c.room;
}

} // namespace

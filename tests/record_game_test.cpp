// The class record of games played on the scripted device: the messages a whole game
// posts, in order, with the levels that follow from its answers; the time an answer
// took; the break; a game that finds no more room; and nothing at all without --class.
#include "console/console.h"
#include "content/question_bank.h"
#include "play/game.h"
#include "play/player.h"
#include "record/record.h"
#include "tests/game_support.h"
#include "tests/scripted_record.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr std::uint64_t someTimeOfDay = 1'700'000'000'000'000;

class RecordGameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        startScriptedConsole();
        resetScriptedRecord();
        playerName = Text40("Ren\x82 \"=1+1\"");
        setTimeOfDay(someTimeOfDay);
    }
    void TearDown() override { resetScriptedRecord(); }
};

// Every message posted, parsed: each must be one JSON object.
std::vector<json> messagesPosted() {
    std::vector<json> parsed;
    for (const std::string& m : recordedMessages())
        parsed.push_back(json::parse(m));
    return parsed;
}

// The messages' types, one letter each: s start, a/c answer out of or in a contest
// (upper case when right), L/W a contest lost or won, E an end won, B an end by a break.
std::string shapeOf(const std::vector<json>& messages) {
    std::string shape;
    for (const json& m : messages) {
        const std::string type = m.at("type");
        if (type == "start") shape += 's';
        if (type == "answer") {
            const char letter = m.at("contest").get<bool>() ? 'c' : 'a';
            shape += m.at("right").get<bool>() ? char(letter - 'a' + 'A') : letter;
        }
        if (type == "contest") shape += m.at("won").get<bool>() ? 'W' : 'L';
        if (type == "end") shape += m.at("how") == "won" ? 'E' : 'B';
    }
    return shape;
}

TEST_F(RecordGameTest, AWholeGameFromItsStartToTheWonContest) {
    ASSERT_TRUE(recordOpen("/run/veltrano/class.sock"));
    setScriptedOrigin("192.0.2.7 51234 192.0.2.1 22");
    // Up, down, down at the start; fifty up to the goal; a contest lost at its second
    // question; fifty up again and a contest won.
    const std::string plan = "RWW" + std::string(50, 'R') + "RW" + std::string(100, 'R');
    answerByPlan(plan, " ");
    ASSERT_EQ(runScripted(playGame), -1);

    const std::vector<json> messages = messagesPosted();
    EXPECT_EQ(shapeOf(messages), "sAaa" + std::string(50, 'A') + "CcL" + std::string(50, 'A') +
                                     std::string(50, 'C') + "WE");
    const json& start = messages.at(0);
    EXPECT_EQ(start.at("name"), "René \"=1+1\"");
    EXPECT_EQ(start.at("from"), "192.0.2.7");
    EXPECT_EQ(start.at("at"), someTimeOfDay / 1000);

    const std::vector<std::string>& typed = answersTyped();
    ASSERT_EQ(typed.size(), plan.size());
    int level = 0;
    std::size_t answer = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const json& m = messages[i];
        EXPECT_EQ(m.at("v"), 1);
        EXPECT_EQ(m.at("game"), "00000000000000000000000000000001");
        EXPECT_EQ(m.at("seq"), i + 1) << i;
        if (m.at("type") != "answer") continue;
        const bool contest = m.at("contest");
        const bool right = m.at("right");
        if (!contest) level = right ? level + 1 : level > 0 ? level - 1 : 0;
        EXPECT_EQ(m.at("level"), contest ? 50 : level) << i;
        EXPECT_EQ(m.at("answer"), typed.at(answer)) << i;
        EXPECT_EQ(right, m.at("answer") == capitalOf(m.at("state"))) << i;
        if (contest)
            EXPECT_EQ(m.at("opponent"), "THUNDERGRUMBLES") << i;
        else
            EXPECT_NE(std::string(m.at("opponent")), "THUNDERGRUMBLES") << i;
        if (contest && !right) level = 0;
        ++answer;
    }
    EXPECT_EQ(answer, plan.size());

    // The next game of the run is a game of its own.
    answerByPlan("W");
    ASSERT_EQ(runScripted(playGame), -2);
    const std::vector<json> next = messagesPosted();
    ASSERT_EQ(next.size(), messages.size() + 2);
    EXPECT_EQ(next.at(messages.size()).at("type"), "start");
    EXPECT_EQ(next.at(messages.size()).at("game"), "00000000000000000000000000000002");
    EXPECT_EQ(next.at(messages.size()).at("seq"), 1);
    EXPECT_EQ(next.back().at("seq"), 2);
}

TEST_F(RecordGameTest, AnAnswerTakesItsTimeFromTheQuestionToEnter) {
    ASSERT_TRUE(recordOpen("class.sock"));
    typeKeys("Atlan", 2000);
    typeKeys("tis\r", 4210);
    typeKeys("x\r", 9000); // after the verdict's pause the next question stands
    ASSERT_EQ(runScripted([] {
                  startGame();
                  playEncounter();
                  playEncounter();
              }),
              -1);
    const std::vector<json> messages = messagesPosted();
    ASSERT_EQ(shapeOf(messages), "saa");
    EXPECT_EQ(messages[1].at("ms"), 4210);
    EXPECT_EQ(messages[1].at("answer"), "Atlantis");
    EXPECT_EQ(messages[1].at("level"), 0);
    EXPECT_EQ(messages[1].at("at"), someTimeOfDay / 1000); // the time of day stands still here
    ASSERT_EQ(pauseLog().size(), 2u);
    EXPECT_EQ(messages[2].at("ms"), 9000 - 4210 - pauseLog()[0].milliseconds);
}

TEST_F(RecordGameTest, ABreakEndsTheGame) {
    ASSERT_TRUE(recordOpen("class.sock"));
    answerByPlan(std::string(50, 'R') + "RR");
    ASSERT_EQ(runScripted(playGame), -2); // at the contest's third question
    typeBreak(virtualNowMs());
    ASSERT_EQ(runScripted([] { readKey(); }), 255);
    EXPECT_EQ(shapeOf(messagesPosted()), "s" + std::string(50, 'A') + "CCB");
}

TEST_F(RecordGameTest, AGameThatFindsNoRoomRecordsNothingMoreAndPlaysOn) {
    ASSERT_TRUE(recordOpen("class.sock"));
    setScriptedRecordRoom(3);
    answerByPlan("RRRRR");
    ASSERT_EQ(runScripted(playGame), -2);
    EXPECT_EQ(shapeOf(messagesPosted()), "sAA");
    EXPECT_EQ(gameState.level, 5);
    setScriptedRecordRoom(-1);
    answerByPlan("R");
    ASSERT_EQ(runScripted([] { playEncounter(); }), -1);
    EXPECT_EQ(gameState.level, 6);
    EXPECT_EQ(shapeOf(messagesPosted()), "sAA"); // no gap: the game's later answers stay out
}

TEST_F(RecordGameTest, WithoutClassNothingIsRecorded) {
    answerByPlan(std::string(50, 'R') + "W");
    ASSERT_EQ(runScripted(playGame), -2);
    typeBreak(virtualNowMs());
    ASSERT_EQ(runScripted([] { readKey(); }), 255);
    EXPECT_EQ(recordedMessages().size(), 0u);
}

} // namespace

// The State Capitals picture against the question bank: the player learns the capitals
// from the picture and is judged against the bank, so the two must agree exactly.
#include "console/console.h"
#include "console/image.h"
#include "content/capitals_image.h"
#include "content/question_bank.h"
#include "tests/screen_dump.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::string withoutTrailingBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Where the picture writes the pair of bank row i (0-based): groups of 17, 17 and 16
// rows from row 5, each with its capital field and its state field.
struct PairPlace {
    int row, capitalFrom, capitalTo, stateFrom, stateTo;
};
PairPlace placeOf(int i) {
    if (i < 17) return {5 + i, 1, 13, 14, 24};
    if (i < 34) return {5 + i - 17, 26, 39, 40, 52};
    return {5 + i - 34, 54, 67, 68, 80};
}

TEST(CapitalsAgreementTest, EveryCapitalOnThePictureIsTheBanksInTheBanksOrder) {
    startScriptedConsole();
    uncrunchImage(capitalsImage.bytes, capitalsImage.length, 0);
    // The picture's own shortened or misspelt state names; all others are the bank's.
    const std::map<std::string, std::string> pictureNames = {
        {"North Carolina", "N. Carolina"}, {"North Dakota", "N. Dakota"},
        {"South Carolina", "S. Carolina"}, {"South Dakota", "S. Dakota"},
        {"West Virginia", "W. Virginia"},  {"Virginia", "Virgina"},
    };
    for (int i = 0; i < stateCount; ++i) {
        const PairPlace at = placeOf(i);
        const std::string bankState = stateCapitals[i].state;
        const auto renamed = pictureNames.find(bankState);
        const std::string expectedState =
            renamed == pictureNames.end() ? bankState : renamed->second;
        EXPECT_EQ(withoutTrailingBlanks(rowText(at.row, at.capitalFrom, at.capitalTo)),
                  stateCapitals[i].capital)
            << bankState;
        EXPECT_EQ(withoutTrailingBlanks(rowText(at.row, at.stateFrom, at.stateTo)), expectedState)
            << "row " << at.row;
    }
}

} // namespace

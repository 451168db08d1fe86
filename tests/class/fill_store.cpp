// Writes games into a class store for the views' tests and the watch test:
//   veltrano_class_fill STORE class                      a sample class (fixed times)
//   veltrano_class_fill STORE start GAME PUPIL           a game starts now
//   veltrano_class_fill STORE answer GAME SEQ STATE CAPITAL ANSWER LEVEL
//   veltrano_class_fill STORE break GAME                 its connection ended
#include "class/common/times.h"
#include "class/store/store.h"

#include <cstdio>
#include <string>

namespace vclass {
namespace {

// Base for the sample class, in milliseconds. Its times are fixed offsets from here, so every fill
// writes the same data.
const std::int64_t morning = 1798275600000; // 2026-12-26 09:00:00 UTC

std::string gameId(int n) {
    // 32 hex digits and the closing NUL. Game 1 becomes 24 zeros followed by 9f000001.
    char id[33];
    std::snprintf(id, sizeof id, "%032x", 0x9f000000 + n);
    return id;
}

// Time and duration follow from the numbers: game 1, seq 2 is stamped 614 seconds after morning
// and took 2250 ms. The verdict is an exact comparison of typed and capital, but the level is
// taken as given, so the caller must keep it consistent.
Event answer(int game, std::uint32_t seq, const std::string& state, const std::string& capital,
             const std::string& typed, int level, bool contest = false) {
    return {gameId(game), seq, morning + game * 600000 + seq * 7000,
            AnswerEvent{state, capital, "Yipping Yoda", typed, typed == capital,
                        std::int64_t{seq} * 1000 + 250, level, contest}};
}

// A start is event 1 of its game, which is why the answers below count from 2.
Event start(int game, const std::string& pupil, const std::string& from, std::int64_t at) {
    return {gameId(game), 1, at, StartEvent{pupil, "quiz", from}};
}

// Builds four games whose names and answers hold quotes, SQL, terminal escapes, a spreadsheet
// formula and non-Latin text, which the views must show as plain data. Pierre is missed four
// times, three times as "Pier" and once as "Pierr".
void sampleClass(Store& store) {
    const std::string robert = "Robert'); DROP TABLE games;--";
    const std::string eve = "\x1b[31mEve\x07";
    store.append({start(1, "Ann", "192.0.2.7", morning + 600000),
                  answer(1, 2, "Wyoming", "Cheyenne", "Cheyenne", 1),
                  answer(1, 3, "South Dakota", "Pierre", "Pier", 0),
                  answer(1, 4, "South Dakota", "Pierre", "Pierre", 1),
                  answer(1, 5, "Ohio", "Columbus", "Columbus", 2),
                  {gameId(1), 6, morning + 900000, EndEvent{false}}});
    store.append({start(2, robert, "", morning + 1200000),
                  answer(2, 2, "South Dakota", "Pierre", "Pier", 0),
                  answer(2, 3, "South Dakota", "Pierre", "Pierr", 0),
                  answer(2, 4, "Ohio", "Columbus", "=HYPERLINK(\"http://x\",\"y\")", 0)});
    // Game 2 has no end event; only its connection is marked as broken. Games 3 and 4 get neither,
    // so they stay open.
    store.markBroken(gameId(2), morning + 1500000);
    store.append({start(3, eve, "198.51.100.2", morning + 1800000),
                  answer(3, 2, "South Dakota", "Pierre", "Pier", 0),
                  answer(3, 3, "Ohio", "Columbus", "Columbus", 1),
                  answer(3, 4, "Iowa", "Des Moines", "Des Moines", 2)});
    store.append({start(4, "\xe5\xb1\xb1\xe7\x94\xb0 \xe2\x98\xba", "", morning + 86400000),
                  answer(4, 2, "Iowa", "Des Moines", "Des Moines", 1)});
}

} // namespace
} // namespace vclass

// Returns 2 for a wrong command line, 1 when an exception is caught and 0 on success. argc
// includes the program name, so "start GAME PUPIL" needs 5.
int main(int argc, char** argv) {
    using namespace vclass;
    if (argc < 3) return 2;
    try {
        auto store = Store::open(argv[1]);
        const std::string what = argv[2];
        if (what == "class") {
            sampleClass(*store);
        } else if (what == "start" && argc == 5) {
            store->append({{argv[3], 1, nowMs(), StartEvent{argv[4], "quiz", ""}}});
        } else if (what == "answer" && argc == 9) {
            // One side of the comparison is made a std::string so that the texts are compared and
            // not two pointers. A sequence number or level that is not a number throws and ends in
            // the handler below.
            store->append(
                {{argv[3], static_cast<std::uint32_t>(std::stoul(argv[4])), nowMs(),
                  AnswerEvent{argv[5], argv[6], "Yipping Yoda", argv[7],
                              std::string(argv[6]) == argv[7], 1000, std::stoi(argv[8]), false}}});
        } else if (what == "break" && argc == 4) {
            store->markBroken(argv[3], nowMs());
        } else {
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veltrano_class_fill: %s\n", error.what());
        return 1;
    }
}

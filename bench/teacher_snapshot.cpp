// The teacher's page's benchmark: the time to make the class's JSON (what each live update
// costs the server's loop) for a day of N pupils with A answers each, on SQLite.
// Usage: teacher_snapshot_bench STORE_PATH PUPILS ANSWERS
#include "class/teacher/snapshot.h"
#include "content/question_bank.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const int pupils = std::atoi(argv[2]), answers = std::atoi(argv[3]);
    auto store = vclass::Store::open(argv[1]);
    const std::int64_t t0 = 1798246800000;
    for (int p = 0; p < pupils; ++p) {
        char id[33];
        std::snprintf(id, sizeof id, "%032x", p + 1);
        std::vector<vclass::Event> events{
            {id, 1, t0, vclass::StartEvent{"Pupil " + std::to_string(p), "u", "web"}}};
        int level = 0;
        for (int a = 0; a < answers; ++a) {
            const auto& q = stateCapitals[(p * 7 + a) % stateCount];
            const bool right = (p + a) % 4 != 0;
            level = right ? std::min(level + 1, 49) : std::max(level - 1, 0);
            events.push_back(
                {id, std::uint32_t(a + 2), t0 + 5000 * (a + 1),
                 vclass::AnswerEvent{q.state, q.capital, "Evil Eye",
                                     right ? q.capital : "Springfield", right, 900, level, false}});
        }
        store->append(events);
    }
    std::vector<double> ms;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const auto json = vclass::classSnapshot(*store, t0 - 1000, t0 + 86400000);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (run == 0) std::printf("%zu bytes of JSON\n", json.size());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%d pupils x %d answers: the class's JSON in %.1f ms (median of 5)\n", pupils,
                answers, ms[2]);
}

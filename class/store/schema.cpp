// The store's schema, version by version. A step is never changed once released: a
// change is a new step, so that every store can be brought forward from where it is.
#include "class/store/schema.h"
#include "class/store/store.h"

namespace vclass {

const std::vector<std::string>& schemaSteps() {
    static const std::vector<std::string> steps = {
        // 1: games, their answers and their contests.
        "CREATE TABLE games ("
        " id TEXT PRIMARY KEY, pupil TEXT NOT NULL, user_name TEXT NOT NULL,"
        " origin TEXT NOT NULL, started_ms BIGINT NOT NULL, ended_ms BIGINT,"
        " ending TEXT NOT NULL DEFAULT 'playing', finished INTEGER NOT NULL DEFAULT 0,"
        " last_seq BIGINT NOT NULL, level INTEGER NOT NULL DEFAULT 0,"
        " in_contest INTEGER NOT NULL DEFAULT 0, contest_right INTEGER NOT NULL DEFAULT 0);"
        "CREATE INDEX games_started ON games (started_ms, id);"
        "CREATE TABLE answers ("
        " game TEXT NOT NULL REFERENCES games (id), seq BIGINT NOT NULL, at_ms BIGINT NOT NULL,"
        " state TEXT NOT NULL, capital TEXT NOT NULL, opponent TEXT NOT NULL,"
        " answer TEXT NOT NULL, is_right INTEGER NOT NULL, took_ms BIGINT NOT NULL,"
        " level INTEGER NOT NULL, contest INTEGER NOT NULL, PRIMARY KEY (game, seq));"
        "CREATE TABLE contests ("
        " game TEXT NOT NULL REFERENCES games (id), seq BIGINT NOT NULL, at_ms BIGINT NOT NULL,"
        " won INTEGER NOT NULL, PRIMARY KEY (game, seq));",
        // 2: each game's totals kept beside it, so that a report reads one row a game, and
        // the wrong answers indexed for the capitals most missed (the index alone answers
        // them, in the order they are grouped).
        "ALTER TABLE games ADD COLUMN right_count INTEGER NOT NULL DEFAULT 0;"
        "ALTER TABLE games ADD COLUMN wrong_count INTEGER NOT NULL DEFAULT 0;"
        "ALTER TABLE games ADD COLUMN best_level INTEGER NOT NULL DEFAULT 0;"
        "ALTER TABLE games ADD COLUMN contests_won INTEGER NOT NULL DEFAULT 0;"
        "ALTER TABLE games ADD COLUMN contests_lost INTEGER NOT NULL DEFAULT 0;"
        "UPDATE games SET"
        " right_count = (SELECT COUNT(*) FROM answers WHERE answers.game = games.id"
        "  AND answers.is_right = 1),"
        " wrong_count = (SELECT COUNT(*) FROM answers WHERE answers.game = games.id"
        "  AND answers.is_right = 0),"
        " best_level = COALESCE((SELECT MAX(answers.level) FROM answers"
        "  WHERE answers.game = games.id), 0),"
        " contests_won = (SELECT COUNT(*) FROM contests WHERE contests.game = games.id"
        "  AND contests.won = 1),"
        " contests_lost = (SELECT COUNT(*) FROM contests WHERE contests.game = games.id"
        "  AND contests.won = 0);"
        "CREATE INDEX games_pupil ON games (pupil);"
        "CREATE INDEX answers_missed ON answers (state, capital, answer, game) WHERE is_right = 0;",
        // 3: the teacher's sign-in links and sessions, as hashes of their secrets.
        "CREATE TABLE teacher_keys ("
        " hash TEXT PRIMARY KEY, kind TEXT NOT NULL, expires_ms BIGINT);",
    };
    return steps;
}

int schemaVersion() {
    return static_cast<int>(schemaSteps().size());
}

namespace {

int storedVersion(Connection& db) {
    int version = 0;
    db.run("SELECT version FROM schema_version", {},
           [&](const Row& row) { version = static_cast<int>(row.integer(0)); });
    return version;
}

} // namespace

void migrate(Connection& db, const std::string& where) {
    db.beginWrite();
    try {
        db.lockSchema();
        db.script("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        const int version = storedVersion(db);
        if (version > schemaVersion())
            throw StoreError("the store " + where + " is at schema version " +
                             std::to_string(version) + ", newer than this veltrano-class (" +
                             std::to_string(schemaVersion()) +
                             "); use the veltrano-class that wrote it, or a newer one");
        for (int step = version; step < schemaVersion(); ++step)
            db.script(schemaSteps()[step]);
        if (version == 0)
            db.run("INSERT INTO schema_version (version) VALUES ($1)",
                   {std::int64_t{schemaVersion()}});
        else if (version < schemaVersion())
            db.run("UPDATE schema_version SET version = $1", {std::int64_t{schemaVersion()}});
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
}

} // namespace vclass

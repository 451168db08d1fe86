// The store's SQLite file: WAL with synchronous=FULL, so that a commit that returned survives
// a kill or a power cut, and inotify on the file to wake a reader when a writer commits.
#include "class/store/connection.h"
#include "class/store/store.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <unordered_map>

namespace vclass {
namespace {

// Implements the store's Connection on one SQLite file. Statements are compiled once and kept by
// their text; run resets and rebinds the kept one, steps it and shows each row to the visitor
// through a row object that reads the statement's current position. Waiting for a change goes
// another way, through inotify on the file's folder, which is set up at the first wait. The
// connection owns the database handle, the compiled statements and the watch, and releases them
// together.
class SqliteRow : public Row {
  public:
    explicit SqliteRow(sqlite3_stmt* statement) : statement_(statement) {}
    bool isNull(int column) const override {
        return sqlite3_column_type(statement_, column) == SQLITE_NULL;
    }
    std::int64_t integer(int column) const override {
        return sqlite3_column_int64(statement_, column);
    }
    std::string text(int column) const override { return std::string(view(column)); }
    std::string_view view(int column) const override {
        // The text is asked for before its size, because the first call may convert the value and
        // the size must be that of the converted text. NULL gives a null pointer, returned as an
        // empty view.
        const auto* bytes = sqlite3_column_text(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        return bytes ? std::string_view(reinterpret_cast<const char*>(bytes), size)
                     : std::string_view();
    }

  private:
    // Borrowed from the connection's kept statements; the row must not finalize it.
    sqlite3_stmt* statement_;
};

// SQLite numbers its parameters ?1, ?2, ...; the store writes them as PostgreSQL does.
std::string sqliteParameters(const std::string& sql) {
    std::string out = sql;
    // "WHERE id = $1" becomes "WHERE id = ?1", and a number used twice still names one parameter.
    // Every $ is replaced, even inside a quoted literal, so the store's SQL may use it for
    // parameters only.
    for (char& c : out)
        if (c == '$') c = '?';
    return out;
}

class SqliteConnection : public Connection {
  public:
    explicit SqliteConnection(const std::string& path) : path_(path) {
        createPrivately(path);
        // One connection, one thread: SQLite's own locking of it is not needed.
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // Read before the close, since the message belongs to the handle. A failed open
            // usually still makes a handle that has to be closed.
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError("cannot open the store " + path + ": " + why);
        }
        sqlite3_extended_result_codes(db_, 1);
        // A statement that meets another process's lock retries for up to 10 seconds before it
        // fails. Set before the journal mode, whose change may need the lock too.
        sqlite3_busy_timeout(db_, 10000);
        std::string mode;
        run("PRAGMA journal_mode=WAL", {}, [&](const Row& row) { mode = row.text(0); });
        if (mode != "wal") throw StoreError("the store " + path + " cannot be put in WAL mode");
        // secure_delete: what forget deletes is overwritten, not left in free pages.
        script("PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; PRAGMA secure_delete=ON;");
    }

    ~SqliteConnection() override {
        // Statements go first: sqlite3_close refuses a handle that still has some.
        for (auto& [sql, statement] : statements_)
            sqlite3_finalize(statement);
        sqlite3_close(db_);
        if (watch_ >= 0) close(watch_);
    }

    // Unlike run, this takes several statements separated by semicolons, as the schema's steps are
    // written.
    void script(const std::string& sql) override {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string why = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw StoreError("store: " + why);
        }
    }

    std::int64_t run(const std::string& sql, const std::vector<Value>& params,
                     const RowVisitor& each) override {
        sqlite3_stmt* statement = prepared(sql);
        // A visitor that threw last time left this kept statement halfway through its rows, so it
        // is reset before use as well as after. A reset keeps the old bindings, which are cleared
        // apart. For the same reason a visitor must not run the very SQL text that is calling it.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (std::size_t i = 0; i < params.size(); ++i)
            bind(statement, static_cast<int>(i + 1), params[i]);
        SqliteRow row(statement);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            if (each) each(row);
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE) fail();
        // Counts the last INSERT, UPDATE or DELETE, so the number means nothing after a SELECT.
        return sqlite3_changes64(db_);
    }

    void stream(const std::string& sql, const std::vector<Value>& params,
                const RowVisitor& each) override {
        run(sql, params, each); // SQLite steps row by row already
    }

    void beginRead() override { script("BEGIN"); }
    // Taking the write lock at the start makes a second writer wait here, instead of failing
    // halfway when a read turns into a write.
    void beginWrite() override { script("BEGIN IMMEDIATE"); }
    void commit() override { script("COMMIT"); }
    // The result is ignored: this runs while another error is being handled, and SQLite may have
    // ended the transaction itself.
    void rollback() override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
    void announce() override {} // the file's own change wakes the readers
    const char* lockRows() const override { return ""; }
    // The old pages in the WAL file go too, once no reader needs them.
    void scrub() override { run("PRAGMA wal_checkpoint(TRUNCATE)", {}, {}); }
    void lockSchema() override {} // BEGIN IMMEDIATE holds the file already

    // Returns true when the store's files were touched, which is a hint to read again rather than
    // proof of a commit. A timeout gives false, and so does a change to some other file in the
    // folder, which ends the wait early. Changes made before the first call are not seen.
    bool waitForChange(int timeoutMs) override {
        if (watch_ < 0) startWatching();
        pollfd fd{watch_, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0) return false;
        alignas(inotify_event) char buffer[4096];
        bool changed = false;
        ssize_t size;
        // The descriptor does not block, so read fails once the queue is empty. Draining it keeps
        // old events from waking the next poll.
        while ((size = read(watch_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && isOurs(event->name)) changed = true;
                // Events vary in length: the name follows the fixed part, and `len` counts its
                // padding too.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return changed;
    }

  private:
    // The file is made before SQLite makes it, readable by its owner only; SQLite gives
    // its -wal and -shm files the same rights.
    static void createPrivately(const std::string& path) {
        // O_EXCL leaves an existing store and its rights alone. Failure is not reported here; the
        // open that follows finds out whether the file can be used.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }

    // The key is the text before its parameters are rewritten. A statement that does not compile
    // throws and is not kept.
    sqlite3_stmt* prepared(const std::string& sql) {
        auto found = statements_.find(sql);
        if (found != statements_.end()) return found->second;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sqliteParameters(sql).c_str(), -1, &statement, nullptr) !=
            SQLITE_OK)
            fail();
        statements_.emplace(sql, statement);
        return statement;
    }

    void bind(sqlite3_stmt* statement, int index, const Value& value) {
        if (const auto* number = std::get_if<std::int64_t>(&value))
            sqlite3_bind_int64(statement, index, *number);
        else if (const auto* text = std::get_if<std::string>(&value))
            sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                              SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(statement, index);
    }

    [[noreturn]] void fail() { throw StoreError(std::string("store: ") + sqlite3_errmsg(db_)); }

    // Watches the folder, because the -wal file can come and go while the watch lasts.
    // "data/class.db" is split into the folder "data/" and the name "class.db"; a path without a
    // slash is looked for in ".".
    void startWatching() {
        watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch_ < 0) throw StoreError(std::string("inotify: ") + std::strerror(errno));
        auto slash = path_.rfind('/');
        std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
        name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
        if (inotify_add_watch(watch_, folder.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO) < 0)
            throw StoreError("cannot watch " + folder + ": " + std::strerror(errno));
    }

    // In WAL mode a commit is written to the -wal file and reaches the main file at a checkpoint,
    // so both names count.
    bool isOurs(const char* name) const { return name == name_ || name == name_ + "-wal"; }

    std::string path_, name_;
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    // -1 until the first wait.
    int watch_ = -1;
};

} // namespace

std::unique_ptr<Connection> openSqlite(const std::string& path) {
    return std::make_unique<SqliteConnection>(path);
}

} // namespace vclass

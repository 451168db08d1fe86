// The store on a PostgreSQL server through libpq, for a school whose games are served by
// several machines: parameters always travel apart from the statement, and a commit that
// wrote tells the readers by NOTIFY.
#include "class/store/connection.h"
#include "class/store/store.h"

#include <libpq-fe.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <poll.h>

namespace vclass {
namespace {

const char channel[] = "veltrano_class";

class PostgresRow : public Row {
  public:
    PostgresRow(const PGresult* result, int row) : result_(result), row_(row) {}
    bool isNull(int column) const override { return PQgetisnull(result_, row_, column); }
    std::int64_t integer(int column) const override {
        const char* value = PQgetvalue(result_, row_, column);
        if (PQfformat(result_, column) == 0) return std::strtoll(value, nullptr, 10);
        // A binary integer: 4 or 8 bytes, most significant first.
        const int size = PQgetlength(result_, row_, column);
        std::uint64_t bits = 0;
        for (int i = 0; i < size; ++i)
            bits = bits << 8 | static_cast<unsigned char>(value[i]);
        if (size == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        return static_cast<std::int64_t>(bits);
    }
    std::string text(int column) const override { return std::string(view(column)); }
    std::string_view view(int column) const override {
        return std::string_view(PQgetvalue(result_, row_, column),
                                PQgetlength(result_, row_, column));
    }

  private:
    const PGresult* result_;
    int row_;
};

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

class PostgresConnection : public Connection {
  public:
    explicit PostgresConnection(const std::string& conninfo) {
        db_ = PQconnectdb(conninfo.c_str());
        if (PQstatus(db_) != CONNECTION_OK) {
            std::string why = PQerrorMessage(db_);
            PQfinish(db_);
            throw StoreError("cannot reach the PostgreSQL store: " + trimmed(why));
        }
        PQsetNoticeProcessor(
            db_, [](void*, const char*) {}, nullptr);
    }
    ~PostgresConnection() override { PQfinish(db_); }

    void script(const std::string& sql) override {
        Result result(PQexec(db_, sql.c_str()));
        check(result.get());
    }

    std::int64_t run(const std::string& sql, const std::vector<Value>& params,
                     const RowVisitor& each) override {
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (const auto* number = std::get_if<std::int64_t>(&params[i]))
                texts[i] = std::to_string(*number);
            else if (const auto* text = std::get_if<std::string>(&params[i]))
                texts[i] = *text;
            values[i] =
                std::holds_alternative<std::monostate>(params[i]) ? nullptr : texts[i].c_str();
        }
        Result result(PQexecParams(db_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                   values.data(), nullptr, nullptr, 0));
        check(result.get());
        if (each)
            for (int row = 0; row < PQntuples(result.get()); ++row)
                each(PostgresRow(result.get(), row));
        return std::strtoll(PQcmdTuples(result.get()), nullptr, 10);
    }

    // Inside a transaction, through a binary cursor: ten thousand rows a round trip, so
    // that a year's answers neither fill the memory nor cost a round trip each. The next
    // piece is asked for before this one is handed out, so that the server makes it
    // meanwhile; binary, so that it turns no number into text.
    void stream(const std::string& sql, const std::vector<Value>& params,
                const RowVisitor& each) override {
        run("DECLARE veltrano_rows BINARY NO SCROLL CURSOR FOR " + sql, params, {});
        const char fetch[] = "FETCH 10000 FROM veltrano_rows";
        Result batch(PQexec(db_, fetch));
        check(batch.get());
        while (PQntuples(batch.get()) > 0) {
            if (!PQsendQuery(db_, fetch))
                throw StoreError("store: " + trimmed(PQerrorMessage(db_)));
            std::exception_ptr thrown;
            try {
                for (int row = 0; row < PQntuples(batch.get()); ++row)
                    each(PostgresRow(batch.get(), row));
            } catch (...) {
                thrown = std::current_exception();
            }
            Result next = lastResult(); // read even after a failure: the connection stays usable
            if (thrown) std::rethrow_exception(thrown);
            check(next.get());
            batch = std::move(next);
        }
        script("CLOSE veltrano_rows");
    }

    void beginRead() override { script("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); }
    void beginWrite() override { script("BEGIN"); }
    void commit() override { script("COMMIT"); }
    void rollback() override { Result(PQexec(db_, "ROLLBACK")); }
    void announce() override { script(std::string("NOTIFY ") + channel); }
    const char* lockRows() const override { return " FOR UPDATE"; }
    void scrub() override {} // the server's autovacuum reclaims the deleted rows
    // Two servers that open a new store at once: the second waits for the first's schema.
    void lockSchema() override { script("SELECT pg_advisory_xact_lock(7160425)"); }

    bool waitForChange(int timeoutMs) override {
        if (!listening_) {
            script(std::string("LISTEN ") + channel);
            listening_ = true;
        }
        if (takeNotifications()) return true;
        pollfd fd{PQsocket(db_), POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0) return false;
        if (!PQconsumeInput(db_)) throw StoreError("store: " + trimmed(PQerrorMessage(db_)));
        return takeNotifications();
    }

  private:
    // The result of the query sent last, its end read.
    Result lastResult() {
        Result last;
        while (PGresult* raw = PQgetResult(db_))
            last.reset(raw);
        return last;
    }

    bool takeNotifications() {
        bool any = false;
        while (PGnotify* note = PQnotifies(db_)) {
            any = true;
            PQfreemem(note);
        }
        return any;
    }

    void check(const PGresult* result) {
        const auto status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw StoreError("store: " + trimmed(PQresultErrorMessage(result)));
    }

    static std::string trimmed(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

    PGconn* db_ = nullptr;
    bool listening_ = false;
};

} // namespace

std::unique_ptr<Connection> openPostgres(const std::string& conninfo) {
    return std::make_unique<PostgresConnection>(conninfo);
}

} // namespace vclass

// The store on a PostgreSQL server through libpq, for a school whose games are served by
// several machines: parameters always travel apart from the statement, and a commit that
// wrote tells the readers by NOTIFY.
#include "class/store/connection.h"
#include "class/store/store.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <poll.h>

namespace vclass {
namespace {

const char channel[] = "veltrano_class";

class PostgresRow : public Row {
  public:
    PostgresRow(const PGresult* result, int row) : result_(result), row_(row) {}
    bool isNull(int column) const override { return PQgetisnull(result_, row_, column); }
    std::int64_t integer(int column) const override {
        return std::strtoll(PQgetvalue(result_, row_, column), nullptr, 10);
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

    // Through a cursor, some thousands of rows a round trip, so that a year's answers
    // neither fill the memory nor cost a round trip each.
    void stream(const std::string& sql, const std::vector<Value>& params,
                const RowVisitor& each) override {
        const bool ownTransaction = PQtransactionStatus(db_) == PQTRANS_IDLE;
        if (ownTransaction) script("BEGIN READ ONLY");
        try {
            run("DECLARE veltrano_rows NO SCROLL CURSOR FOR " + sql, params, {});
            for (;;) {
                Result batch(PQexec(db_, "FETCH 5000 FROM veltrano_rows"));
                check(batch.get());
                const int rows = PQntuples(batch.get());
                for (int row = 0; row < rows; ++row)
                    each(PostgresRow(batch.get(), row));
                if (rows == 0) break;
            }
            script("CLOSE veltrano_rows");
            if (ownTransaction) script("COMMIT");
        } catch (...) {
            if (ownTransaction) rollback();
            throw;
        }
    }

    void beginWrite() override { script("BEGIN"); }
    void commit() override { script("COMMIT"); }
    void rollback() override { Result(PQexec(db_, "ROLLBACK")); }
    void announce() override { script(std::string("NOTIFY ") + channel); }
    const char* lockRows() const override { return " FOR UPDATE"; }
    bool localStatements() const override { return false; }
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

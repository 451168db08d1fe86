// The little the store asks of a database: statements with parameters, transactions, and a
// wake-up when another process changes it. One implementation for SQLite, one for libpq.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vclass {

// A statement's parameter: NULL, a whole number or text.
using Value = std::variant<std::monostate, std::int64_t, std::string>;

// One row of a result, read by column.
class Row {
  public:
    virtual ~Row() = default;
    virtual bool isNull(int column) const = 0;
    virtual std::int64_t integer(int column) const = 0;
    virtual std::string text(int column) const = 0;
    // The text without a copy, valid until the next row.
    virtual std::string_view view(int column) const = 0;
};

using RowVisitor = std::function<void(const Row&)>;

class Connection {
  public:
    virtual ~Connection() = default;
    // Runs statements without parameters or results (the schema's).
    virtual void script(const std::string& sql) = 0;
    // Runs one statement with $1, $2, ... bound to `params`, calling `each` for every row;
    // returns the rows changed. The text of `sql` is always the program's own.
    virtual std::int64_t run(const std::string& sql, const std::vector<Value>& params,
                             const RowVisitor& each = {}) = 0;
    // The same for a query of very many rows: they come in pieces, never all in memory.
    virtual void stream(const std::string& sql, const std::vector<Value>& params,
                        const RowVisitor& each) = 0;
    // A transaction that only reads, all its queries seeing the same store.
    virtual void beginRead() = 0;
    // A transaction that writes: taken for writing at once, so two writers queue.
    virtual void beginWrite() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Inside a write transaction: tells the waiting readers when it commits.
    virtual void announce() = 0;
    // See Store::waitForChange.
    virtual bool waitForChange(int timeoutMs) = 0;
    // " FOR UPDATE" where a row can be locked for the transaction, else "".
    virtual const char* lockRows() const = 0;
    // After a deletion, outside a transaction: leaves no copy of what was deleted in the
    // database's own files where it can help it.
    virtual void scrub() = 0;
    // Inside a write transaction: keeps other openers out until the schema is migrated.
    virtual void lockSchema() = 0;
};

std::unique_ptr<Connection> openSqlite(const std::string& path);
std::unique_ptr<Connection> openPostgres(const std::string& conninfo);

} // namespace vclass

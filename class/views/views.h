// The teacher's subcommands of veltrano-class: each takes its own argv (argv[0] its name)
// and returns the exit status.
#pragma once

#include "class/store/store.h"

#include <functional>
#include <string_view>

namespace vclass {

int reportCommand(int argc, char** argv);
int exportCommand(int argc, char** argv);
int watchCommand(int argc, char** argv);
int forgetCommand(int argc, char** argv);

// The CSV of `veltrano-class export`, given to `sink` in pieces (false from the sink stops
// it); `escaped` shows control characters as the report does, for a terminal. Throws
// StoreError; false when the sink failed.
enum class ExportKind { Games, Answers };
using CsvSink = std::function<bool(std::string_view)>;
bool writeExport(Store& store, const GameFilter& filter, ExportKind kind, bool escaped,
                 const CsvSink& sink);

} // namespace vclass

// The browser edition's files, served from a folder: their types, their gzip copies (a
// precompressed FILE.gz next to them, else made once and kept), and cache headers that
// suit each: long-lived for names that carry their content's hash, revalidated for the rest.
#pragma once

#include "class/http/router.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vclass::http {

// The type of a file by its name; application/octet-stream when unknown.
const char* contentType(std::string_view name);
// True for a name like "veltrano.3f9a2c1d.wasm": its content never changes under it.
bool namedByContent(std::string_view name);
// True when the request's Accept-Encoding takes gzip.
bool acceptsGzip(std::string_view acceptEncoding);
// The relative path a URL path names in the folder, or nullopt when it may not be served
// (a "..", a hidden name, a backslash, a NUL). "/" and "/x/" name their index.html.
std::optional<std::string> safeRelativePath(std::string_view urlPath);

class StaticFiles {
  public:
    explicit StaticFiles(std::filesystem::path folder);
    const std::filesystem::path& folder() const { return folder_; }
    // The file that `urlPath` names, or 404; GET and HEAD only.
    Response serve(const Request& request, std::string_view urlPath);

  private:
    struct Cached {
        std::filesystem::file_time_type modified;
        std::uintmax_t size = 0;
        std::string body, gzipped, etag;
    };
    const Cached* load(const std::string& relative);

    std::filesystem::path folder_;
    std::map<std::string, Cached> cache_;
};

} // namespace vclass::http

// Counts the web module's heap allocations, for the benchmark only: malloc and its kin
// count each call and hand it to emmalloc. The page's window.veltranoAllocations()
// reads the count of the running instance.
#include <emscripten.h>
#include <emscripten/emmalloc.h>

#include <cstddef>
#include <cstring>

namespace {

unsigned allocations = 0;

EM_JS(void, publishCounter, (), {
    window.veltranoAllocations = function() {
        return Module._webAllocationCount();
    };
});

__attribute__((constructor)) void publish() {
    publishCounter();
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE unsigned webAllocationCount() {
    return allocations;
}

void* malloc(std::size_t size) {
    ++allocations;
    return emmalloc_malloc(size);
}
void free(void* pointer) {
    emmalloc_free(pointer);
}
void* calloc(std::size_t count, std::size_t size) {
    ++allocations;
    return emmalloc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    ++allocations;
    return emmalloc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    ++allocations;
    return emmalloc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    ++allocations;
    return emmalloc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    ++allocations;
    return emmalloc_posix_memalign(result, alignment, size);
}

} // extern "C"

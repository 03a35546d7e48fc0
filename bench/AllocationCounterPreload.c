// Counts the heap allocations of a whole process from outside: preloaded (LD_PRELOAD), it counts
// every malloc, calloc, realloc and aligned allocation, and at exit appends "<pid> <count>" to
// the file named by VEXA_ALLOCATION_LOG. For the end-to-end benchmark's client; processes that
// the client starts inherit it and log lines of their own.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* p, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

static unsigned long long g_allocations;

static void Count(void)
{
    __atomic_fetch_add(&g_allocations, 1, __ATOMIC_RELAXED);
}

void* malloc(size_t size)
{
    Count();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    Count();
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size)
{
    Count();
    return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    void* p = memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

__attribute__((destructor)) static void WriteCount(void)
{
    const char* path = getenv("VEXA_ALLOCATION_LOG");
    if (!path) return;
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char line[64];
    const int n = snprintf(line, sizeof line, "%d %llu\n", (int)getpid(),
                           __atomic_load_n(&g_allocations, __ATOMIC_RELAXED));
    if (n > 0) (void)!write(fd, line, (size_t)n);
    close(fd);
}
